// Files on a simulated drive: the open file shared by the KERNEL file handles
// and the runtime's streams, and the whole-file replacement that profile files
// and Program Manager's files are written with. Both enforce the drive's rules
// (read-only drives, [Locked] files, DOS sharing between open files, the
// read-only attribute, [DiskFree]); open files record the transcript events of
// files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "win16host/machine.h"

namespace win16::detail {

enum FileAccess : int { kAccessRead = 1, kAccessWrite = 2 };
// DOS share modes (OF_SHARE_* / _SH_*): 0 compatibility, 0x10 deny read and
// write, 0x20 deny write, 0x30 deny read, 0x40 deny none.
enum class OpenHow { Existing, CreateOrTruncate, OpenOrCreate };

class DriveFile {
 public:
  // Opens `named` (a DOS path as the program gave it). On failure returns null
  // with the DOS error in *error. Creating or truncating records FileCreate.
  // A file opened for writing whose host file has other links first gets a
  // host file of its own under its name: the other names never see the writes.
  static std::unique_ptr<DriveFile> Open(std::string_view named, int access, uint16_t share, OpenHow how,
                                         uint16_t* error);
  ~DriveFile();
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;

  // -1 on error.
  int64_t Read(void* buffer, size_t count);
  // Bytes written: fewer than `count` when the drive fills. -1 on error.
  int64_t Write(const void* buffer, size_t count);
  int64_t Seek(int64_t offset, int whence);
  // Cuts or extends the file to the current position (a DOS write of 0 bytes).
  bool TruncateHere();
  // Closes the host file and records FileWrite when anything was written.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  const ResolvedPath& Path() const { return path_; }
  void SetAppend(bool append) { append_ = append; }

 private:
  DriveFile() = default;
  // Points the handle at the file its name now stands for, at the same
  // position (the name was given a file of its own).
  void FollowName();
  int fd_ = -1;
  ResolvedPath path_;
  std::string named_;
  int access_ = 0;
  uint16_t share_ = 0;
  bool append_ = false;
  bool wrote_ = false;
  bool short_ = false;
  uint64_t written_ = 0;
  uint64_t generation_ = 0;
};

// The drive's rules for changing the file at `path`, the same for every way a
// file is written: 0 when it may be written, else the DOS error. Refused on a
// read-only drive (the caller reports the write-protect error), for a [Locked]
// file, for one opened on the machine with a share mode that denies writing,
// for anything but a plain file, and for the read-only attribute.
uint16_t WriteRefusal(const ResolvedPath& path);

// Replaces the file at `path` (created when absent) with `bytes`, under the
// rules above and the drive's free space. The new contents go to a file beside
// it, which is then renamed over it: the file is the old one or the new one at
// every moment, and a host file linked to it elsewhere is never written. False
// with the DOS error in *error. Records nothing in the transcript: the callers
// record what the change means.
bool ReplaceDriveFile(const ResolvedPath& path, std::string_view bytes, uint16_t* error);

// Deletes a file as DOS does (refused on a read-only drive, for a [Locked],
// open or read-only file, for a directory). Records FileDelete.
bool DeleteDosFile(std::string_view named, uint16_t* error);
// Creates one directory. Records DirCreate.
bool MakeDosDirectory(std::string_view named, uint16_t* error);

// Closes every open file (the machine is going away).
void CloseAllDriveFiles();

// A write to a read-only (write-protected) drive. Unless the program has set
// SEM_FAILCRITICALERRORS, the platform would ask the user first; the machine
// records that as a CriticalError event, then the operation fails either way.
void WriteProtectError(char drive);

// DOS date and time words of a host file's modification time.
void HostFileDosTime(int64_t mtimeSeconds, uint16_t* date, uint16_t* time);

}  // namespace win16::detail
