// Simulated machines for the installer's end-to-end tests: set up a machine
// folder, run the installer on it in process as hcinstall does, and read back
// the transcript and the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace scenario {

using Event = std::map<std::string, std::string>;

struct Config {
  std::string machineIni;       // more machine.ini sections ([Drives] D=D, [DiskFree], [Locked], ...)
  std::string mode = "answer";  // [ProgramManager] Mode
  std::string hcv;              // WIN.INI [Extensions] HCV=, empty for none
  std::string program = "C:\\DOWNLOAD\\INSTALL.EXE";
  int64_t documentBytes = -1;   // attached behind the image: -1 the sample document, else that many bytes
  int64_t installerBytes = -1;  // cut the installer file to this length (-1: as built)
  std::vector<std::pair<std::string, std::string>> files;  // DOS path, contents: placed before the run
  std::string script;
};

struct Result {
  int exitCode = -1;
  std::filesystem::path dir;
  std::vector<Event> events;
  std::string summary;
  std::string errors;

  std::vector<Event> Of(const std::string& event) const;
  // The message numbers (6 to 10) of the boxes shown, in order; 0 for another text.
  std::vector<int> Boxes() const;
  std::vector<std::string> Executed() const;  // WinExec command lines
  bool Exists(const std::string& dos) const;
  std::string Read(const std::string& dos) const;
  std::filesystem::path Host(const std::string& dos) const;
};

std::string ReadHost(const std::filesystem::path& p);
std::string BuiltImage();
std::string StandInViewer();
std::string Document(int64_t bytes);  // deterministic document bytes

// A fresh machine folder for the test `name` under the build folder.
std::filesystem::path Prepare(const std::string& name, const Config& setup);
Result Run(const std::string& name, const Config& setup);
// Runs the installer on a machine prepared before.
Result RunPrepared(const std::filesystem::path& dir, const std::string& script);

}  // namespace scenario
