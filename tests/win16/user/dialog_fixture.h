// Dialog tests: a machine, USER at power-on with the fixed test font, an owner
// window, and helpers to build templates and read the dialog while it runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "win16/dos.h"
#include "win16host/dialogsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"

namespace hctest {

// Hands each message straight on, so the owner window adds no behaviour of its own to what a test
// observes.
inline LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class DialogTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here leaves SetUp at once. GoogleTest then skips the test body but still
  // runs TearDown, so TearDown has to cope with a machine that never opened.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(HC_BINARY_DIR) / "test-machines" /
           (std::string(info->test_suite_name()) + "." + info->name());
    // The directory is named after the suite and the test, so a run stopped before TearDown leaves
    // files that the next run of the same test would otherwise find.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "c" / "WINDOWS");
    // The drive letters map to the subdirectories c and d beside the ini file, and the clock is
    // given a set time. Both directories must exist before the machine is opened on them.
    std::ofstream(dir_ / "machine.ini") << "[Drives]\nC = c\nD = d\n[Machine]\nClock = 1995-01-05 10:30:00\n"
                                        << "[Display]\nFonts = fixed\n";
    std::filesystem::create_directories(dir_ / "d");
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
    win16::SetFontMode(win16::FontMode::Fixed);
    win16::ResetUser();
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "TESTOWNER";
    wc.hInstance = win16::TaskInstance(win16::CurrentTask());
    RegisterClass(&wc);
    owner_ = CreateWindow("TESTOWNER", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0, 0, wc.hInstance,
                          nullptr);
    ASSERT_NE(owner_, 0);
  }
  void TearDown() override {
    // The hook goes first because it may refer to locals of the test body, which has returned by
    // now.
    win16::SetScreenHook(nullptr);
    win16::ResetUser();
    win16::ResetFontMode();
    win16::CloseMachine();
    std::filesystem::remove_all(dir_);
  }

  // A script that does not parse fails the test, but the ASSERT returns from this helper only; the
  // calling test runs on.
  void Script(const std::string& s) {
    std::string error;
    ASSERT_TRUE(win16::SetScript(s, &error)) << error;
  }

  // Calls `f` with the dialog each time a dialog or box appears.
  void OnScreen(std::function<void(win16::ScreenEvent, HWND)> f) { win16::SetScreenHook(std::move(f)); }

  std::filesystem::path dir_;
  HWND owner_ = 0;
};

// The open-file dialog's machine: documents in C:\DATA, C:\DOCS, C:\WORK and
// D:\PICS, and the current directory read back.
class OpenFileTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The paths are relative to the machine's directory, so c/DATA/LETTER.HCV is seen by the
    // program as C:\DATA\LETTER.HCV.
    for (const char* f : {"c/DATA/LETTER.HCV", "c/DOCS/A.HCV", "c/DOCS/B.HCV", "c/WORK/NOTE.TXT", "d/PICS/P.HCV"}) {
      std::filesystem::create_directories((dir_ / f).parent_path());
      std::ofstream(dir_ / f) << "x";
    }
  }

  // Gives an empty string when the directory cannot be read.
  std::string Cwd() {
    char buf[150];
    return _getcwd(buf, int16_t(sizeof buf)) ? buf : "";
  }
};

inline win16::DialogItemTemplate Item(int16_t x, int16_t y, int16_t cx, int16_t cy, int16_t id, DWORD style,
                                      const char* cls, const char* text) {
  win16::DialogItemTemplate i;
  // The id is stored unsigned, so the -1 of the static texts becomes 65535 and reads back as -1
  // through an int16_t cast.
  i.x = x, i.y = y, i.cx = cx, i.cy = cy, i.id = uint16_t(id);
  i.style = style | WS_CHILD | WS_VISIBLE;
  i.className = cls;
  i.text.text = text;
  return i;
}

// The installation directory dialog's template, value for value.
inline win16::DialogTemplate NameBoxTemplate() {
  // Tests rely on the ids 5 (edit control), 2 (Install) and 3 (Do Not Install), and on the order
  // of the items, which is also the Tab order.
  win16::DialogTemplate t;
  t.style = 0x00C000C0;
  t.x = 10, t.y = 10, t.cx = 240, t.cy = 97;
  t.caption = "Installation Directory";
  t.hasFont = true;
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  t.items = {
      Item(10, 10, 220, 9, -1, 0x50020000, "STATIC", "Click on 'Install' if you have no objection to installing "),
      Item(10, 20, 220, 9, -1, 0x50020000, "STATIC", "the Halcyra Viewer in the directory below."),
      Item(10, 42, 40, 12, -1, 0x50020000, "STATIC", "Directory:"),
      Item(60, 40, 170, 12, 5, 0x50810080, "EDIT", ""),
      Item(10, 60, 220, 9, -1, 0x50020000, "STATIC",
           "Otherwise, write in the directory you desire and click on 'Install'"),
      Item(10, 80, 105, 12, 2, 0x50010001, "BUTTON", "Install"),
      Item(125, 80, 105, 12, 3, 0x50010000, "BUTTON", "Do Not Install"),
  };
  return t;
}

inline std::string ItemText(HWND hDlg, int16_t id) {
  // A missing item gives an empty string; text of 512 characters or more is cut to the buffer.
  char buf[512] = {0};
  GetDlgItemText(hDlg, id, buf, int16_t(sizeof buf));
  return buf;
}

}  // namespace hctest
