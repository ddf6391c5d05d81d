// A fresh folder for a fuzz target's machine, in memory (/dev/shm) where the
// host has it: the targets write and read their files on every input, and a
// disk would make the file system, not the code, what is measured.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::filesystem::path ScratchDir(const std::string& name) {
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  std::string tmpl = (base / ("hcfuzz-" + name + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

}  // namespace fuzzing
