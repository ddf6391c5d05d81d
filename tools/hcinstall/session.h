// One run of the installer on a simulated machine, as hcinstall performs it:
// the machine created or checked, the image checked, Program Manager started,
// the installer run as Windows would start it, and a readable summary.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace hcinstall {

// kExitOutputLost: the summary, the transcript or a screenshot could not be
// written; it wins over kExitHung (the run's own outcome is told on stderr).
enum ExitCode { kExitRan = 0, kExitUnusable = 1, kExitUsage = 2, kExitHung = 3, kExitOutputLost = 4 };

struct Options {
  std::filesystem::path machine = "machine";
  std::optional<std::string> input;    // the scripted user; else machine.ini [Input] Script
  std::filesystem::path transcript;    // also write the transcript here; "-": to `out`, in place of the summary
  std::optional<std::string> program;  // DOS path of another image to run
  bool noRun = false;
  std::filesystem::path screenshots;  // PNG files of the screen, when given
  bool askDir = false;                // ask for the directory before installing
  bool summary = true;
};

// The image that a new default machine receives (the build's installer image).
std::filesystem::path BuiltImage();

// Performs the run; returns the exit code. The summary goes to `out`, reasons to `err`.
int Run(const Options& options, std::ostream& out, std::ostream& err);

// One transcript line as its fields; every value as text (strings unescaped).
std::map<std::string, std::string> ParseEvent(const std::string& line);

}  // namespace hcinstall
