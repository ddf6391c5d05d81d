/*
 * Fills a temporary file in the target's own folder, so that the rename into place need not cross
 * file systems. The first error met is the one reported, and the temporary is unlinked when any
 * step after its creation fails.
 */
#include "hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace win16::detail {

int CreateBeside(const fs::path& host, mode_t mode, std::string* temp) {
  static unsigned counter = 0;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; tries++) {
    *temp = (host.parent_path() /
             (".~" + host.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(++counter)))
                .string();
    fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    // A name already taken is tried again with the next counter value; any other error ends the
    // loop with its errno kept.
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool WriteAllOf(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

HostWriteResult ReplaceHostFile(const fs::path& host, std::string_view bytes, const mode_t* keepMode) {
  HostWriteResult r;
  std::string temp;
  const int fd = CreateBeside(host, keepMode ? *keepMode : 0666, &temp);
  if (fd < 0) return r.err = errno, r;
  r.created = true;
  // Cleared so that a write that returns 0, which sets no errno, is reported as EIO.
  errno = 0;
  if (!WriteAllOf(fd, bytes)) r.err = errno ? errno : EIO;
  if (!r.err && keepMode) ::fchmod(fd, *keepMode);  // not the umask's
  if (::close(fd) != 0 && !r.err) r.err = errno;
  if (!r.err && ::rename(temp.c_str(), host.c_str()) != 0) r.err = errno;
  if (r.err) ::unlink(temp.c_str());
  return r;
}

}  // namespace win16::detail
