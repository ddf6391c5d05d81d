// Profile strings: WIN.INI in the Windows directory and private profile files.
// The file is replaced at every change and read again whenever it changed on
// the drive, so what the program sees is always what is on the drive; only the
// line concerned changes. Names that would break the file's structure (a line
// end anywhere, a key with '=' or starting with '[' or ';', a section with ']')
// are refused rather than written.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "../machine/inifile.h"
#include "../machine/internal.h"
#include "drivefile.h"
#include "win16/kernel.h"

using win16::detail::IniDocument;

namespace {

// The DOS path of a profile file: a bare name lives in the Windows directory.
bool ProfilePath(LPCSTR file, win16::ResolvedPath* out) {
  std::string name = file;
  if (name.find_first_of("\\/:") == std::string::npos) name = win16::WindowsDir() + "\\" + name;
  return win16::ResolveDosPath(name, out);
}

// The parsed contents of the profile files read, by host path, with the
// version of the file they were read from.
struct Parsed {
  win16::detail::FileStamp stamp;
  IniDocument doc;
};
std::map<std::string, Parsed> parsed;

// A version read while it may still change within the clock's tick would
// never be trusted again (SameVersion), so only a settled one is kept.
void Remember(const std::filesystem::path& host, const win16::detail::FileStamp& stamp, const IniDocument& doc) {
  if (stamp.settled)
    parsed[host.string()] = {stamp, doc};
  else
    parsed.erase(host.string());
}

IniDocument Load(const win16::ResolvedPath& path) {
  win16::detail::FileStamp stamp;
  // Anything but a plain file (a folder, a host pipe that would block) reads as empty.
  if (!win16::detail::StampFile(path.host, &stamp)) {
    parsed.erase(path.host.string());
    return IniDocument();
  }
  if (auto it = parsed.find(path.host.string()); it != parsed.end() && SameVersion(it->second.stamp, stamp))
    return it->second.doc;
  std::stringstream text;
  if (std::ifstream in(path.host, std::ios::binary); in) text << in.rdbuf();
  IniDocument doc(text.str());
  // Read after the stamp was taken: a change in between gives the next look a
  // new stamp, and the file is read again.
  Remember(path.host, stamp, doc);
  return doc;
}

// A name or value holding a NUL byte ends there, as the caller sees it.
std::string_view AsCString(const std::string& s) { return std::string_view(s.c_str()); }

// Copies a list of NUL-terminated names ending in a second NUL, as the
// enumeration forms return it; a list that does not fit is cut and still ends
// in two NULs, and the count is then the buffer's size less 2.
int16_t CopyList(const std::vector<std::string>& all, LPSTR buf, int16_t size) {
  std::vector<std::string_view> names;
  for (const std::string& n : all)
    if (!AsCString(n).empty()) names.push_back(AsCString(n));
  if (size < 2) {
    if (size == 1) buf[0] = '\0';
    return 0;
  }
  size_t cap = static_cast<size_t>(size), pos = 0;
  for (std::string_view n : names) {
    if (pos + n.size() + 2 > cap) {
      size_t room = cap - 2 - pos;
      std::memcpy(buf + pos, n.data(), room);
      buf[cap - 2] = '\0';
      buf[cap - 1] = '\0';
      return static_cast<int16_t>(size - 2);
    }
    std::memcpy(buf + pos, n.data(), n.size());
    buf[pos + n.size()] = '\0';
    pos += n.size() + 1;
  }
  buf[pos] = '\0';
  return static_cast<int16_t>(pos);
}

int16_t CopyString(const std::string& all, LPSTR buf, int16_t size) {
  std::string_view s = AsCString(all);
  size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return static_cast<int16_t>(n);
}

bool SafeText(LPCSTR s) { return !std::strpbrk(s, "\r\n"); }

bool SafeKey(LPCSTR key) {
  std::string_view k = win16::detail::TrimBlanks(key);
  return SafeText(key) && !k.empty() && !std::strchr(key, '=') && k[0] != '[' && k[0] != ';';
}

bool SafeSection(LPCSTR section) {
  return SafeText(section) && !std::strchr(section, ']') && !win16::detail::TrimBlanks(section).empty();
}

}  // namespace

int16_t GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                                int16_t cbReturnBuffer, LPCSTR lpszFilename) {
  if (!lpszReturnBuffer || cbReturnBuffer <= 0) return 0;
  win16::ResolvedPath path;
  IniDocument doc;
  if (lpszFilename && ProfilePath(lpszFilename, &path)) doc = Load(path);
  if (!lpszSection) return CopyList(doc.Sections(), lpszReturnBuffer, cbReturnBuffer);
  if (!lpszEntry) return CopyList(doc.Keys(lpszSection), lpszReturnBuffer, cbReturnBuffer);
  auto value = doc.Get(lpszSection, lpszEntry);
  return CopyString(value ? *value : std::string(lpszDefault ? lpszDefault : ""), lpszReturnBuffer, cbReturnBuffer);
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString, LPCSTR lpszFilename) {
  if (!lpszFilename || !lpszSection) return FALSE;
  win16::ResolvedPath path;
  bool resolved = ProfilePath(lpszFilename, &path);
  bool ok = resolved && SafeSection(lpszSection) && (!lpszEntry || SafeKey(lpszEntry)) &&
            (!lpszString || SafeText(lpszString));
  if (resolved && path.readOnly) win16::detail::WriteProtectError(path.drive);
  // Refused by the drive's rules even when nothing would change.
  if (ok) ok = win16::detail::WriteRefusal(path) == 0;
  if (ok) {
    IniDocument doc = Load(path);
    bool changed = true;
    if (!lpszEntry)
      changed = doc.DeleteSection(lpszSection);
    else if (!lpszString)
      changed = doc.DeleteKey(lpszSection, lpszEntry);
    else
      doc.Set(lpszSection, lpszEntry, lpszString);
    if (changed) {
      // The whole file is replaced: a reader sees the old one or the new one.
      std::string bytes = doc.Serialize();
      uint16_t error = 0;
      ok = win16::detail::ReplaceDriveFile(path, bytes, &error);
      win16::detail::FileStamp stamp;
      if (ok && win16::detail::StampFile(path.host, &stamp) && stamp.settled)
        Remember(path.host, stamp, IniDocument(bytes));
      else
        parsed.erase(path.host.string());
    }
  }
  std::string resolvedDos = resolved ? path.dos : std::string();
  if (lpszEntry && lpszString)
    win16::Transcript("ProfileWrite", {{"file", lpszFilename},
                                       {"resolved", resolvedDos},
                                       {"section", lpszSection},
                                       {"key", lpszEntry},
                                       {"value", lpszString},
                                       {"ok", ok}});
  else if (lpszEntry)
    win16::Transcript(
        "ProfileWrite",
        {{"file", lpszFilename}, {"resolved", resolvedDos}, {"section", lpszSection}, {"key", lpszEntry}, {"ok", ok}});
  else
    win16::Transcript("ProfileWrite",
                      {{"file", lpszFilename}, {"resolved", resolvedDos}, {"section", lpszSection}, {"ok", ok}});
  return ok ? TRUE : FALSE;
}

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int16_t nDefault, LPCSTR lpszFilename) {
  if (!lpszSection || !lpszEntry) return static_cast<UINT>(nDefault);
  win16::ResolvedPath path;
  IniDocument doc;
  if (lpszFilename && ProfilePath(lpszFilename, &path)) doc = Load(path);
  auto value = doc.Get(lpszSection, lpszEntry);
  if (!value) return static_cast<UINT>(nDefault);
  // Leading decimal digits; anything else, a sign included, gives 0.
  uint32_t v = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') break;
    v = (v * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
  }
  return static_cast<UINT>(v);
}

int16_t GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                         int16_t cbReturnBuffer) {
  return GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault, lpszReturnBuffer, cbReturnBuffer, "WIN.INI");
}

BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString) {
  return WritePrivateProfileString(lpszSection, lpszEntry, lpszString, "WIN.INI");
}

UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int16_t nDefault) {
  return GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, "WIN.INI");
}
