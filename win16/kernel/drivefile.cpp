/*
 * Backs simulated DOS drives with host files, checking each open, write, replacement and delete
 * against the drive's rules before the host is touched. DriveFile::Open resolves the DOS name,
 * applies the write and sharing rules, opens a host descriptor and adds an entry to one
 * process-wide list. Later opens, deletes and replacements consult that list, and Close takes the
 * entry out. Changes in file size are charged to or given back to the drive's free space, and
 * results go to the transcript. Close also stamps written files with the machine's clock, provided
 * the machine generation is still the one the file was opened in.
 */
#include "drivefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <vector>

#include "../machine/hostfile.h"
#include "../machine/internal.h"

namespace fs = std::filesystem;

namespace win16::detail {
namespace {

// One open handle. The pointer does not own the file: Close removes the entry, and the destructor
// calls Close, so an entry does not outlive its DriveFile. The host path string is the file's
// identity in sharing checks.
struct OpenEntry {
  DriveFile* file;
  std::string host;
  int access;
  uint16_t share;
};

std::vector<OpenEntry>& OpenFiles() {
  // Allocated once and not destroyed at exit, so a DriveFile closed during static destruction
  // still finds the list.
  static auto& v = *new std::vector<OpenEntry>;
  return v;
}

// Whether an open with share mode `share` excludes a later access `access`.
bool Denies(uint16_t share, int access) {
  switch (share & 0x70) {
    case 0x10: return true;
    case 0x20: return access & kAccessWrite;
    case 0x30: return access & kAccessRead;
    default: return false;  // deny none; compatibility mode is treated alike
  }
}

// Sharing is checked both ways: an earlier handle may deny the new access, and the new share mode
// may deny what an earlier handle already has. With a holder of access 3 (read and write), a new
// read-only open with share 0x20 conflicts, because the newcomer denies writing.
bool SharingConflict(const std::string& host, int access, uint16_t share) {
  for (const OpenEntry& e : OpenFiles())
    if (e.host == host && (Denies(e.share, access) || Denies(share, e.access))) return true;
  return false;
}

bool OpenOnMachine(const std::string& host) {
  for (const OpenEntry& e : OpenFiles())
    if (e.host == host) return true;
  return false;
}

int OpenFlags(int access) { return (access & kAccessWrite) ? ((access & kAccessRead) ? O_RDWR : O_WRONLY) : O_RDONLY; }

// Only the owner's write bit stands for the DOS attribute; group and other bits are ignored.
bool ReadOnlyAttribute(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// WriteRefusal for a file whose stat is `st`, or absent when null.
uint16_t WriteRule(const ResolvedPath& path, const struct stat* st) {
  // The order decides which error the program sees: a locked file on a read-only drive gives
  // access denied, not a sharing error.
  if (path.readOnly) return kErrAccessDenied;
  if (IsLockedFile(path)) return kErrSharing;
  if (st && (!S_ISREG(st->st_mode) || ReadOnlyAttribute(*st))) return kErrAccessDenied;
  return 0;
}

// DOS has no hard links: each name is a file of its own. Before a host file
// that has other links is opened for writing, its name gets a new file of its
// own (the same permissions; for anything but a truncation, the same bytes and
// time), renamed over it, so the other names, inside the machine or outside
// it, keep their bytes whatever the handle does. A copy rather than a refusal:
// the file is writable to the program as it would be on a DOS drive, and only
// a failure to make the copy refuses the open, as a file the drive cannot
// write would be refused.
bool GiveOwnFile(const fs::path& host, const struct stat& st, bool keepBytes) {
  std::string temp;
  // The copy is made beside the original because rename cannot cross file systems.
  int out = CreateBeside(host, st.st_mode & 07777, &temp);
  if (out < 0) return false;
  bool ok = true;
  if (keepBytes) {
    int in = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // From here ok carries the first failure through to the end, so the temporary file is closed
    // and removed on one path whatever went wrong.
    ok = in >= 0;
    std::vector<char> buffer(ok ? 65536 : 0);
    while (ok) {
      ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A read of 0 is the end of the file and counts as success; a negative count is an error.
        ok = n == 0;
        break;
      }
      ok = WriteAllOf(out, std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    if (in >= 0) ::close(in);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok) ::futimens(out, times);
  }
  ok = ::fchmod(out, st.st_mode & 07777) == 0 && ok;  // not the umask's
  // The close comes before the test of ok, so the descriptor is released even after an earlier
  // failure. A failed close also stops the rename.
  ok = ::close(out) == 0 && ok;
  if (ok && ::rename(temp.c_str(), host.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Sets access and modification time from the simulated clock. The fields are taken as host local
// time, which HostFileDosTime reverses with localtime_r, so the program reads back the time its
// own clock showed.
void StampWithMachineClock(int fd) {
  MachineTime t = Now();
  std::tm tm{};
  tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day;
  tm.tm_hour = t.hour, tm.tm_min = t.minute, tm.tm_sec = t.second;
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = std::mktime(&tm);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  futimens(fd, ts);
}

}  // namespace

std::unique_ptr<DriveFile> DriveFile::Open(std::string_view named, int access, uint16_t share, OpenHow how,
                                           uint16_t* error) {
  uint16_t dummy;
  if (!error) error = &dummy;
  ResolvedPath path;
  bool resolved = ResolveDosPathEx(named, &path, false, error);
  bool creating = how != OpenHow::Existing;
  // Each refusal goes through here, so a failed create leaves a FileCreate event with ok false,
  // while a failed plain open records nothing.
  auto fail = [&](uint16_t code) -> std::unique_ptr<DriveFile> {
    *error = code;
    if (creating)
      Transcript("FileCreate", {{"path", named}, {"resolved", resolved ? path.dos : std::string()}, {"ok", false}});
    return nullptr;
  };
  if (!resolved) return fail(*error);
  // Creating implies writing, so a create asked for with read access (1) goes on as 3 and meets
  // the write rules below.
  if (creating) access |= kAccessWrite;

  struct stat st;
  bool exists = ::stat(path.host.c_str(), &st) == 0;
  // Folders, and host pipes or devices that would block or never end, are not DOS files.
  if (exists && !S_ISREG(st.st_mode)) return fail(kErrAccessDenied);
  if (!exists && how == OpenHow::Existing) {
    std::error_code ec;
    // DOS tells a missing file from a missing folder: if the parent folder exists, only the file
    // is absent.
    return fail(fs::is_directory(path.host.parent_path(), ec) ? kErrFileNotFound : kErrPathNotFound);
  }
  if (access & kAccessWrite) {
    if (path.readOnly) WriteProtectError(path.drive);
    if (uint16_t refused = WriteRule(path, exists ? &st : nullptr)) return fail(refused);
  }
  // A locked file is held open for reading by its program, denying writes.
  if (SharingConflict(path.host.string(), access, share) || (IsLockedFile(path) && Denies(share, kAccessRead)))
    return fail(kErrSharing);
  // The limit counts all entries in the shared list, whoever opened them.
  if (OpenFiles().size() >= 255) return fail(kErrTooManyOpen);

  // This must come after the refusals above, so that a refused open leaves the links as they were,
  // and before the real open, so that the descriptor belongs to the new file.
  if (exists && (access & kAccessWrite) && st.st_nlink > 1) {
    if (!GiveOwnFile(path.host, st, how != OpenHow::CreateOrTruncate)) return fail(kErrAccessDenied);
    // Handles already open on the name (for reading: a writer would have
    // split the file already) see the file the name now stands for.
    for (const OpenEntry& e : OpenFiles())
      if (e.host == path.host.string()) e.file->FollowName();
  }

  int flags = OpenFlags(access);
  if (how == OpenHow::CreateOrTruncate) flags |= O_CREAT | O_TRUNC;
  if (how == OpenHow::OpenOrCreate) flags |= O_CREAT;
  int fd = ::open(path.host.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    std::error_code ec;
    if (errno == ENOENT)
      return fail(fs::is_directory(path.host.parent_path(), ec) ? kErrFileNotFound : kErrPathNotFound);
    if (errno == ENOTDIR) return fail(kErrPathNotFound);
    return fail(kErrAccessDenied);
  }
  // The size comes from the stat taken before the open; by now the truncation has already emptied
  // the file.
  if (exists && how == OpenHow::CreateOrTruncate) ReleaseDriveSpace(path.drive, static_cast<uint64_t>(st.st_size));

  std::unique_ptr<DriveFile> f(new DriveFile);
  f->fd_ = fd;
  f->path_ = std::move(path);
  f->named_ = std::string(named);
  f->access_ = access;
  f->share_ = share;
  // Remembered so that Close can tell whether the machine this file was opened on is still the
  // current one.
  f->generation_ = MachineGeneration();
  OpenFiles().push_back({f.get(), f->path_.host.string(), access, share});
  if (how == OpenHow::CreateOrTruncate || (how == OpenHow::OpenOrCreate && !exists))
    Transcript("FileCreate", {{"path", f->named_}, {"resolved", f->path_.dos}, {"ok", true}});
  *error = 0;
  return f;
}

DriveFile::~DriveFile() { Close(); }

void DriveFile::FollowName() {
  if (fd_ < 0) return;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  int fd = ::open(path_.host.c_str(), OpenFlags(access_) | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // dup3 puts the new file under the old descriptor number, so fd_ keeps its value. If any step
  // fails, the handle simply stays on the file it had.
  if (pos >= 0 && ::lseek(fd, pos, SEEK_SET) == pos) ::dup3(fd, fd_, O_CLOEXEC);
  ::close(fd);
}

int64_t DriveFile::Read(void* buffer, size_t count) {
  if (fd_ < 0 || !(access_ & kAccessRead)) return -1;
  ssize_t n;
  do n = ::read(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t DriveFile::Write(const void* buffer, size_t count) {
  if (fd_ < 0 || !(access_ & kAccessWrite)) return -1;
  if (count == 0) return 0;
  // Set before space is checked, so a write that a full drive cuts to nothing still gives a
  // FileWrite event, marked short.
  wrote_ = true;
  // In append mode each write moves to the end first, whatever Seek did before.
  if (append_ && ::lseek(fd_, 0, SEEK_END) < 0) return -1;
  struct stat st;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0 || ::fstat(fd_, &st) != 0) return -1;
  // Only bytes beyond the current end take space; the drive's free space
  // decides how far past the end this write may go.
  uint64_t size = static_cast<uint64_t>(st.st_size), at = static_cast<uint64_t>(pos);
  uint64_t free = DriveFreeBytes(path_.drive);
  // UINT64_MAX means no limit and must not be added to. Otherwise, with size 100, 50 bytes free
  // and position 120, the limit is 150, so a write of 100 bytes is cut to 30.
  uint64_t limit = free == UINT64_MAX ? UINT64_MAX : size + free;
  size_t allowed = count;
  if (at + count > limit) allowed = at >= limit ? 0 : static_cast<size_t>(limit - at);
  size_t done = 0;
  const char* p = static_cast<const char*>(buffer);
  while (done < allowed) {
    ssize_t n = ::write(fd_, p + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  uint64_t end = at + done;
  // A gap skipped by seeking is charged too: in the example above the file grows from 100 to 150
  // and takes 50 bytes, though only 30 were written.
  if (end > size) ConsumeDriveSpace(path_.drive, end - size);
  written_ += done;
  if (done < count) short_ = true;
  return static_cast<int64_t>(done);
}

// Seeking past the end is allowed and takes no drive space; Write or TruncateHere charges for the
// growth.
int64_t DriveFile::Seek(int64_t offset, int whence) {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, offset, whence);
}

bool DriveFile::TruncateHere() {
  if (fd_ < 0 || !(access_ & kAccessWrite)) return false;
  struct stat st;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0 || ::fstat(fd_, &st) != 0) return false;
  uint64_t size = static_cast<uint64_t>(st.st_size), at = static_cast<uint64_t>(pos);
  if (at > size) {
    // Space is taken before the file grows, and whatever was obtained is given back if it falls
    // short or the host call fails. Size 100 and position 300 need 200 bytes.
    uint64_t got = ConsumeDriveSpace(path_.drive, at - size);
    if (got < at - size || ::ftruncate(fd_, pos) != 0) {
      ReleaseDriveSpace(path_.drive, got);
      return false;
    }
  } else if (::ftruncate(fd_, pos) != 0) {
    return false;
  }
  if (at < size) ReleaseDriveSpace(path_.drive, size - at);
  wrote_ = true;
  return true;
}

bool DriveFile::Close() {
  if (fd_ < 0) return false;
  bool live = generation_ == MachineGeneration();
  // The stamp needs the open descriptor, so it goes before the close.
  if (wrote_ && live) StampWithMachineClock(fd_);
  bool ok = ::close(fd_) == 0;
  // Marks the file closed, so a second Close, such as the destructor's, returns at the top and
  // records no second event.
  fd_ = -1;
  auto& v = OpenFiles();
  v.erase(std::remove_if(v.begin(), v.end(), [this](const OpenEntry& e) { return e.file == this; }), v.end());
  if (wrote_ && live)
    Transcript(
        "FileWrite",
        {{"path", named_}, {"resolved", path_.dos}, {"bytes", static_cast<int64_t>(written_)}, {"short", short_}});
  return ok;
}

uint16_t WriteRefusal(const ResolvedPath& path) {
  struct stat st;
  bool exists = ::stat(path.host.c_str(), &st) == 0;
  if (uint16_t refused = WriteRule(path, exists ? &st : nullptr)) return refused;
  // Share mode 0 denies nothing, so only the modes of handles already open can refuse here.
  if (SharingConflict(path.host.string(), kAccessWrite, 0)) return kErrSharing;
  return 0;
}

bool ReplaceDriveFile(const ResolvedPath& path, std::string_view bytes, uint16_t* error) {
  struct stat st;
  bool exists = ::stat(path.host.c_str(), &st) == 0;
  uint16_t refused = WriteRule(path, exists ? &st : nullptr);
  if (!refused && SharingConflict(path.host.string(), kAccessWrite, 0)) refused = kErrSharing;
  uint64_t old = exists ? static_cast<uint64_t>(st.st_size) : 0;
  // Only growth needs free space: replacing 100 bytes with 130 needs 30.
  if (!refused && bytes.size() > old && DriveFreeBytes(path.drive) < bytes.size() - old) refused = kErrDiskFull;
  if (refused) return *error = refused, false;

  // Passes on the permissions of the file being replaced; a new file has none, so null is passed.
  const mode_t oldMode = exists ? st.st_mode & 07777 : 0;
  const HostWriteResult w = ReplaceHostFile(path.host, bytes, exists ? &oldMode : nullptr);
  if (!w.created) return *error = w.err == ENOENT || w.err == ENOTDIR ? kErrPathNotFound : kErrAccessDenied, false;
  if (w.err) return *error = w.err == ENOSPC ? kErrDiskFull : kErrAccessDenied, false;
  // Space is settled only once the replacement has succeeded, so a failure leaves the drive's
  // count unchanged.
  if (bytes.size() > old)
    ConsumeDriveSpace(path.drive, bytes.size() - old);
  else
    ReleaseDriveSpace(path.drive, old - bytes.size());
  *error = 0;
  return true;
}

bool DeleteDosFile(std::string_view named, uint16_t* error) {
  uint16_t dummy;
  if (!error) error = &dummy;
  ResolvedPath path;
  bool resolved = ResolveDosPathEx(named, &path, false, error);
  bool ok = false;
  struct stat st;
  // Nothing to do: the error set by the resolver stands, and the event below records the failure.
  if (!resolved) {
  } else if (::lstat(path.host.c_str(), &st) != 0) {
    std::error_code ec;
    *error = fs::is_directory(path.host.parent_path(), ec) ? kErrFileNotFound : kErrPathNotFound;
  } else if (path.readOnly) {
    WriteProtectError(path.drive);
    *error = kErrAccessDenied;
  } else if (S_ISDIR(st.st_mode) || IsLockedFile(path) || OpenOnMachine(path.host.string()) || ReadOnlyAttribute(st)) {
    *error = kErrAccessDenied;
  } else if (::unlink(path.host.c_str()) != 0) {
    *error = kErrAccessDenied;
  } else {
    ReleaseDriveSpace(path.drive, static_cast<uint64_t>(st.st_size));
    *error = 0;
    ok = true;
  }
  Transcript("FileDelete", {{"path", named}, {"resolved", resolved ? path.dos : std::string()}, {"ok", ok}});
  return ok;
}

// A resolved path of three characters, such as C:\, is a drive's root and is refused. A name that
// already exists makes mkdir fail with EEXIST, which is reported as access denied.
bool MakeDosDirectory(std::string_view named, uint16_t* error) {
  uint16_t dummy;
  if (!error) error = &dummy;
  ResolvedPath path;
  bool resolved = ResolveDosPathEx(named, &path, false, error);
  bool ok = false;
  if (!resolved) {
  } else if (path.readOnly) {
    WriteProtectError(path.drive);
    *error = kErrAccessDenied;
  } else if (path.dos.size() == 3) {
    *error = kErrAccessDenied;
  } else if (::mkdir(path.host.c_str(), 0755) != 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? kErrPathNotFound : kErrAccessDenied;
  } else {
    *error = 0;
    ok = true;
  }
  Transcript("DirCreate", {{"path", named}, {"resolved", resolved ? path.dos : std::string()}, {"ok", ok}});
  return ok;
}

void CloseAllDriveFiles() {
  // Works on a copy because Close erases entries from the list. The objects stay with their
  // owners, and closing them again does nothing.
  std::vector<OpenEntry> all = OpenFiles();
  for (const OpenEntry& e : all) e.file->Close();
}

// Packs date as year since 1980, month and day, and time as hour, minute and two-second units. 15
// March 1994, 13:45:30 gives 14<<9 | 3<<5 | 15 = 0x1C6F and 13<<11 | 45<<5 | 15 = 0x6DAF.
void HostFileDosTime(int64_t mtimeSeconds, uint16_t* date, uint16_t* time) {
  std::time_t t = static_cast<std::time_t>(mtimeSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Seven bits hold the year, so it is held to 1980 through 2107; month and day are left as they
  // are.
  int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  *date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  *time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

}  // namespace win16::detail
