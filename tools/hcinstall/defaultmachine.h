// The default machine that hcinstall creates when the machine folder does not
// exist, and that the tests and benchmarks start from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hcinstall {

// The document attached to the default machine's installer: a small .HCV file.
std::vector<uint8_t> SampleDocument();
// A new default machine in `dir` (which must not exist): drive C with Windows in
// C:\WINDOWS (WIN.INI, PROGMAN.INI with its groups) and C:\DOWNLOAD\INSTALL.EXE,
// the image with the sample document attached. Nothing is left behind on failure.
bool CreateDefaultMachine(const std::filesystem::path& dir, const std::filesystem::path& image, std::string* error);

}  // namespace hcinstall
