// KERNEL file handles: OpenFile and the _l* calls. Handles are the DOS handle
// numbers a task sees, the lowest free one from 5 up (0-4 are the standard
// devices).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "../machine/internal.h"
#include "drivefile.h"
#include "win16/kernel.h"

using win16::detail::DriveFile;
using win16::detail::OpenHow;

namespace {

constexpr HFILE kFirstHandle = 5;
// Handles 5 to 254 allow 250 open files here, fewer than the 255 DriveFile::Open accepts.
constexpr HFILE kLastHandle = 254;

std::map<HFILE, std::unique_ptr<DriveFile>>& Handles() {
  static auto& h = *new std::map<HFILE, std::unique_ptr<DriveFile>>;
  return h;
}

// The map keeps ownership; the pointer is good until _lclose or ResetFileHandles removes the
// entry.
DriveFile* Find(HFILE hf) {
  auto it = Handles().find(hf);
  return it == Handles().end() ? nullptr : it->second.get();
}

// Takes ownership. When no number is free, the DriveFile is destroyed on return, which closes the
// host file.
HFILE Store(std::unique_ptr<DriveFile> f) {
  auto& h = Handles();
  for (HFILE n = kFirstHandle; n <= kLastHandle; n++) {
    if (!h.count(n)) {
      h[n] = std::move(f);
      return n;
    }
  }
  return HFILE_ERROR;
}

void FillOfstruct(OFSTRUCT* ofs, const std::string& dos, char drive, UINT error) {
  if (!ofs) return;
  ofs->cBytes = sizeof(OFSTRUCT);
  // Drives from C up count as fixed; the drive 0 passed for an unresolved name does not.
  ofs->fFixedDisk = drive >= 'C';
  ofs->nErrCode = error;
  std::memset(ofs->reserved, 0, sizeof ofs->reserved);
  // A long path is cut to leave room for the terminating zero.
  size_t n = std::min(dos.size(), sizeof ofs->szPathName - 1);
  std::memcpy(ofs->szPathName, dos.data(), n);
  ofs->szPathName[n] = '\0';
}

// Only the low two bits choose the access: mode 0x42 gives read and write, and its 0x40 is the
// share mode, taken separately. The value 3 falls back to reading.
int AccessOf(UINT mode) {
  switch (mode & 3) {
    case OF_WRITE: return win16::detail::kAccessWrite;
    case OF_READWRITE: return win16::detail::kAccessRead | win16::detail::kAccessWrite;
    default: return win16::detail::kAccessRead;
  }
}

}  // namespace

HFILE OpenFile(LPCSTR lpszFileName, OFSTRUCT* lpOpenBuff, UINT fuMode) {
  std::string name;
  // The name is copied out before FillOfstruct overwrites the same buffer. The length is bounded
  // because the caller's array may lack a terminating zero.
  if ((fuMode & OF_REOPEN) && lpOpenBuff)
    name.assign(lpOpenBuff->szPathName, strnlen(lpOpenBuff->szPathName, sizeof lpOpenBuff->szPathName));
  else if (lpszFileName)
    name = lpszFileName;

  win16::ResolvedPath path;
  uint16_t error = 0;
  bool resolved = win16::detail::ResolveDosPathEx(name, &path, false, &error);
  FillOfstruct(lpOpenBuff, resolved ? path.dos : name, resolved ? path.drive : 0, resolved ? 0 : error);
  if (!resolved) {
    // Neither DriveFile::Open nor DeleteDosFile is reached for an unresolved name, so the failed
    // event they would have recorded is written here.
    if (fuMode & (OF_CREATE | OF_DELETE))
      win16::Transcript((fuMode & OF_DELETE) ? "FileDelete" : "FileCreate",
                        {{"path", name}, {"resolved", ""}, {"ok", false}});
    return HFILE_ERROR;
  }
  // Parsing only fills the structure; the file need not exist and is not opened.
  if (fuMode & OF_PARSE) return 0;

  if (fuMode & OF_DELETE) {
    if (!win16::detail::DeleteDosFile(name, &error)) {
      if (lpOpenBuff) lpOpenBuff->nErrCode = error;
      return HFILE_ERROR;
    }
    return 1;
  }

  OpenHow how = (fuMode & OF_CREATE) ? OpenHow::CreateOrTruncate : OpenHow::Existing;
  int access = AccessOf(fuMode);
  // A created file can also be read back, whatever access was asked for; DriveFile::Open adds
  // writing.
  if (fuMode & OF_CREATE) access |= win16::detail::kAccessRead;
  auto f = DriveFile::Open(name, access, static_cast<uint16_t>(fuMode & 0x70), how, &error);
  if (!f) {
    if (lpOpenBuff) lpOpenBuff->nErrCode = error;
    return HFILE_ERROR;
  }
  // The test really opens the file, so sharing and access rules can make it fail for a file that
  // exists. The 1 returned means success and is not a handle.
  if (fuMode & OF_EXIST) {
    f->Close();
    return 1;
  }
  HFILE h = Store(std::move(f));
  // Store has already closed the file, so only the error code is left to report.
  if (h == HFILE_ERROR && lpOpenBuff) lpOpenBuff->nErrCode = win16::detail::kErrTooManyOpen;
  return h;
}

UINT _lread(HFILE hf, void* hpvBuffer, UINT cbBuffer) {
  DriveFile* f = Find(hf);
  // A null buffer is accepted only when no bytes are asked for.
  if (!f || (!hpvBuffer && cbBuffer)) return static_cast<UINT>(HFILE_ERROR);
  int64_t n = f->Read(hpvBuffer, cbBuffer);
  return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

// The zero count is handled before the buffer check, so a null buffer is valid when setting the
// length. A full drive shows as a count below cbBuffer, not as HFILE_ERROR.
UINT _lwrite(HFILE hf, const void* hpvBuffer, UINT cbBuffer) {
  DriveFile* f = Find(hf);
  if (!f) return static_cast<UINT>(HFILE_ERROR);
  // As with DOS, a write of no bytes sets the file's length to the position.
  if (cbBuffer == 0) return f->TruncateHere() ? 0 : static_cast<UINT>(HFILE_ERROR);
  if (!hpvBuffer) return static_cast<UINT>(HFILE_ERROR);
  int64_t n = f->Write(hpvBuffer, cbBuffer);
  return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

LONG _llseek(HFILE hf, LONG lOffset, int16_t nOrigin) {
  DriveFile* f = Find(hf);
  // Origins 0, 1 and 2 pass straight through as the host's SEEK_SET, SEEK_CUR and SEEK_END.
  if (!f || nOrigin < 0 || nOrigin > 2) return HFILE_ERROR;
  int64_t pos = f->Seek(lOffset, nOrigin);
  // A position above INT32_MAX does not fit the LONG result and is reported as an error.
  return pos < 0 || pos > INT32_MAX ? HFILE_ERROR : static_cast<LONG>(pos);
}

HFILE _lclose(HFILE hf) {
  auto it = Handles().find(hf);
  if (it == Handles().end()) return HFILE_ERROR;
  bool ok = it->second->Close();
  // The handle number is freed even if the close failed, so it can be reused at once.
  Handles().erase(it);
  return ok ? 0 : HFILE_ERROR;
}

// Attribute 1 makes the file read-only once created (the handle still
// writes); hidden and system are not kept.
HFILE _lcreat(LPCSTR lpszFileName, int16_t fnAttribute) {
  if (!lpszFileName) return HFILE_ERROR;
  auto f = DriveFile::Open(lpszFileName, win16::detail::kAccessRead | win16::detail::kAccessWrite, 0,
                           OpenHow::CreateOrTruncate, nullptr);
  if (!f) return HFILE_ERROR;
  // Permissions change only after the open, since the write rules refuse a file that is already
  // read-only. The host error is ignored, so the handle is returned even if the attribute could
  // not be set.
  if (fnAttribute & 1) {
    std::error_code ec;
    std::filesystem::permissions(
        f->Path().host,
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read,
        ec);
  }
  return Store(std::move(f));
}

HFILE _lopen(LPCSTR lpszFileName, int16_t fnOpenMode) {
  if (!lpszFileName) return HFILE_ERROR;
  auto f = DriveFile::Open(lpszFileName, AccessOf(static_cast<UINT>(fnOpenMode)),
                           static_cast<uint16_t>(fnOpenMode & 0x70), OpenHow::Existing, nullptr);
  return f ? Store(std::move(f)) : HFILE_ERROR;
}

namespace win16::detail {
// Destroying the entries closes each file through ~DriveFile.
void ResetFileHandles() { Handles().clear(); }
}  // namespace win16::detail
