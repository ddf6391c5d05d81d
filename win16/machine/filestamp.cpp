#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "internal.h"

namespace win16::detail {
namespace {

int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Change times come from the kernel's coarse clock: two changes within one of
// its ticks may carry the same time. Twice the tick, and never under 1 ms.
int64_t Margin() {
  static const int64_t margin = [] {
    timespec res{};
    int64_t tick = clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? Ns(res) : 10000000;
    return 2 * std::max<int64_t>(tick, 1000000);
  }();
  return margin;
}

}  // namespace

bool StampFile(const std::filesystem::path& host, FileStamp* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->size = uint64_t(st.st_size);
  out->mtimeNs = Ns(st.st_mtim);
  out->ctimeNs = Ns(st.st_ctim);
  out->settled = out->ctimeNs + Margin() < Ns(now);
  return true;
}

bool SameVersion(const FileStamp& cached, const FileStamp& now) {
  return cached.settled && cached.dev == now.dev && cached.ino == now.ino && cached.size == now.size &&
         cached.mtimeNs == now.mtimeNs && cached.ctimeNs == now.ctimeNs;
}

}  // namespace win16::detail
