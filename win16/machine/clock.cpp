// The machine clock. Time is kept as hundredths of a second since
// 1980-01-01 00:00:00 in the machine's civil time (the DOS epoch). "real"
// follows the host's local time; a fixed start advances with the host's
// elapsed time; step mode advances by a fixed amount on every reading and not
// otherwise, so tests see the same times on every run.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "inifile.h"
#include "internal.h"

namespace win16 {
namespace detail {
namespace {

using Steady = std::chrono::steady_clock;

struct Clock {
  bool real = true;
  int64_t base = 0;  // the time at `t0`
  Steady::time_point t0 = Steady::now();
  int step = 0;
  int64_t boot = 0;
};

Clock& C() {
  static Clock& c = *new Clock;
  return c;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const int64_t kEpochDays = DaysFromCivil(1980, 1, 1);

int64_t HostNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  return HundredthsFromTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                            static_cast<int>(us / 10000));
}

int64_t Elapsed() { return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - C().t0).count() / 10; }

}  // namespace

int64_t HundredthsFromTime(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  int64_t days = DaysFromCivil(year, month, day) - kEpochDays;
  return ((days * 24 + hour) * 60 + minute) * 6000 + second * 100 + hundredths;
}

MachineTime TimeFromHundredths(int64_t h) {
  if (h < 0) h = 0;
  int64_t days = h / 8640000, rest = h % 8640000;
  // Civil date from days since 1970 (inverse of DaysFromCivil).
  int64_t z = days + kEpochDays + 719468;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  MachineTime t{};
  t.year = y, t.month = m, t.day = d;
  t.dayOfWeek = static_cast<int>((days + 2) % 7);  // 1980-01-01 was a Tuesday
  t.hour = static_cast<int>(rest / 360000);
  t.minute = static_cast<int>(rest / 6000 % 60);
  t.second = static_cast<int>(rest / 100 % 60);
  t.hundredths = static_cast<int>(rest % 100);
  return t;
}

void StartClock(std::string_view setting, int step) {
  Clock& c = C();
  c = Clock{};
  c.step = step;
  c.real = setting.empty() || AnsiEqualNoCase(setting, "real");
  if (c.real) {
    c.base = HostNow();
  } else {
    int y = 1980, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    std::sscanf(std::string(setting).c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    c.base = HundredthsFromTime(y, mo, d, h, mi, s, 0);
  }
  c.boot = c.base;
}

int64_t NowHundredths() {
  Clock& c = C();
  if (c.step > 0) return c.base += c.step;
  if (c.real) return HostNow();
  return c.base + Elapsed();
}

int64_t BootHundredths() { return C().boot; }

}  // namespace detail

MachineTime Now() { return detail::TimeFromHundredths(detail::NowHundredths()); }

void SetClockStep(int hundredthsPerReading) {
  detail::Clock& c = detail::C();
  int64_t now = c.step > 0 ? c.base : (c.real ? detail::HostNow() : c.base + detail::Elapsed());
  c.base = now;
  c.t0 = detail::Steady::now();
  c.step = hundredthsPerReading < 0 ? 0 : hundredthsPerReading;
  // Leaving step mode on a real clock continues from here at real speed.
  if (c.step == 0 && c.real) c.real = false;
}

}  // namespace win16
