// Output files that are whole or absent: the bytes go to a temporary file
// beside the target, which Commit renames over it, so that a failure (a full
// disk, bad data found half-way) leaves no partial file and an old file as it
// was. "-" is standard output; a target that exists and is not a regular file
// (a device such as /dev/null, a pipe) is written in place. An existing file
// that may not be written is not replaced either.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace hctool {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an output not committed is discarded

  // From now on SIGINT, SIGTERM and SIGHUP remove the temporary file of the
  // output open at the time before the process dies of the signal. For a tool
  // that writes one output at a time.
  static void RemoveTempOnSignal();

  // Creates the temporary file (or opens the stream or device). False with a
  // message naming the target and the system's reason.
  bool Open(const std::string& target, std::string* error);
  bool Write(std::span<const uint8_t> bytes, std::string* error);
  bool Write(std::string_view text, std::string* error);
  // Flushes and closes, then renames the temporary file over the target.
  bool Commit(std::string* error);
  // Closes and removes the temporary file; the target stays as it was.
  void Discard();

  bool open() const { return file_ != nullptr; }
  const std::string& target() const { return target_; }
  // The open stream, for code that writes a FILE itself.
  std::FILE* stream() const { return file_; }

 private:
  bool Failed(const char* verb, int err, std::string* error);
  void Unguard();

  std::string target_;  // as given
  std::string final_;   // the file the temporary one replaces (a link followed)
  std::string temp_;    // empty when written in place
  std::FILE* file_ = nullptr;
  bool signalGuarded_ = false;  // temp_ is the one a signal removes
};

// The whole of `bytes` into `target` through an OutputFile.
bool WriteOutput(const std::string& target, std::span<const uint8_t> bytes, std::string* error);

// True when `output` is the file `input` names (the same device and inode),
// so that writing it would destroy the input. "-" stands for the standard stream.
bool SameFile(const std::string& input, const std::string& output);

}  // namespace hctool
