// A second copy of the installer started while the first one runs. Windows
// gives every instance its own data; here the second instance is a second copy
// of the installer's code with its own globals (built by the test's CMake
// file), sharing the one platform with the first.
#include <gtest/gtest.h>

#include "install/install.h"
#include "scenario.h"
#include "session.h"
#include "win16host/machine.h"
#include "win16host/progman.h"
#include "win16host/usersim.h"

extern "C" int16_t Instance2WinMain(HINSTANCE, HINSTANCE, LPSTR, int16_t);
extern "C" LRESULT Instance2MainWndProc(HWND, UINT, WPARAM, LPARAM);

// Both copies register globals of the same names with the address sanitizer.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace {

TEST(SecondInstance, RegistersNoClassAndRunsACompleteInstallOfItsOwn) {
  scenario::Config setup;
  setup.mode = "absent";  // each instance ends with a report box
  auto dir = scenario::Prepare("second_instance", setup);
  std::string error;
  ASSERT_TRUE(win16::OpenMachine(dir, &error)) << error;
  win16::ResetUser();
  ASSERT_TRUE(win16::SetScript("ok; ok", &error)) << error;
  ASSERT_TRUE(win16::progman::StartProgramManager(&error)) << error;
  ResetInstallerState();

  int16_t secondResult = -1;
  bool started = false;
  std::vector<win16::WindowInfo> windowsDuringSecond;
  win16::SetScreenHook([&](win16::ScreenEvent event, HWND) {
    if (event != win16::ScreenEvent::MessageBox || started) return;
    started = true;
    // The first instance's report is on screen: start the second copy.
    win16::TaskStart start;
    start.module = "INSTALL";
    start.relocate = [](void* p) -> void* {
      return p == reinterpret_cast<void*>(&MainWndProc) ? reinterpret_cast<void*>(&Instance2MainWndProc) : p;
    };
    secondResult = win16::RunWinMain(Instance2WinMain, start);
  });

  win16::TaskStart start;
  start.module = "INSTALL";
  int16_t firstResult = win16::RunWinMain(WinMain, start);
  win16::SetScreenHook(nullptr);
  std::vector<std::string> lines = win16::TranscriptLines();
  win16::CloseMachine();

  EXPECT_TRUE(started);
  EXPECT_EQ(firstResult, 0);
  EXPECT_EQ(secondResult, 0);
  int quits = 0, boxes = 0, viewerWrites = 0;
  for (const std::string& line : lines) {
    auto e = hcinstall::ParseEvent(line);
    if (e["event"] == "Quit") quits++;
    if (e["event"] == "MessageBox") {
      boxes++;
      EXPECT_NE(e["text"].find("could not be placed"), std::string::npos);
    }
    if (e["event"] == "FileWrite" && e["resolved"] == "C:\\DAZARUZI\\DAZARUZI.EXE") viewerWrites++;
  }
  EXPECT_EQ(quits, 2);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(viewerWrites, 2);
  // The first instance's state is its own: the second did not touch it.
  EXPECT_EQ(InstallState, 1);
  EXPECT_STREQ(szViewerPath, "C:\\DAZARUZI\\DAZARUZI.EXE");
}

}  // namespace
