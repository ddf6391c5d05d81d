// The machine itself: machine.ini, the drive map, [Locked] files, disk-free
// accounting, the program and Windows paths, the test hooks.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "inifile.h"
#include "internal.h"
#include "machineini.h"
#include "win16host/text.h"

namespace fs = std::filesystem;

namespace win16 {
namespace {

// A default Drive is an unmapped letter; LoadMachine sets mapped last, once the folder has passed
// its checks, and UnloadMachine puts the default back.
struct Drive {
  bool mapped = false;
  bool readOnly = false;
  fs::path root;  // canonical host folder
  std::string cwd = "\\";
  bool limited = false;
  uint64_t freeBytes = 0;
  uint16_t sectorsPerCluster = 0;  // 0: chosen from the free space
  uint16_t bytesPerSector = 512;
};

// There is one Machine for the process. LoadMachine replaces it whole, carrying over only the
// generation, plus one, and the yield hook, so a field added here starts at its default with each
// load unless it is carried over too.
struct Machine {
  bool open = false;
  fs::path dir;
  detail::MachineIni ini;
  std::vector<std::string> warnings;
  std::array<Drive, 26> drives;
  char current = 'C';
  std::set<std::string> locked;  // canonical DOS paths
  std::string program;           // canonical when resolvable
  std::string windowsDir;
  uint64_t memoryLimit = UINT64_MAX;
  uint64_t generation = 0;
  int failAfter = 0;
  std::function<bool(uint32_t)> failHook;
  std::function<void()> yieldHook;
};

Machine& M() {
  // Never destroyed, so that a CloseMachine from an exit handler still works.
  static Machine& m = *new Machine;
  return m;
}

// Looks only at mapped, not at open, so LoadMachine can use it while it is still reading the
// settings. Null covers both a character that is no letter and a letter without a folder.
Drive* DriveOf(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z') return nullptr;
  Drive& d = M().drives[letter - 'A'];
  return d.mapped ? &d : nullptr;
}

bool ParseUnsigned(std::string_view s, uint64_t* out) {
  s = detail::TrimBlanks(s);
  // Nineteen digits are the most that cannot overflow: 9999999999999999999 is below 2^64, while a
  // 20-digit number may not be. Signs and inner blanks fail the digit test.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

// The result has at least one part, since text without a comma is pushed whole, so callers may
// read parts[0] unchecked. 'a,,b' gives an empty middle part. The parts are views into s, which
// must outlive them.
std::vector<std::string_view> SplitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (true) {
    size_t comma = s.find(',', pos);
    parts.push_back(
        detail::TrimBlanks(s.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return parts;
}

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  detail::UnloadMachine();
  return false;
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : days[month - 1];
}

// A path that does not resolve is returned as given, not reported as an error. Resolution needs an
// open machine, so while it is closed the text comes back unchanged.
std::string Canonical(std::string_view dosPath) {
  ResolvedPath r;
  return ResolveDosPath(dosPath, &r) ? r.dos : std::string(dosPath);
}

// The sections and keys the machine and the platform read. Keys of the first
// three sections are drive letters or DOS paths.
struct KnownSection {
  const char* name;
  std::vector<const char*> keys;  // empty: any key
};
const KnownSection kKnown[] = {
    {"Drives", {}},         {"DiskFree", {}},
    {"Locked", {}},         {"Machine", {"WindowsDir", "Program", "CurrentDir", "Clock", "ClockStep", "Memory"}},
    {"Display", {"Fonts"}}, {"ProgramManager", {"Mode"}},
    {"Input", {"Script"}},
};

// Settings that take one of a few words, and the words.
struct Choice {
  const char* section;
  const char* key;
  std::vector<const char*> words;
};
// A null key applies the words to every entry of the section: the keys of [Locked] are paths, so
// only their values can be checked.
const Choice kChoices[] = {
    {"Display", "Fonts", {"real", "fixed"}},
    {"ProgramManager", "Mode", {"answer", "absent", "refuse", "silent", "twice"}},
    {"Locked", nullptr, {"0", "1"}},
};

// Unknown sections and keys are only named: a newer machine.ini still opens.
void WarnUnknown(const detail::MachineIni& ini, std::vector<std::string>* warnings) {
  for (const auto& section : ini.sections) {
    const KnownSection* known = nullptr;
    for (const KnownSection& k : kKnown)
      if (detail::AnsiEqualNoCase(section.name, k.name)) known = &k;
    if (!known) {
      warnings->push_back("machine.ini line " + std::to_string(section.line) + ": unknown section [" + section.name +
                          "] (ignored)");
      continue;
    }
    if (known->keys.empty()) continue;
    for (const auto& e : section.entries) {
      bool found = false;
      for (const char* key : known->keys) found = found || detail::AnsiEqualNoCase(e.key, key);
      if (!found)
        warnings->push_back("machine.ini line " + std::to_string(e.line) + ": unknown key " + e.key + " in [" +
                            known->name + "] (ignored)");
    }
  }
}

bool CheckChoices(const detail::MachineIni& ini, std::string* error) {
  for (const Choice& c : kChoices) {
    const auto* section = ini.FindSection(c.section);
    if (!section) continue;
    for (const auto& e : section->entries) {
      if (c.key && !detail::AnsiEqualNoCase(e.key, c.key)) continue;
      if (c.key && e.value.empty()) continue;  // the default
      bool found = false;
      std::string list;
      for (size_t i = 0; i < c.words.size(); i++) {
        found = found || detail::AnsiEqualNoCase(e.value, c.words[i]);
        list += std::string(i == 0 ? "" : i + 1 == c.words.size() ? " or " : ", ") + c.words[i];
      }
      if (!found) {
        if (error)
          *error = "machine.ini [" + std::string(c.section) + "] " + e.key + ": '" + e.value + "' is not " + list;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace detail {

// The settings are read in the order they depend on each other: drives first, then the free space
// of mapped drives, then the current directory, then the paths that may be relative to it. Each
// failure goes through Fail, so no half-loaded machine stays open.
bool LoadMachine(const fs::path& dir, std::string* error) {
  Machine& m = M();
  std::error_code ec;
  fs::path ini = dir / "machine.ini";
  std::ifstream in;
  const bool isFile = fs::is_regular_file(ini, ec);
  // The stream reports only that the open failed; a cleared errno ensures that the reason shown
  // comes from this attempt, with EIO when none was set.
  errno = 0;
  if (isFile) in.open(ini, std::ios::binary);
  if (!in.is_open()) {
    const std::string why = isFile                ? text::SystemReason(errno ? errno : EIO)
                            : fs::exists(ini, ec) ? "not a file"
                                                  : text::SystemReason(ENOENT);
    return Fail(error, "cannot read " + ini.string() + ": " + why);
  }
  std::stringstream text;
  text << in.rdbuf();

  {
    Machine fresh;
    fresh.generation = m.generation + 1;
    fresh.yieldHook = std::move(m.yieldHook);
    m = std::move(fresh);
  }
  m.dir = fs::absolute(dir, ec);
  const fs::path home = fs::canonical(m.dir, ec);
  std::string why;
  if (!detail::ParseMachineIni(text.str(), &m.ini, &why)) return Fail(error, why);
  WarnUnknown(m.ini, &m.warnings);
  if (!CheckChoices(m.ini, &why)) return Fail(error, why);
  detail::ClearTranscript();

  static const std::vector<detail::MachineIni::Entry> none;
  auto entries = [&](const char* section) -> const std::vector<detail::MachineIni::Entry>& {
    const auto* s = m.ini.FindSection(section);
    return s ? s->entries : none;
  };
  const auto& letters = entries("Drives");
  for (const auto& [key, value, line] : letters) {
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0])))
      return Fail(error, "machine.ini [Drives]: '" + key + "' is not a drive letter");
    auto parts = SplitCommas(value);
    if (parts[0].empty()) return Fail(error, "machine.ini [Drives]: drive " + key + " names no folder");
    for (char c : parts[0])
      if (static_cast<unsigned char>(c) < 0x20)
        return Fail(error, "machine.ini [Drives]: the folder of drive " + key + " holds a control character");
    Drive& d = m.drives[std::toupper(static_cast<unsigned char>(key[0])) - 'A'];
    for (size_t i = 1; i < parts.size(); i++) {
      if (detail::AnsiEqualNoCase(parts[i], "readonly"))
        d.readOnly = true;
      else
        return Fail(error, "machine.ini [Drives]: unknown option '" + std::string(parts[i]) + "' for drive " + key);
    }
    fs::path folder = m.dir / fs::path(std::string(parts[0]));
    if (!fs::is_directory(folder, ec))
      return Fail(error, "machine.ini [Drives]: folder " + folder.string() + " of drive " + key + " does not exist");
    // Links are followed before the comparison, so a link inside the machine folder that leads
    // elsewhere is judged by where it points. With home /m, /m/C gives 'C' and /x gives '../x',
    // which is refused.
    d.root = fs::canonical(folder, ec);
    fs::path rel = d.root.lexically_relative(home);
    if (rel.empty() || *rel.begin() == "..")
      return Fail(error, "machine.ini [Drives]: folder " + folder.string() + " of drive " + key +
                             " lies outside the machine folder");
    // The machine folder itself would put machine.ini within the program's reach.
    if (rel == ".")
      return Fail(error,
                  "machine.ini [Drives]: drive " + key + " is the machine folder itself, not a folder inside it");
    d.mapped = true;
  }
  if (letters.empty()) {
    // No [Drives]: one drive C: in the folder C.
    fs::path folder = m.dir / "C";
    if (!fs::is_directory(folder, ec))
      return Fail(error, "machine.ini has no [Drives] and " + folder.string() + " does not exist");
    m.drives['C' - 'A'].root = fs::canonical(folder, ec);
    m.drives['C' - 'A'].mapped = true;
  }

  for (const auto& [key, value, line] : entries("DiskFree")) {
    Drive* d = key.size() == 1 ? DriveOf(key[0]) : nullptr;
    if (!d) return Fail(error, "machine.ini [DiskFree]: '" + key + "' is not a mapped drive");
    auto parts = SplitCommas(value);
    uint64_t bytes = 0, spc = 0, bps = 512;
    // Parts left out keep their defaults: '1000000' alone leaves 0 sectors per cluster, so
    // DriveGeometry picks the size, and 512 bytes per sector.
    bool ok = parts.size() <= 3 && ParseUnsigned(parts[0], &bytes);
    // n & (n - 1) clears the lowest set bit, so it is 0 for powers of two: 8 & 7 is 0, 6 & 5 is 4.
    // The test for at least 1 keeps out 0, which would also pass.
    if (ok && parts.size() > 1) ok = ParseUnsigned(parts[1], &spc) && spc >= 1 && spc <= 128 && (spc & (spc - 1)) == 0;
    if (ok && parts.size() > 2)
      ok = ParseUnsigned(parts[2], &bps) && bps >= 128 && bps <= 4096 && (bps & (bps - 1)) == 0;
    if (!ok)
      return Fail(error, "machine.ini [DiskFree]: drive " + key +
                             " wants bytes[, sectors per cluster (1-128, a power of two)[, bytes per sector]]");
    d->limited = true;
    d->freeBytes = bytes;
    d->sectorsPerCluster = static_cast<uint16_t>(spc);
    d->bytesPerSector = static_cast<uint16_t>(bps);
  }

  // Set before the paths are read, because ResolveDosPath refuses everything while the machine is
  // closed. Fail clears it again on the errors below.
  m.open = true;
  // C: is preferred; without it, 0 lets the loop take the first mapped letter. One exists, since a
  // load without any drive has failed above.
  m.current = DriveOf('C') ? 'C' : 0;
  for (int i = 0; i < 26 && !m.current; i++)
    if (m.drives[i].mapped) m.current = static_cast<char>('A' + i);

  std::string cwd = MachineSetting("Machine", "CurrentDir");
  if (!cwd.empty()) {
    ResolvedPath r;
    if (!ResolveDosPath(cwd, &r) || !fs::is_directory(r.host, ec))
      return Fail(error, "machine.ini [Machine] CurrentDir: " + cwd + " is not a directory on the machine");
    m.current = r.drive;
    // Keeps the path without drive and colon: 'C:\GAMES' is stored as '\GAMES', and the root 'C:\'
    // as '\'.
    m.drives[r.drive - 'A'].cwd = r.dos.substr(2);
  }

  for (const auto& [key, value, line] : entries("Locked")) {
    ResolvedPath r;
    // Checked whatever the value, so a bad path with value 0 is an error too. The current
    // directory is already set, and a relative path is taken from there.
    if (!ResolveDosPath(key, &r))
      return Fail(error, "machine.ini [Locked]: '" + key + "' is not a DOS path on the machine");
    if (value == "1") m.locked.insert(r.dos);
  }

  // The Windows directory need not exist (then WIN.INI reads as empty and
  // cannot be written), but it must be a place on the machine; so must the
  // program, which a tool may replace.
  for (const char* key : {"WindowsDir", "Program"}) {
    std::string value = MachineSetting("Machine", key);
    ResolvedPath r;
    if (!value.empty() && !ResolveDosPath(value, &r))
      return Fail(error, "machine.ini [Machine] " + std::string(key) + ": " + value +
                             " is not a DOS path on a mapped drive of the machine");
  }
  m.windowsDir = Canonical(MachineSetting("Machine", "WindowsDir", "C:\\WINDOWS"));
  m.program = MachineSetting("Machine", "Program");
  if (!m.program.empty()) m.program = Canonical(m.program);

  std::string mem = MachineSetting("Machine", "Memory");
  if (!mem.empty() && !ParseUnsigned(mem, &m.memoryLimit))
    return Fail(error, "machine.ini [Machine] Memory: '" + mem + "' is not a byte count");

  std::string step = MachineSetting("Machine", "ClockStep", "0");
  uint64_t stepValue = 0;
  if (!ParseUnsigned(step, &stepValue) || stepValue > 360000)
    return Fail(error, "machine.ini [Machine] ClockStep: '" + step + "' is not a number of hundredths (0-360000)");
  std::string clock = MachineSetting("Machine", "Clock", "real");
  if (!detail::AnsiEqualNoCase(clock, "real")) {
    int y, mo, d, h, mi, s;
    char extra;
    // The trailing %c catches text after the seconds: a good value converts 6 fields, while
    // '10:00:00x' at the end makes it 7. %d takes a sign, hence the tests below 0, and the month
    // is tested before DaysInMonth uses it as an index.
    if (std::sscanf(clock.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &extra) != 6 || y < 1980 ||
        y > 2099 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59 || h < 0 ||
        mi < 0 || s < 0)
      return Fail(error,
                  "machine.ini [Machine] Clock: '" + clock + "' is neither 'real' nor YYYY-MM-DD HH:MM:SS (1980-2099)");
  }
  StartClock(clock, static_cast<int>(stepValue));
  return true;
}

// Leaves dir, ini, memoryLimit and the yield hook as they were, so MachineSetting still answers
// from the settings last parsed after a close.
void UnloadMachine() {
  Machine& m = M();
  m.open = false;
  m.warnings.clear();
  for (Drive& d : m.drives) d = Drive{};
  m.locked.clear();
  m.program.clear();
  m.windowsDir.clear();
  m.failAfter = 0;
  m.failHook = nullptr;
  m.generation++;
}

}  // namespace detail

bool MachineIsOpen() { return M().open; }
const std::vector<std::string>& MachineWarnings() { return M().warnings; }
const fs::path& MachineDir() { return M().dir; }

// def stands in only for a missing key. A key written with no value gives an empty string, which
// callers must handle themselves.
std::string MachineSetting(std::string_view section, std::string_view key, std::string_view def) {
  const auto* e = M().ini.Find(section, key);
  return e ? e->value : std::string(def);
}

// Compares text exactly, so path.dos must be the canonical form that ResolveDosPath gives. The
// program's own file counts as locked without an entry in [Locked].
bool IsLockedFile(const ResolvedPath& path) {
  const Machine& m = M();
  return m.locked.count(path.dos) > 0 || (!m.program.empty() && path.dos == m.program);
}

uint64_t DriveFreeBytes(char drive) {
  Drive* d = DriveOf(drive);
  if (!d) return 0;
  return d->limited ? d->freeBytes : UINT64_MAX;
}

// Takes what fits and returns it, so a short result means the disk is full: with 100 bytes free, a
// request for 150 returns 100 and leaves 0. An unlimited drive grants everything and counts
// nothing.
uint64_t ConsumeDriveSpace(char drive, uint64_t bytes) {
  Drive* d = DriveOf(drive);
  if (!d) return 0;
  if (!d->limited) return bytes;
  uint64_t fit = std::min(bytes, d->freeBytes);
  d->freeBytes -= fit;
  return fit;
}

void ReleaseDriveSpace(char drive, uint64_t bytes) {
  Drive* d = DriveOf(drive);
  if (d && d->limited) d->freeBytes += bytes;
}

std::string ProgramPath() { return M().program; }
void SetProgramPath(std::string_view dosPath) { M().program = dosPath.empty() ? std::string() : Canonical(dosPath); }
std::string WindowsDir() { return M().windowsDir; }

// 1 fails the next allocation, 3 the third from now; 0 or less turns the countdown off.
void FailAllocationAfter(int n) { M().failAfter = n < 0 ? 0 : n; }
void SetAllocationFailureHook(std::function<bool(uint32_t size)> hook) { M().failHook = std::move(hook); }
void SetYieldHook(std::function<void()> hook) { M().yieldHook = std::move(hook); }
void RunYieldHook() {
  if (M().yieldHook) M().yieldHook();
}

namespace detail {

bool DriveMapped(char drive) { return DriveOf(drive) != nullptr; }
bool DriveReadOnly(char drive) {
  Drive* d = DriveOf(drive);
  return d && d->readOnly;
}
const fs::path& DriveRoot(char drive) {
  static const fs::path& none = *new fs::path;
  Drive* d = DriveOf(drive);
  return d ? d->root : none;
}
char CurrentDrive() { return M().current; }
bool SetCurrentDrive(char drive) {
  if (!DriveOf(drive)) return false;
  M().current = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  return true;
}
std::string DriveCurrentDir(char drive) {
  Drive* d = DriveOf(drive);
  return d ? d->cwd : std::string("\\");
}
void SetDriveCurrentDir(char drive, std::string dir) {
  if (Drive* d = DriveOf(drive)) d->cwd = std::move(dir);
}

DiskGeometry DriveGeometry(char drive) {
  Drive* d = DriveOf(drive);
  if (!d) return {0, 0, 0, 0};
  // An unlimited drive reports the largest disk the 16-bit fields describe.
  uint64_t bps = d->bytesPerSector, spc = d->sectorsPerCluster;
  // 65535 * 64 * 512 is 2147450880 bytes; the loop below turns that into 64 sectors per cluster
  // and 65535 free clusters.
  uint64_t free = d->limited ? d->freeBytes : 65535ull * 64 * 512;
  if (spc == 0) {
    // Takes the smallest cluster whose count fits 16 bits: 100000000 free bytes make 195312
    // clusters of 512 bytes, 97656 of 1024 and 48828 of 2048, so the result is 4 sectors.
    spc = 1;
    while (spc < 128 && free / (spc * bps) > 65535) spc *= 2;
  }
  // A count still too large, at 128 sectors per cluster or at a size fixed in [DiskFree], is
  // capped here; the cast to 16 bits would wrap it.
  uint64_t avail = std::min<uint64_t>(free / (spc * bps), 65535);
  return {65535, static_cast<uint16_t>(avail), static_cast<uint16_t>(spc), static_cast<uint16_t>(bps)};
}

uint64_t MemoryLimit() { return M().memoryLimit; }
uint64_t MachineGeneration() { return M().generation; }

bool AllocationShouldFail(uint32_t size) {
  Machine& m = M();
  // Reaching 0 fails this one allocation and ends the countdown. The hook is not asked about that
  // allocation, since the return comes first.
  if (m.failAfter > 0 && --m.failAfter == 0) return true;
  return m.failHook && m.failHook(size);
}

}  // namespace detail
}  // namespace win16
