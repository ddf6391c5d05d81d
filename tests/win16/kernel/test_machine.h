// A throw-away simulated machine for one test: a temporary folder with a
// machine.ini and drive folders, opened on construction, closed and removed
// on destruction.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win16host/machine.h"

class TestMachine {
 public:
  // `ini` is the machine.ini text; `drives` the folders to create.
  explicit TestMachine(const std::string& ini = "[Drives]\nC = c\n[Machine]\nClock = 1995-01-05 10:30:00\n",
                       std::initializer_list<const char*> drives = {"c"}) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hcmachine-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    for (const char* d : drives) std::filesystem::create_directories(dir_ / d);
    Write("machine.ini", ini);
    std::string error;
    opened_ = win16::OpenMachine(dir_, &error);
    error_ = error;
  }
  ~TestMachine() {
    win16::CloseMachine();
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path Host(const std::string& rel) const { return dir_ / rel; }

  // Writes a host file relative to the machine folder, creating folders.
  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(dir_ / rel); }

 private:
  std::filesystem::path dir_;
  bool opened_ = false;
  std::string error_;
};

// The transcript lines recorded since `from`, joined by newlines.
inline std::string TranscriptSince(size_t from) {
  std::string out;
  const auto& lines = win16::TranscriptLines();
  for (size_t i = from; i < lines.size(); i++) out += lines[i] + "\n";
  return out;
}
