// Host files written whole: the bytes go to a new file beside the target,
// under a name no DOS program can see, which is then renamed over it, so that
// a failure leaves no partial file and the old one as it was. Not part of any
// public interface.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace win16::detail {

// Creates a file beside `host` (a name that is not 8.3) with permissions
// `mode` less the umask. The descriptor (write-only), or -1 with errno set.
int CreateBeside(const std::filesystem::path& host, mode_t mode, std::string* temp);

// All of `bytes` to `fd`; false with errno set (or left) on a failure.
bool WriteAllOf(int fd, std::string_view bytes);

struct HostWriteResult {
  int err = 0;           // 0, or the errno of the failure
  bool created = false;  // false when the new file could not be made at all
};

// Replaces `host` by `bytes`. The file gets the permissions `*keepMode` (an
// existing file's, exactly), or a new file's when keepMode is null.
HostWriteResult ReplaceHostFile(const std::filesystem::path& host, std::string_view bytes, const mode_t* keepMode);

}  // namespace win16::detail
