// The command-line convention of the tools: every message on stderr as
// "TOOL: text", the system's reason in every I/O message, exit 2 for a misused
// command line and 1 for a failure, "-" naming the standard streams.
#pragma once

#include <string>
#include <string_view>

namespace hctool {

enum : int { kExitDone = 0, kExitFailed = 1, kExitMisuse = 2 };

// The name that starts every message (the tool's own).
void SetToolName(std::string_view name);
const std::string& ToolName();

// The system's reason for errno `err`, as it reads inside a sentence
// ("no space left on device").
std::string SystemReason(int err);
// "cannot VERB NAME: REASON"; NAME as DisplayName gives it.
std::string IoError(std::string_view verb, std::string_view name, int err);

// "-" stands for standard input or output.
inline bool IsStdStream(std::string_view name) { return name == "-"; }
// A file name for messages: "standard output" (or input) for "-".
std::string DisplayName(std::string_view name, bool output = true);

// A whole decimal number from lo to hi (strtol's syntax), else false.
bool ParseInt(const std::string& s, long lo, long hi, long* out);

// "TOOL: text" on stderr.
void Error(std::string_view text);
// Error, then kExitFailed.
int Fail(std::string_view text);
// Error and a pointer to --help, then kExitMisuse.
int Misuse(std::string_view text);
// Flushes standard output: kExitDone, or the lost output told and kExitFailed.
int FlushStdout();

}  // namespace hctool
