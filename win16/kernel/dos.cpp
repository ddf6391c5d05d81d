// DOS services of the runtime on the simulated machine: find first / find
// next, free space, date and time, current drive and directory, directories
// and file deletion.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "../machine/internal.h"
#include "drivefile.h"
#include "win16/dos.h"

namespace fs = std::filesystem;
using namespace win16::detail;

namespace {

// --- find first / find next -------------------------------------------------
// A search keeps its matches here; the find block's reserved bytes hold the
// search's number. Searches that are never run to the end are dropped oldest
// first once there are many.
struct Found {
  std::string name;
  char attrib;
  uint16_t time, date;
  uint32_t size;
};
struct Search {
  std::vector<Found> found;
  // Index of the match the next call hands out. A stored search has at least one left, because it
  // is erased as soon as this reaches the end.
  size_t next = 0;
};
constexpr size_t kMaxSearches = 64;
constexpr uint32_t kSearchMagic = 0x53464348;  // tags a find block we filled

std::map<uint32_t, Search>& Searches() {
  static auto& s = *new std::map<uint32_t, Search>;
  return s;
}
// Only ever counts up, so the map's first key is the oldest search, which is what the dropping of
// old searches relies on.
uint32_t g_nextSearch = 1;

// A DOS name in the 11-character directory form: base padded to 8, extension to 3;
// a '*' fills the rest of its part with '?'.
std::string FcbForm(const std::string& name) {
  // Handled apart because splitting at the dot would leave these names with an empty base.
  if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
  size_t dot = name.find('.');
  auto part = [](std::string_view s, size_t width) {
    std::string out;
    for (char c : s) {
      if (out.size() == width) break;
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out += c;
    }
    out.resize(width, ' ');
    return out;
  };
  std::string_view n(name);
  return part(n.substr(0, dot), 8) + part(dot == std::string::npos ? std::string_view() : n.substr(dot + 1), 3);
}

// Both arguments must come from FcbForm, which gives exactly 11 characters. A '?' also matches the
// padding blanks, so "*.*" matches names of any length, with or without an extension.
bool FcbMatch(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; i++)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

void Fill(find_t* info, uint32_t id, const Found& f) {
  // Clearing first also ends the name with a zero, since strncpy below copies at most one byte
  // less than the field holds.
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->reserved, &kSearchMagic, 4);
  std::memcpy(info->reserved + 4, &id, 4);
  info->attrib = f.attrib;
  info->wr_time = f.time;
  info->wr_date = f.date;
  info->size = f.size;
  std::strncpy(info->name, f.name.c_str(), sizeof info->name - 1);
}

// The current directory of a drive (0 = current) as "C:\DIR".
bool DriveCwd(int16_t drive, std::string* out) {
  char letter = drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  if (drive < 0 || drive > 26 || !DriveMapped(letter)) return false;
  *out = std::string(1, letter) + ":" + DriveCurrentDir(letter);
  return true;
}

// With a null buffer the result is allocated with malloc and belongs to the caller; maxlen is then
// a minimum size. With a caller's buffer it is a limit that includes the terminator, so "C:\"
// needs 4, and too small a buffer is left untouched.
char* CopyOut(const std::string& s, char* buffer, int16_t maxlen) {
  size_t need = s.size() + 1;
  if (!buffer) {
    buffer = static_cast<char*>(std::malloc(std::max<size_t>(need, maxlen > 0 ? static_cast<size_t>(maxlen) : 0)));
    if (!buffer) {
      errno = ENOMEM;
      return nullptr;
    }
  } else if (maxlen < 0 || need > static_cast<size_t>(maxlen)) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, s.c_str(), need);
  return buffer;
}

int ErrnoOf(uint16_t dosError) {
  return dosError == kErrFileNotFound || dosError == kErrPathNotFound || dosError == kErrInvalidDrive ? ENOENT : EACCES;
}

}  // namespace

// Collects the whole result up front, hands back the first match and keeps the rest for
// _dos_findnext, so files made or deleted in between don't change a running search.
uint16_t _dos_findfirst(const char* path, uint16_t attrib, struct find_t* fileinfo) {
  if (!path || !fileinfo) return kErrFileNotFound;
  win16::ResolvedPath r;
  uint16_t error = 0;
  if (!ResolveDosPathEx(path, &r, true, &error)) {
    errno = ENOENT;
    return error;
  }
  // Three characters or fewer is a bare root such as "C:\", which has no last part to use as a
  // pattern.
  if (r.dos.size() <= 3) {
    errno = ENOENT;
    return kErrPathNotFound;
  }
  size_t slash = r.dos.rfind('\\');
  // Cuts off the last part but keeps the root's backslash: "C:\DIR\A.TXT" gives "C:\DIR", and
  // "C:\A.TXT" gives "C:\" and not "C:".
  std::string parentDos = r.dos.substr(0, std::max<size_t>(slash, 2)) + (slash == 2 ? "\\" : "");
  std::string pattern = FcbForm(r.dos.substr(slash + 1));
  win16::ResolvedPath parent;
  std::error_code ec;
  if (!win16::ResolveDosPath(parentDos, &parent) || !fs::is_directory(parent.host, ec)) {
    errno = ENOENT;
    return kErrPathNotFound;
  }

  Search search;
  // Only the volume label is asked for: the drives have none.
  if (attrib != _A_VOLID) {
    const fs::path& root = DriveRoot(r.drive);
    auto consider = [&](const std::string& dosName, const fs::path& host, bool dotEntry) {
      struct stat st;
      // An entry whose target can't be read, such as a dangling link, is left out.
      if (::stat(host.c_str(), &st) != 0) return;
      if (!dotEntry) {
        fs::path real = fs::weakly_canonical(host, ec);
        // Compares path components and not characters, so a root of /a/drive does not accept
        // /a/drive2.
        auto mismatch = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
        if (ec || mismatch.first != root.end()) return;  // a link out of the drive
      }
      char a = S_ISDIR(st.st_mode) ? _A_SUBDIR : _A_ARCH;
      if (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) a |= _A_RDONLY;
      // Directories, hidden and system entries appear only when attrib asks for them. Plain and
      // read-only files are listed whatever attrib says: with attrib 0 a file passes and a
      // directory doesn't.
      if ((a & (_A_SUBDIR | _A_HIDDEN | _A_SYSTEM)) & ~attrib) return;
      if (!FcbMatch(pattern, FcbForm(dosName))) return;
      Found f{dosName, a, 0, 0, S_ISDIR(st.st_mode) ? 0u : static_cast<uint32_t>(st.st_size)};
      HostFileDosTime(st.st_mtime, &f.date, &f.time);
      search.found.push_back(f);
    };
    // Only directories below the root list these two entries. They skip the link check but must
    // still fit the attributes and the pattern.
    if (parent.dos.size() > 3) {
      consider(".", parent.host, true);
      consider("..", parent.host.parent_path(), true);
    }
    std::vector<std::pair<std::string, fs::path>> entries;
    for (const auto& e : fs::directory_iterator(parent.host, ec)) {
      std::string dosName = DosNameOfHostEntry(e.path().filename().string());
      if (!dosName.empty()) entries.emplace_back(dosName, e.path());
    }
    // Host directory order is unspecified; sorting by DOS name makes the results come in the same
    // order each time.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, host] : entries) consider(name, host, false);
  }
  if (search.found.empty()) {
    errno = ENOENT;
    return kErrNoMoreFiles;
  }
  auto& all = Searches();
  while (all.size() >= kMaxSearches) all.erase(all.begin());
  uint32_t id = g_nextSearch++;
  // Match 0 goes out right here, so the stored search continues at 1.
  search.next = 1;
  Fill(fileinfo, id, search.found[0]);
  // A single match isn't stored; _dos_findnext then fails to find the number and reports that
  // there are no more files. The block must be filled before this line, because the search is
  // moved away.
  if (search.found.size() > 1) all.emplace(id, std::move(search));
  return 0;
}

uint16_t _dos_findnext(struct find_t* fileinfo) {
  if (!fileinfo) return kErrNoMoreFiles;
  uint32_t magic, id;
  std::memcpy(&magic, fileinfo->reserved, 4);
  std::memcpy(&id, fileinfo->reserved + 4, 4);
  auto it = Searches().find(id);
  // The tag keeps a block that was never filled from hitting a running search by chance. A search
  // that was finished or dropped ends here as well.
  if (magic != kSearchMagic || it == Searches().end()) {
    errno = ENOENT;
    return kErrNoMoreFiles;
  }
  Search& s = it->second;
  Fill(fileinfo, id, s.found[s.next++]);
  // Erasing ends the life of s, so nothing may use it after this line.
  if (s.next >= s.found.size()) Searches().erase(it);
  return 0;
}

uint16_t _dos_getdiskfree(uint16_t drive, struct diskfree_t* diskspace) {
  char letter = drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  if (!diskspace || drive > 26 || !DriveMapped(letter)) {
    errno = EINVAL;
    return kErrInvalidDrive;
  }
  DiskGeometry g = DriveGeometry(letter);
  diskspace->total_clusters = g.totalClusters;
  diskspace->avail_clusters = g.availClusters;
  diskspace->sectors_per_cluster = g.sectorsPerCluster;
  diskspace->bytes_per_sector = g.bytesPerSector;
  return 0;
}

void _dos_getdate(struct dosdate_t* date) {
  if (!date) return;
  // The clock is read once so that the fields belong together. _dos_gettime reads it separately,
  // so midnight can fall between the two calls.
  win16::MachineTime t = win16::Now();
  date->day = static_cast<uint8_t>(t.day);
  date->month = static_cast<uint8_t>(t.month);
  date->year = static_cast<uint16_t>(t.year);
  date->dayofweek = static_cast<uint8_t>(t.dayOfWeek);
}

void _dos_gettime(struct dostime_t* time) {
  if (!time) return;
  win16::MachineTime t = win16::Now();
  time->hour = static_cast<uint8_t>(t.hour);
  time->minute = static_cast<uint8_t>(t.minute);
  time->second = static_cast<uint8_t>(t.second);
  time->hsecond = static_cast<uint8_t>(t.hundredths);
}

int16_t _getdrive(void) {
  char d = CurrentDrive();
  // Drives count from 1 for A, so 'C' gives 3; 0 means there is no current drive.
  return d ? static_cast<int16_t>(d - 'A' + 1) : 0;
}

int16_t _chdrive(int16_t drive) {
  if (drive < 1 || drive > 26 || !SetCurrentDrive(static_cast<char>('A' + drive - 1))) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

char* _getcwd(char* buffer, int16_t maxlen) { return _getdcwd(0, buffer, maxlen); }

char* _getdcwd(int16_t drive, char* buffer, int16_t maxlen) {
  std::string cwd;
  if (!DriveCwd(drive, &cwd)) {
    errno = EACCES;
    return nullptr;
  }
  return CopyOut(cwd, buffer, maxlen);
}

int16_t _chdir(const char* dirname) {
  win16::ResolvedPath r;
  std::error_code ec;
  if (!dirname || !win16::ResolveDosPath(dirname, &r) || !fs::is_directory(r.host, ec)) {
    errno = ENOENT;
    return -1;
  }
  // Drops the "C:" and keeps "\DIR", the form DriveCwd joins to a letter. A path on another drive
  // changes that drive's directory and leaves the current drive as it was.
  SetDriveCurrentDir(r.drive, r.dos.substr(2));
  return 0;
}

int16_t _mkdir(const char* dirname) {
  uint16_t error;
  if (!dirname || !MakeDosDirectory(dirname, &error)) {
    // With a null name the call above never ran and error is unset, so dirname must be tested
    // before error is read.
    errno = dirname ? ErrnoOf(error) : EINVAL;
    return -1;
  }
  return 0;
}

int16_t _rmdir(const char* dirname) {
  win16::ResolvedPath r;
  std::error_code ec;
  bool resolved = dirname && win16::ResolveDosPath(dirname, &r);
  // The checks run left to right and stop at the first failure, with the removal last. It refuses
  // the root, a read-only path, anything that isn't a directory, the drive's current directory and
  // a directory with entries. The directory test matters because fs::remove would delete a plain
  // file too.
  bool ok = resolved && r.dos.size() > 3 && !r.readOnly && fs::is_directory(r.host, ec) &&
            DriveCurrentDir(r.drive) != r.dos.substr(2) && fs::is_empty(r.host, ec) && !ec && fs::remove(r.host, ec) &&
            !ec;
  // Failures are recorded as well. errno is set only afterwards, so that nothing done here can
  // change it.
  win16::Transcript("DirRemove", {{"path", dirname ? dirname : ""}, {"resolved", resolved ? r.dos : ""}, {"ok", ok}});
  if (!ok) {
    errno = resolved ? EACCES : ENOENT;
    return -1;
  }
  return 0;
}

int16_t _unlink(const char* filename) {
  uint16_t error;
  if (!filename || !DeleteDosFile(filename, &error)) {
    errno = filename ? ErrnoOf(error) : EINVAL;
    return -1;
  }
  return 0;
}

namespace win16::detail {
// The counter is not reset, so a find block left from before can't match a new search; continuing
// it reports no more files.
void ResetSearches() { Searches().clear(); }
}  // namespace win16::detail
