// A fresh simulated machine per test: drive C in a temporary folder, a fixed
// clock, and any further machine.ini lines the test needs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "win16host/machine.h"

namespace hctest {

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    win16::CloseMachine();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Opens a machine whose clock starts at `clock`; `ini` is appended to machine.ini.
  void Open(const std::string& clock, const std::string& ini = "") {
    win16::CloseMachine();
    if (dir_.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      dir_ = std::filesystem::path(HC_BINARY_DIR) / "test-machines" /
             (std::string(info->test_suite_name()) + "." + info->name());
    }
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "c" / "WINDOWS");
    std::ofstream(dir_ / "machine.ini") << "[Drives]\nC = c\n\n[Machine]\nClock = " << clock << "\n\n" << ini;
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
  }

  // The host path of a file or folder on drive C ("DIR\\FILE").
  std::filesystem::path HostC(const std::string& rel) const {
    std::string p = rel;
    for (char& ch : p)
      if (ch == '\\') ch = '/';
    return dir_ / "c" / p;
  }

  std::filesystem::path dir_;
};

}  // namespace hctest
