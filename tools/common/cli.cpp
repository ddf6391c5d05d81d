/*
 * Builds the tools' messages and exit codes: Fail and Misuse print through Error, which puts the
 * name set by SetToolName in front, and return the code to exit with.
 */
#include "common/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win16host/text.h"

namespace hctool {
namespace {
std::string& Name() {
  static std::string name = "tool";
  return name;
}
}  // namespace

void SetToolName(std::string_view name) { Name() = name; }
const std::string& ToolName() { return Name(); }

std::string SystemReason(int err) { return win16::text::SystemReason(err); }

std::string IoError(std::string_view verb, std::string_view name, int err) {
  std::string s = "cannot ";
  s += verb;
  s += ' ';
  // The verb decides which standard stream "-" means: input for read and open, output for others.
  s += DisplayName(name, verb != "read" && verb != "open");
  s += ": ";
  s += SystemReason(err);
  return s;
}

std::string DisplayName(std::string_view name, bool output) {
  if (IsStdStream(name)) return output ? "standard output" : "standard input";
  return std::string(name);
}

bool ParseInt(const std::string& s, long lo, long hi, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // strtol stops at the first character it can't use, so 12x leaves end at the x and fails; *out
  // is then untouched.
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

void Error(std::string_view text) { std::fprintf(stderr, "%s: %.*s\n", Name().c_str(), int(text.size()), text.data()); }

int Fail(std::string_view text) {
  Error(text);
  return kExitFailed;
}

int Misuse(std::string_view text) {
  Error(text);
  std::fprintf(stderr, "Try '%s --help'.\n", Name().c_str());
  return kExitMisuse;
}

int FlushStdout() {
  // Cleared so that an old error isn't reported; EIO stands in if the flush sets none.
  errno = 0;
  if (std::fflush(stdout) == 0) return kExitDone;
  return Fail(IoError("write", "-", errno ? errno : EIO));
}

}  // namespace hctool
