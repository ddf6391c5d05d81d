// DOS path resolution: a DOS path on the open machine to its canonical DOS
// form and to the host file inside the drive's folder.
//
// Rules: an optional drive letter and colon; '\' (or '/') separates names; a
// path that does not start with a separator is relative to the drive's current
// directory; empty names and "." are skipped, ".." steps up and stays at the
// root; each name is upper-cased and cut to 8.3 as DOS does; a name holding a
// character DOS refuses, more than one dot, or a device name is refused. The
// host file is found case-insensitively and must lie inside the drive's folder
// after every symbolic link on the way has been followed.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <system_error>
#include <vector>

#include "internal.h"
#include "win16host/text.h"

namespace fs = std::filesystem;

namespace win16 {
namespace detail {
namespace {

// Canonical DOS paths fit the 128 bytes of an OFSTRUCT's path name.
constexpr size_t kMaxDosPath = 127;

bool RefusedChar(unsigned char c, bool wildcards) {
  static const auto refused = [] {
    std::array<bool, 256> t{};
    for (int i = 0; i < 0x20; i++) t[i] = true;
    t[0x7F] = true;
    for (const char* p = " \"+,/:;<=>[\\]|"; *p; p++) t[static_cast<unsigned char>(*p)] = true;
    return t;
  }();
  if (c == '*' || c == '?') return !wildcards;
  return refused[c];
}

bool IsDeviceName(std::string_view base) {
  static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* d : devices)
    if (base == d) return true;
  return false;
}

using text::Upper;

// The entry of host folder `dir` whose DOS name is `name`, else `name`.
std::string OtherCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string n = entry.path().filename().string();
    if (DosNameOfHostEntry(n) == name) return n;
  }
  return name;
}

// The entry of host folder `dir` that stands for DOS name `name`: the name
// itself when it exists, else an entry in another case, else the name (a new
// file gets the upper-case name).
std::string HostName(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (name.find_first_of("*?") != std::string::npos || fs::exists(fs::symlink_status(dir / name, ec))) return name;
  return OtherCase(dir, name);
}

bool Inside(const fs::path& p, const fs::path& root) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

// A link that weakly_canonical could not follow (its target is missing, or it
// loops) is left in its result; opening the path would create the target,
// wherever it is.
bool HoldsUnresolvedLink(const fs::path& real, const fs::path& root) {
  std::error_code ec;
  fs::path p = root;
  for (const auto& part : real.lexically_relative(root)) {
    p /= part;
    fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_symlink(st)) return true;
    if (!fs::exists(st)) return false;
  }
  return false;
}

// The usual case, with one lstat per name: every name found is a plain
// folder, or is the last name, or the walk reaches a name that is not there
// (the rest is then new). The path built is canonical and inside `root`, as
// the root is. False when a link, or an entry that cannot be examined, is on
// the way: the full resolution then decides.
bool ResolvePlain(const fs::path& root, const std::vector<std::string>& names, fs::path* host) {
  std::string path = root.string();
  if (!path.empty() && path.back() == '/') path.pop_back();  // the host's root folder
  size_t i = 0;
  for (; i < names.size(); i++) {
    const std::string& name = names[i];
    const size_t dir = path.size();
    path += '/';
    path += name;
    struct stat st;
    bool found = ::lstat(path.c_str(), &st) == 0;
    if (!found && errno != ENOENT) return false;
    if (!found && name.find_first_of("*?") == std::string::npos) {
      std::string other = OtherCase(path.substr(0, dir), name);
      if (other != name) {
        path.replace(dir + 1, std::string::npos, other);
        found = ::lstat(path.c_str(), &st) == 0;
        if (!found) return false;
      }
    }
    if (!found) break;
    if (S_ISLNK(st.st_mode)) return false;
    if (!S_ISDIR(st.st_mode)) break;
  }
  for (i++; i < names.size(); i++) path += '/' + names[i];
  *host = names.empty() ? root : fs::path(std::move(path));
  return true;
}

}  // namespace

bool CanonicalDosName(std::string_view name, bool wildcards, std::string* out) {
  // A trailing dot means "no extension", as DOS reads "NAME.".
  if (!name.empty() && name.back() == '.' && name != "." && name != "..") name.remove_suffix(1);
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  for (char c : name)
    if (c != '.' && RefusedChar(static_cast<unsigned char>(c), wildcards)) return false;
  std::string b = Upper(base.substr(0, 8)), e = Upper(ext.substr(0, 3));
  if (IsDeviceName(b)) return false;
  *out = e.empty() ? b : b + "." + e;
  return true;
}

std::string DosNameOfHostEntry(const std::string& hostName) {
  std::string canon;
  if (!CanonicalDosName(hostName, false, &canon) || canon != Upper(hostName)) return "";
  return canon;
}

bool ResolveDosPathEx(std::string_view path, ResolvedPath* out, bool wildcardsInLast, uint16_t* error) {
  uint16_t dummy;
  if (!error) error = &dummy;
  *error = kErrPathNotFound;
  if (!MachineIsOpen()) return false;
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    *error = kErrFileNotFound;
    return false;
  }
  char drive = CurrentDrive();
  if (path.size() >= 2 && path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    path.remove_prefix(2);
    if (drive < 'A' || drive > 'Z' || !DriveMapped(drive)) {
      *error = kErrInvalidDrive;
      return false;
    }
  }
  if (!DriveMapped(drive)) {
    *error = kErrInvalidDrive;
    return false;
  }

  std::vector<std::string> names;
  auto split = [&](std::string_view text, bool isInput) {
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t sep = text.find_first_of("\\/", pos);
      if (sep == std::string_view::npos) sep = text.size();
      std::string_view piece = text.substr(pos, sep - pos);
      bool last = isInput && sep == text.size();
      pos = sep + 1;
      if (piece.empty() || piece == ".") continue;
      if (piece == "..") {
        if (!names.empty()) names.pop_back();
        continue;
      }
      std::string canon;
      if (!CanonicalDosName(piece, wildcardsInLast && last, &canon)) {
        *error = last ? kErrFileNotFound : kErrPathNotFound;
        return false;
      }
      names.push_back(std::move(canon));
    }
    return true;
  };
  bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (!absolute) split(DriveCurrentDir(drive), false);
  if (!split(path, true)) return false;

  std::string dos = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < names.size(); i++) dos += (i ? "\\" : "") + names[i];
  if (dos.size() > kMaxDosPath) return false;

  // Find each name on the host case-insensitively; a name that is not there
  // yet is created upper-case.
  const fs::path& root = DriveRoot(drive);
  fs::path real;
  if (!ResolvePlain(root, names, &real)) {
    fs::path host = root;
    std::error_code ec;
    for (const std::string& name : names) host /= HostName(host, name);
    real = fs::weakly_canonical(host, ec);
    if (ec || !Inside(real, root) || HoldsUnresolvedLink(real, root)) {
      *error = kErrAccessDenied;
      return false;
    }
  }
  if (out) {
    out->dos = std::move(dos);
    out->host = real;
    out->drive = drive;
    out->readOnly = DriveReadOnly(drive);
  }
  *error = 0;
  return true;
}

}  // namespace detail

bool ResolveDosPath(std::string_view path, ResolvedPath* out) {
  return detail::ResolveDosPathEx(path, out, false, nullptr);
}

bool HostToDosPath(const fs::path& host, std::string* dos) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(host, ec);
  if (ec) return false;
  for (char d = 'A'; d <= 'Z'; d++) {
    if (!detail::DriveMapped(d) || !detail::Inside(real, detail::DriveRoot(d))) continue;
    std::string out = std::string(1, d) + ":\\";
    fs::path rel = real.lexically_relative(detail::DriveRoot(d));
    bool first = true;
    for (const auto& part : rel) {
      if (part == ".") continue;
      std::string name = detail::DosNameOfHostEntry(part.string());
      if (name.empty()) return false;
      out += (first ? "" : "\\") + name;
      first = false;
    }
    if (dos) *dos = out;
    return true;
  }
  return false;
}

}  // namespace win16
