#include "common/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/cli.h"

namespace hctool {
namespace {

template <typename Bytes>
int ReadAllInto(int fd, size_t limit, Bytes* data) {
  struct stat st;
  size_t want = 1 << 20;
  bool sized = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    if (static_cast<uint64_t>(st.st_size) > limit) return EFBIG;
    want = static_cast<size_t>(st.st_size) + 1;  // the extra byte finds the end at once
    sized = true;
  }
  data->clear();
  size_t have = 0;
  for (;;) {
    // A file of known size grows only if it has grown since (the buffer is
    // then full); anything else before the room gets small.
    if (data->size() == have || (!sized && data->size() - have < 4096)) data->resize(have + want);
    const ssize_t n = ::read(fd, data->data() + have, data->size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (have > limit) return EFBIG;
    want = have;  // grows the buffer geometrically
  }
  data->resize(have);
  return 0;
}

template <typename Bytes>
int ReadFileInto(const std::string& path, size_t limit, Bytes* data, bool* opened) {
  const bool stream = IsStdStream(path);
  const int fd = stream ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened) *opened = fd >= 0;
  if (fd < 0) return errno;
  const int err = ReadAllInto(fd, limit, data);
  if (!stream) ::close(fd);
  return err;
}

}  // namespace

int ReadAll(int fd, size_t limit, std::vector<uint8_t>* data) { return ReadAllInto(fd, limit, data); }
int ReadAll(int fd, size_t limit, std::string* data) { return ReadAllInto(fd, limit, data); }

int ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* data, bool* opened) {
  return ReadFileInto(path, limit, data, opened);
}
int ReadFile(const std::string& path, size_t limit, std::string* data, bool* opened) {
  return ReadFileInto(path, limit, data, opened);
}

}  // namespace hctool
