// Machines for the install benchmarks: the default one, and a light one whose
// image carries an empty viewer and no document, so that a run on it is the
// platform's own work.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace benchinstall {

// The built image rewritten with a 4-byte viewer resource; empty on failure.
std::vector<uint8_t> LightImage(std::string* error);

// A fresh default machine in `dir`; with `light`, its INSTALL.EXE replaced by `light`.
bool FreshMachine(const std::filesystem::path& dir, const std::vector<uint8_t>* light, std::string* error);

// One whole install on the machine in `dir`; false with the error text on failure.
bool RunOnce(const std::filesystem::path& dir, std::string* error);

}  // namespace benchinstall
