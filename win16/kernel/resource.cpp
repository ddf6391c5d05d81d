// Resources of the running program, read from its image file on the simulated
// machine (the DOS path from ProgramPath()). A resource handle (HRSRC) names a
// located entry of the file's resource table; LoadResource copies its bytes into
// a moveable global memory block, which LockResource locks and FreeResource
// frees. The table is read again whenever the file changed, and checked against
// the file's length: a damaged table makes every lookup fail; in a truncated
// file the resources that still lie inside it are served and the others are
// not found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../machine/internal.h"
#include "win16/kernel.h"
#include "win16host/machine.h"
#include "win16host/ne.h"

namespace {

struct Located {
  std::string host;
  uint32_t offset;
  uint32_t length;
};

std::vector<Located> located;  // HRSRC n is located[n - 1]
std::set<HGLOBAL> loaded;      // blocks handed out by LoadResource

bool NameFromPointer(LPCSTR p, win16::ne::ResId* out) {
  if (IS_INTRESOURCE(p)) {
    const uint16_t id = uint16_t(reinterpret_cast<uintptr_t>(p));
    if (id == 0 || id > 0x7FFF) return false;
    *out = win16::ne::ResId::Int(id);
    return true;
  }
  std::string s(p);
  if (s.size() > 1 && s[0] == '#') {
    uint32_t v = 0;
    for (size_t i = 1; i < s.size(); i++) {
      if (s[i] < '0' || s[i] > '9' || v > 0x7FFF) return false;
      v = v * 10 + uint32_t(s[i] - '0');
    }
    if (v == 0 || v > 0x7FFF) return false;
    *out = win16::ne::ResId::Int(uint16_t(v));
    return true;
  }
  if (s.empty() || s.size() > 255) return false;
  *out = win16::ne::ResId::Name(s);
  return true;
}

bool ProgramHostPath(std::string* host) {
  if (!win16::MachineIsOpen()) return false;
  win16::ResolvedPath rp;
  if (!win16::ResolveDosPath(win16::ProgramPath(), &rp)) return false;
  *host = rp.host.string();
  return true;
}

// The resource table of the image file last read, kept while the file stays
// the same version; a table that failed to read is kept as a failure.
struct Image {
  std::string host;
  win16::detail::FileStamp stamp;
  bool ok = false;
  win16::ne::ImageInfo info;
};
Image image;

const win16::ne::ImageInfo* Table(const std::string& host) {
  win16::detail::FileStamp stamp;
  bool stamped = win16::detail::StampFile(host, &stamp);
  if (!stamped || image.host != host || !SameVersion(image.stamp, stamp)) {
    std::string error;
    image.info = {};
    image.ok = win16::ne::ReadImageFile(host, &image.info, &error, /*skipCut=*/true);
    // Read after the stamp was taken: a change in between gives the next look
    // a new stamp, and the table is read again.
    image.host = stamped ? host : std::string();
    image.stamp = stamp;
  }
  return image.ok ? &image.info : nullptr;
}

const Located* FromHandle(HRSRC h) {
  if (h == 0 || h > located.size()) return nullptr;
  return &located[h - 1];
}

}  // namespace

namespace win16::detail {
// Resource handles and the table read belong to one machine; the blocks were
// freed with the machine's memory.
void ResetResources() {
  located.clear();
  loaded.clear();
  image = Image();
}
}  // namespace win16::detail

HRSRC FindResource(HINSTANCE, LPCSTR lpszName, LPCSTR lpszType) {
  win16::ne::ResId name, type;
  if (!NameFromPointer(lpszName, &name) || !NameFromPointer(lpszType, &type)) return 0;
  std::string host;
  if (!ProgramHostPath(&host)) return 0;
  const win16::ne::ImageInfo* info = Table(host);
  if (!info) return 0;
  const win16::ne::ResourceEntry* e = win16::ne::FindEntry(*info, type, name);
  if (!e) return 0;
  for (size_t i = 0; i < located.size(); i++)
    if (located[i].host == host && located[i].offset == e->offset && located[i].length == e->length)
      return HRSRC(i + 1);
  if (located.size() >= 0xFFFF) return 0;
  located.push_back({host, e->offset, e->length});
  return HRSRC(located.size());
}

DWORD SizeofResource(HINSTANCE, HRSRC hrsrc) {
  const Located* r = FromHandle(hrsrc);
  return r ? r->length : 0;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC hrsrc) {
  const Located* r = FromHandle(hrsrc);
  if (!r || r->length == 0) return 0;
  // The file may have changed since FindResource: read exactly the located bytes or nothing.
  // Opened without waiting, so that a host pipe put in the file's place cannot block.
  const int fd = ::open(r->host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  std::vector<char> bytes(r->length);
  size_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) >= uint64_t(r->offset) + r->length) {
    while (got < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(r->offset + got));
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  ::close(fd);
  if (got != bytes.size()) return 0;

  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, r->length);
  if (!h) return 0;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return 0;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  loaded.insert(h);
  return h;
}

LPVOID LockResource(HGLOBAL hglb) {
  if (!hglb) return nullptr;
  return GlobalLock(hglb);
}

BOOL FreeResource(HGLOBAL hglb) {
  auto it = loaded.find(hglb);
  if (it == loaded.end()) return TRUE;  // not a loaded resource
  if (GlobalFree(hglb) != 0) return TRUE;
  loaded.erase(it);
  return FALSE;
}
