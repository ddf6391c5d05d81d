// The simulated machine behind the Win16 layer: a folder holding machine.ini
// and one folder per drive letter. This header is the host-side (modern C++)
// interface used by the platform layer itself, the tools and the tests; the
// installer's own code never includes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace win16 {

// --- Machine lifecycle ------------------------------------------------------
// Opens the machine in `dir` (reads machine.ini, maps the drives, sets the
// current drive to C: and its root directory, starts the clock). Returns false
// with a reason in *error when the machine is unusable. Only one machine is open
// at a time; opening another closes the first. Every platform call works on the
// open machine.
bool OpenMachine(const std::filesystem::path& dir, std::string* error);
void CloseMachine();
bool MachineIsOpen();
const std::filesystem::path& MachineDir();
// What the last OpenMachine did not understand but could do without (unknown
// sections and keys), one message each.
const std::vector<std::string>& MachineWarnings();

// A machine.ini setting ("" or `def` when absent), section and key case-insensitive.
std::string MachineSetting(std::string_view section, std::string_view key, std::string_view def = "");

// --- DOS paths --------------------------------------------------------------
struct ResolvedPath {
  std::string dos;             // canonical form: "C:\DIR\FILE.EXT", upper case, 8.3
  std::filesystem::path host;  // the host file, always inside the drive's folder
  char drive = 0;              // 'A' to 'Z'
  bool readOnly = false;       // the drive is mapped read-only
};

// Resolves a DOS path (absolute, drive-relative or relative to the current
// directory) as DOS would. False for a name DOS refuses or an unmapped drive.
bool ResolveDosPath(std::string_view path, ResolvedPath* out);

// Host path to DOS path, for paths inside a mapped drive's folder.
bool HostToDosPath(const std::filesystem::path& host, std::string* dos);

// [Locked] in machine.ini: the file is held open by a running program.
bool IsLockedFile(const ResolvedPath& path);

// Free bytes on a drive ([DiskFree]); writes beyond it fall short. UINT64_MAX when unlimited.
uint64_t DriveFreeBytes(char drive);
// Accounts for `bytes` newly written to `drive`; returns how many of them fit.
uint64_t ConsumeDriveSpace(char drive, uint64_t bytes);
void ReleaseDriveSpace(char drive, uint64_t bytes);

// The DOS path of the program being run ([Machine] Program, or the tool's override).
std::string ProgramPath();
void SetProgramPath(std::string_view dosPath);
// The Windows directory ([Machine] WindowsDir, default C:\WINDOWS); WIN.INI lives there.
std::string WindowsDir();

// --- Clock ------------------------------------------------------------------
struct MachineTime {
  int year, month, day, dayOfWeek;  // dayOfWeek: 0 Sunday
  int hour, minute, second, hundredths;
};
// The simulated time of day: real time, or a fixed start ([Machine] Clock) from
// which the clock advances with real time, or in "step" mode by a fixed number
// of hundredths on every reading.
MachineTime Now();
void SetClockStep(int hundredthsPerReading);  // 0: advance with real time

// --- Transcript -------------------------------------------------------------
// Every call of interest becomes one JSON object per line:
// {"event": NAME, "field": value, ...}. Values are strings, integers or booleans.
using TranscriptValue = std::variant<std::string, int64_t, bool>;
struct TranscriptField {
  const char* name;
  TranscriptValue value;
  TranscriptField(const char* n, std::string v) : name(n), value(std::move(v)) {}
  TranscriptField(const char* n, const char* v) : name(n), value(std::string(v ? v : "")) {}
  TranscriptField(const char* n, std::string_view v) : name(n), value(std::string(v)) {}
  TranscriptField(const char* n, int64_t v) : name(n), value(v) {}
  TranscriptField(const char* n, int v) : name(n), value(int64_t(v)) {}
  TranscriptField(const char* n, unsigned v) : name(n), value(int64_t(v)) {}
  TranscriptField(const char* n, bool v) : name(n), value(v) {}
};
void Transcript(const char* event, std::initializer_list<TranscriptField> fields);
// The events recorded since the machine was opened, one JSON line each.
const std::vector<std::string>& TranscriptLines();
// Also append each line to this file as it is recorded (empty path: stop).
bool SetTranscriptFile(const std::filesystem::path& file, std::string* error);

// --- Test hooks ---------------------------------------------------------------
// Makes the n-th global allocation from now fail (1 = the next one); 0 turns it off.
void FailAllocationAfter(int n);
// A predicate consulted by every global allocation; returning true makes it fail.
void SetAllocationFailureHook(std::function<bool(uint32_t size)> hook);

// --- Scheduling ---------------------------------------------------------------
// Yield() and an idle GetMessage() hand the processor to the other simulated
// tasks through this hook, which USER installs.
void SetYieldHook(std::function<void()> hook);
void RunYieldHook();

}  // namespace win16
