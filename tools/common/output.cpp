/*
 * Writes output so that a regular target changes in one step or not at all. Open picks the way:
 * standard output, a device or pipe opened in place, or a temporary file beside the target. Write
 * fills the stream, and Commit flushes it and, for a temporary file, closes and renames. Their
 * failures go through Failed, which words the message and discards. An empty temp_ means there is
 * nothing to rename or unlink, and one file-wide slot names the temporary file a signal removes.
 */
#include "common/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/cli.h"

namespace hctool {
namespace {

// The permissions a new file gets from the process's umask.
mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666
  // & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporary file a signal removes: a fixed buffer, since a handler may not
// touch the heap, and a flag set only while it holds a whole name.
char signalTemp[PATH_MAX];
volatile std::sig_atomic_t signalTempSet = 0;
bool removeTempOnSignal = false;

extern "C" void RemoveTempAndDie(int sig) {
  if (signalTempSet) ::unlink(signalTemp);
  // Back to the default action, so that the signal raised again ends the process and its parent
  // sees which one it was.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void OutputFile::RemoveTempOnSignal() {
  removeTempOnSignal = true;
  std::signal(SIGINT, RemoveTempAndDie);
  std::signal(SIGTERM, RemoveTempAndDie);
  std::signal(SIGHUP, RemoveTempAndDie);
}

OutputFile::~OutputFile() { Discard(); }

// Callers pass err in because the calls Discard makes may change errno.
bool OutputFile::Failed(const char* verb, int err, std::string* error) {
  if (error) *error = IoError(verb, target_, err);
  Discard();
  return false;
}

bool OutputFile::Open(const std::string& target, std::string* error) {
  Discard();
  target_ = target;
  final_.clear();
  temp_.clear();
  if (IsStdStream(target)) {
    file_ = stdout;
    return true;
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    file_ = std::fopen(target.c_str(), "wb");
    return file_ ? true : Failed("create", errno, error);
  }
  // A rename asks only for rights to the directory, so the file's own write permission has to be
  // tested here.
  if (exists && ::access(target.c_str(), W_OK) != 0) return Failed("create", errno, error);
  // A symbolic link stays a link: the file it leads to is replaced.
  final_ = target;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved)) final_ = resolved;
  }
  const size_t slash = final_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
  // For out/a.txt this makes out/.a.txt.XXXXXX; staying in the same directory keeps the later
  // rename within one file system.
  std::string tmpl = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return Failed("create", errno, error);
  temp_ = tmpl;
  if (removeTempOnSignal && !signalTempSet && temp_.size() < sizeof signalTemp) {
    // The name is copied before the flag is set, or a signal in between could unlink half a name.
    std::memcpy(signalTemp, temp_.c_str(), temp_.size() + 1);
    signalTempSet = 1;
    signalGuarded_ = true;
  }
  // The file keeps the permissions of the one it replaces, or gets a new file's.
  if (::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) {
    const int err = errno;
    ::close(fd);
    return Failed("create", err, error);
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int err = errno;
    ::close(fd);
    return Failed("create", err, error);
  }
  return true;
}

bool OutputFile::Write(std::span<const uint8_t> bytes, std::string* error) {
  if (!file_) return Failed("write", EBADF, error);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    return Failed("write", errno ? errno : EIO, error);
  return true;
}

bool OutputFile::Write(std::string_view text, std::string* error) {
  return Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

bool OutputFile::Commit(std::string* error) {
  if (!file_) return Failed("write", EBADF, error);
  errno = 0;
  if (file_ == stdout) {
    file_ = nullptr;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      const int err = errno ? errno : EIO;
      std::clearerr(stdout);
      return Failed("write", err, error);
    }
    return true;
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  int err = errno;
  // Closed even when the flush failed; file_ is then cleared so that Discard doesn't close it
  // twice.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && !closed) err = errno, ok = false;
  if (!ok) return Failed("write", err ? err : EIO, error);
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), final_.c_str()) != 0) return Failed("replace", errno, error);
    // Cleared only after the rename: on failure Discard still finds the name to unlink, and on
    // success the destructor finds nothing.
    temp_.clear();
    Unguard();
  }
  return true;
}

void OutputFile::Discard() {
  if (file_ && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  Unguard();
}

void OutputFile::Unguard() {
  // Only the object that filled the slot may empty it, since another OutputFile may be the guarded
  // one.
  if (signalGuarded_) signalTempSet = 0;
  signalGuarded_ = false;
}

bool WriteOutput(const std::string& target, std::span<const uint8_t> bytes, std::string* error) {
  OutputFile out;
  return out.Open(target, error) && out.Write(bytes, error) && out.Commit(error);
}

bool SameFile(const std::string& input, const std::string& output) {
  struct stat a, b;
  const int ra = IsStdStream(input) ? ::fstat(STDIN_FILENO, &a) : ::stat(input.c_str(), &a);
  const int rb = IsStdStream(output) ? ::fstat(STDOUT_FILENO, &b) : ::stat(output.c_str(), &b);
  // Devices and pipes are never the same "file" in this sense (a terminal is
  // both standard input and output).
  return ra == 0 && rb == 0 && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace hctool
