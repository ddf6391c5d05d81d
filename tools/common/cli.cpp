#include "common/cli.h"

#include <cstdio>
#include <cstring>

namespace hctool {
namespace {
std::string& Name() {
  static std::string name = "tool";
  return name;
}
}  // namespace

void SetToolName(std::string_view name) { Name() = name; }
const std::string& ToolName() { return Name(); }

std::string SystemReason(int err) {
  std::string s = std::strerror(err);
  // Lower-case the first letter unless the first word is an abbreviation.
  if (s.size() >= 2 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z')) s[0] = char(s[0] - 'A' + 'a');
  return s;
}

std::string IoError(std::string_view verb, std::string_view name, int err) {
  std::string s = "cannot ";
  s += verb;
  s += ' ';
  s += DisplayName(name, verb != "read" && verb != "open");
  s += ": ";
  s += SystemReason(err);
  return s;
}

std::string DisplayName(std::string_view name, bool output) {
  if (IsStdStream(name)) return output ? "standard output" : "standard input";
  return std::string(name);
}

void Error(std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", Name().c_str(), int(text.size()), text.data());
}

int Fail(std::string_view text) {
  Error(text);
  return kExitFailed;
}

int Misuse(std::string_view text) {
  Error(text);
  std::fprintf(stderr, "Try '%s --help'.\n", Name().c_str());
  return kExitMisuse;
}

}  // namespace hctool
