// State of the open machine shared between the machine and the KERNEL/DOS
// services. Not part of any public interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "win16host/machine.h"

namespace win16::detail {

// DOS error codes, as the services report them (OFSTRUCT.nErrCode, find first).
enum DosError : uint16_t {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpen = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrInvalidDrive = 15,
  kErrCurrentDir = 16,
  kErrNoMoreFiles = 18,
  kErrSharing = 32,
  kErrDiskFull = 39,
  kErrFileExists = 80,
};

// ResolveDosPath with the DOS error of a failure, and optionally wildcards
// (* and ?) allowed in the last name, as find first takes them.
bool ResolveDosPathEx(std::string_view path, ResolvedPath* out, bool wildcardsInLast, uint16_t* error);

// One DOS name (no separators) in canonical form: upper case, cut to 8.3.
// False for names DOS refuses.
bool CanonicalDosName(std::string_view name, bool wildcards, std::string* out);
// The DOS name under which a host directory entry appears, or "" when the host
// name is not a valid 8.3 name as it stands.
std::string DosNameOfHostEntry(const std::string& hostName);

bool DriveMapped(char drive);
bool DriveReadOnly(char drive);
const std::filesystem::path& DriveRoot(char drive);
char CurrentDrive();
bool SetCurrentDrive(char drive);
// The current directory of a drive, "\" or "\DIR\SUB".
std::string DriveCurrentDir(char drive);
void SetDriveCurrentDir(char drive, std::string dir);

struct DiskGeometry {
  uint16_t totalClusters, availClusters, sectorsPerCluster, bytesPerSector;
};
DiskGeometry DriveGeometry(char drive);

// One version of a host file, for caches of what was read from it: any change
// of its bytes moves its change time, and a replacement changes its inode.
// `settled` when that change time lies more than the file clock's resolution
// before the look, so that a later change cannot carry the same stamp.
struct FileStamp {
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  bool settled = false;
};
// False when `host` is not a regular file (links followed).
bool StampFile(const std::filesystem::path& host, FileStamp* out);
// True when what was read at `cached` still holds for the file at `now`.
bool SameVersion(const FileStamp& cached, const FileStamp& now);

// Total bytes of global memory ([Machine] Memory), UINT64_MAX when unlimited.
uint64_t MemoryLimit();

// Bumped by every OpenMachine and CloseMachine, so that objects that outlive a
// machine (a stream nobody closed) can tell.
uint64_t MachineGeneration();

// Consulted by every global allocation (the test hooks).
bool AllocationShouldFail(uint32_t size);

// The machine's own half of OpenMachine and CloseMachine, which the kernel
// wraps with the reset of its per-machine state. LoadMachine expects the
// machine closed; UnloadMachine may be called when it is.
bool LoadMachine(const std::filesystem::path& dir, std::string* error);
void UnloadMachine();
void ClearTranscript();

// Time conversions of the machine clock. Hundredths of a second since
// 1980-01-01 00:00:00 in the machine's civil time.
int64_t NowHundredths();  // advances the clock in step mode
MachineTime TimeFromHundredths(int64_t h);
int64_t HundredthsFromTime(int year, int month, int day, int hour, int minute, int second, int hundredths);
void StartClock(std::string_view setting, int step);
int64_t BootHundredths();

}  // namespace win16::detail
