// The installation directory dialog in an application of the library that
// asks before it installs: the installer's own image and start-up, a main
// window whose command 1 shows the dialog, and the scripted user.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "defaultmachine.h"
#include "install/install.h"
#include "resfiles/resfiles.h"
#include "session.h"
#include "win16host/dialogsim.h"
#include "win16host/machine.h"
#include "win16host/progman.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"

namespace {

namespace fs = std::filesystem;

// Everything but the start command goes to the installer's window procedure.
LRESULT AskingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Command 1 stops here and returns 0, so MainWndProc never sees it. The directory dialog takes
  // the place of whatever the installer does for that command.
  if (msg == WM_COMMAND && wParam == 1) {
    InstallAskingFirst();
    return 0;
  }
  return MainWndProc(hwnd, msg, wParam, lParam);
}

// The installer's start-up, with the asking window procedure.
int16_t AskingWinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int16_t nCmdShow) {
  // hInst, hbrBackground, hwndMain and szModulePath are the installer's own globals. This start-up
  // has to fill them itself because the installer's WinMain does not run here.
  hInst = hInstance;
  hbrBackground = CreateSolidBrush(RGB(127, 127, 127));
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = AskingWndProc;
  wc.hInstance = hInst;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = hbrBackground;
  wc.lpszClassName = "HCXASK";
  RegisterClass(&wc);
  hwndMain = CreateWindow("HCXASK", "Asking application", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 0, 0, CW_USEDEFAULT,
                          CW_USEDEFAULT, 0, 0, hInst, nullptr);
  ShowWindow(hwndMain, nCmdShow);
  // A nonzero result ends the task with 0 before command 1 is posted, so no dialog appears.
  if (InitInstaller()) return 0;
  GetModuleFileName(hInst, szModulePath, PATH_BUFFER_SIZE);
  // Posted rather than sent: the command waits in the queue until the loop below dispatches it to
  // AskingWndProc, by which time the window exists and has been shown.
  PostMessage(hwndMain, WM_COMMAND, 1, 0);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  FreeMessageTable();
  DeleteObject(hbrBackground);
  return 0;
}

// What the screen hook noted during one run. Run starts it afresh each time, and the tests read it
// afterwards, when the dialog and the main window no longer have to exist.
struct Seen {
  bool dialog = false;
  std::string field;  // the directory field when the dialog appeared
  RECT dlg{}, main{};
  std::vector<std::string> fieldAtBox;  // the field each time a box appeared over the dialog
};

// Each test gets a machine folder of its own. Run leaves the machine open when it returns, because
// Installed and Events still need it; TearDown closes it.
class NameBox : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after suite and test, for example NameBox.Screenshot, so two tests never
    // share one.
    dir_ = fs::path(HC_BINARY_DIR) / "test-machines" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_.parent_path());
    std::string error;
    ASSERT_TRUE(hcinstall::CreateDefaultMachine(dir_, hcinstall::BuiltImage(), &error)) << error;
    // Appended, so the sections that CreateDefaultMachine wrote stay as they are.
    std::ofstream(dir_ / "machine.ini", std::ios::app) << "\r\n[Display]\r\nFonts=fixed\r\n";
  }
  void TearDown() override {
    // Closed before its folder is deleted. The table tests also call this by hand, so it has to
    // work when no machine is open.
    win16::CloseMachine();
    fs::remove_all(dir_);
  }

  // Runs the asking application with `script`; false when it could not start.
  void Run(const std::string& script, const std::string& screenshot = "", bool realFonts = false) {
    // A failed ASSERT in here leaves only Run; the calling test goes on to its own checks.
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
    // Both branches set the mode, so a run does not depend on what the one before it left.
    if (realFonts)
      win16::SetFontMode(win16::FontMode::Real);
    else
      win16::ResetFontMode();
    win16::ResetUser();
    win16::AttachScreen();
    ASSERT_TRUE(win16::SetScript(script, &error)) << error;
    ASSERT_TRUE(win16::progman::StartProgramManager(&error)) << error;
    // The installer runs inside the test process, so its globals outlive a run and would carry the
    // last test's directory and state into this one.
    ResetInstallerState();
    // Lines already in the transcript, such as those of Program Manager's start, are not counted:
    // Events begins at this index.
    from_ = win16::TranscriptLines().size();
    seen_ = Seen();
    win16::SetScreenHook([this, screenshot](win16::ScreenEvent e, HWND hDlg) {
      if (e == win16::ScreenEvent::Dialog) {
        seen_.dialog = true;
        char buf[200] = {0};
        // Control 5 is the dialog's directory field.
        GetDlgItemText(hDlg, 5, buf, int16_t(sizeof buf));
        seen_.field = buf;
        // Both rectangles are taken now, while the windows are on screen, and compared only after
        // the run.
        GetWindowRect(hDlg, &seen_.dlg);
        GetWindowRect(hwndMain, &seen_.main);
        if (!screenshot.empty()) {
          win16::RenderScreen();
          std::string why;
          EXPECT_TRUE(win16::WriteScreenPng(screenshot, &why)) << why;
        }
      } else if (e == win16::ScreenEvent::MessageBox && win16::ActiveDialog()) {
        // The box lies over the dialog, so the field is read from the active dialog and not from
        // the window passed to the hook. Boxes shown with no dialog up, such as a completion
        // report, are not recorded.
        char buf[200] = {0};
        GetDlgItemText(win16::ActiveDialog(), 5, buf, int16_t(sizeof buf));
        seen_.fieldAtBox.push_back(buf);
      }
    });
    win16::TaskStart start;
    start.module = "INSTALL";
    win16::RunWinMain(AskingWinMain, start);
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
    win16::SetScreenHook(nullptr);
  }

  std::vector<std::string> Events(const std::string& name) const {
    std::vector<std::string> out;
    const auto& lines = win16::TranscriptLines();
    // Matches the event name with or without a space after the colon, and returns whole lines in
    // transcript order.
    for (size_t i = from_; i < lines.size(); i++)
      if (lines[i].find("\"event\":\"" + name + "\"") != std::string::npos ||
          lines[i].find("\"event\": \"" + name + "\"") != std::string::npos)
        out.push_back(lines[i]);
    return out;
  }
  // Counts lines, not occurrences: a text that stands twice in one event counts once.
  int Count(const std::string& name, const std::string& text) const {
    int n = 0;
    for (const std::string& line : Events(name))
      if (line.find(text) != std::string::npos) n++;
    return n;
  }
  // Needs an open machine to resolve the DOS path. A path that does not resolve, for instance on a
  // drive the machine lacks, counts as not installed.
  bool Installed(const std::string& dir) const {
    win16::ResolvedPath p;
    return win16::ResolveDosPath(dir + "\\DAZARUZI.EXE", &p) && fs::is_regular_file(p.host);
  }

  fs::path dir_;
  size_t from_ = 0;
  Seen seen_;
};

// Part of the refusal's text, enough to tell that box from the installer's other ones.
const char kRefused[] = "must begin with the drive letter";

TEST_F(NameBox, ShowsTheDirectoryCentredOverTheMainWindow) {
  fs::path png = fs::path(HC_BINARY_DIR) / "screens" / "namebox.png";
  fs::create_directories(png.parent_path());
  Run("click Do Not Install", png.string());
  ASSERT_TRUE(seen_.dialog);
  EXPECT_EQ(seen_.field, "C:\\DAZARUZI");
  // The expected position uses whole-number division: over a main window from 0 to 640, a dialog
  // 241 wide belongs at (640 - 241) / 2 = 199.
  int16_t w = int16_t(seen_.dlg.right - seen_.dlg.left), h = int16_t(seen_.dlg.bottom - seen_.dlg.top);
  EXPECT_EQ(seen_.dlg.left, seen_.main.left + (seen_.main.right - seen_.main.left - w) / 2);
  EXPECT_EQ(seen_.dlg.top, seen_.main.top + (seen_.main.bottom - seen_.main.top - h) / 2);
  EXPECT_TRUE(fs::exists(png));
  // Do Not Install: nothing installed, and the run ends without a report.
  EXPECT_FALSE(Installed("C:\\DAZARUZI"));
  EXPECT_EQ(Events("DialogEnd").size(), 1u);
  EXPECT_EQ(Events("MessageBox").size(), 0u);
  EXPECT_GE(Events("Quit").size(), 1u);
}

TEST_F(NameBox, ShowsAnEarlierInstallationsDirectory) {
  std::string error;
  // The association must be in WIN.INI before the installer starts, so the machine is opened once
  // to write it and closed again, and Run then reopens it.
  ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
  WriteProfileString("Extensions", "HCV", "C:\\OLD\\DAZARUZI.EXE ^.HCV");
  win16::CloseMachine();
  Run("key escape");
  // The directory is the associated program's path without its file name: C:\OLD\DAZARUZI.EXE
  // gives C:\OLD.
  EXPECT_EQ(seen_.field, "C:\\OLD");
  EXPECT_TRUE(Installed("C:\\OLD"));
  EXPECT_STREQ(szInstallDir, "C:\\OLD");
}

// The dialog as the user sees it, in the real fonts: build/screens/namebox-real.png.
TEST_F(NameBox, Screenshot) {
#ifdef HC_SANITIZED
  GTEST_SKIP() << "the font library's own allocations are reported as leaks under the sanitizers";
#endif
  fs::path png = fs::path(HC_BINARY_DIR) / "screens" / "namebox-real.png";
  fs::create_directories(png.parent_path());
  Run("type \"D:\\LEAD\"; click Do Not Install", png.string(), true);
  // HcinstallAskDir does not go through this fixture's Run, so the mode is put back here and not
  // left to the next test.
  win16::ResetFontMode();
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(NameBox, RefusedAndAcceptedDirectories) {
  // A refusal leaves the dialog open, so those scripts first answer the box with ok and then still
  // have to decline or type another directory.
  struct Case {
    const char* script;
    bool refused;
    const char* installedIn;  // null: nowhere
  } cases[] = {
      {"type \"C:\\\"; key enter; ok; click Do Not Install", true, nullptr},
      {"type \" C:\\X\"; key enter; ok; click Do Not Install", true, nullptr},
      {"type \"C:X\"; key enter; ok; click Do Not Install", true, nullptr},
      {"type \"C:\\   \"; key enter; ok; click Do Not Install", true, nullptr},  // trimmed to C:\ .
      {"type \"C:\\X\"; key enter", false, "C:\\X"},
      {"type \"C:\\X   \"; key enter", false, "C:\\X"},
      {"type \"C:\\LEAD\"; click Install", false, "C:\\LEAD"},
      {"type \"1:\\X\"; key enter", false, nullptr},  // accepted, the install then fails
      {"key escape", false, "C:\\DAZARUZI"},          // Escape is the Install button
      {"key enter", false, "C:\\DAZARUZI"},
      {"", false, "C:\\DAZARUZI"},  // unscripted: the default button
      {"type \"C:\\\"; key escape; ok; type \"C:\\Y\"; key escape", true, "C:\\Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The framework has already called SetUp once. Calling the pair again gives each row a new
    // machine; otherwise a viewer or association from an earlier row would change the default
    // directory and the Installed checks.
    TearDown();
    SetUp();
    Run(c.script);
    EXPECT_EQ(Count("MessageBox", kRefused), c.refused ? 1 : 0);
    // One end even for refused rows, since the refusal itself does not close the dialog.
    EXPECT_EQ(Events("DialogEnd").size(), 1u);
    // All four directories are checked in each row, so an install in the wrong place fails too.
    // With a null installedIn, as for 1:\X, none of them may hold the viewer.
    for (const char* dir : {"C:\\X", "C:\\DAZARUZI", "C:\\LEAD", "C:\\Y"})
      EXPECT_EQ(Installed(dir), c.installedIn && std::string(c.installedIn) == dir) << dir;
    if (c.refused) {
      ASSERT_FALSE(seen_.fieldAtBox.empty());
      EXPECT_NE(seen_.fieldAtBox[0], "C:\\DAZARUZI") << "the field keeps the typed text";
    }
    EXPECT_STREQ(szInstallDir, "C:\\DAZARUZI") << "the dialog never changes szInstallDir";
  }
}

TEST_F(NameBox, AtMost149CharactersCanBeTyped) {
  // Of 160 characters typed, 149 stay and 11 are dropped. The text has no drive letter, so Enter
  // brings up the refusal box, and that is when the hook reads the field. Its buffer of 200 is
  // larger than the typed text, so the cut seen is the dialog's own.
  std::string typed(160, 'D');
  Run("type \"" + typed + "\"; key enter; ok; click Do Not Install");
  ASSERT_EQ(Count("MessageBox", kRefused), 1);
  ASSERT_FALSE(seen_.fieldAtBox.empty());
  EXPECT_EQ(seen_.fieldAtBox[0], std::string(149, 'D'));
}

TEST_F(NameBox, AnAcceptedInstallCompletesTheRun) {
  Run("type \"C:\\X\"; key enter");
  EXPECT_TRUE(Installed("C:\\X"));
  EXPECT_EQ(Count("MessageBox", kRefused), 0);
  EXPECT_GE(Events("Quit").size(), 1u);
  EXPECT_STREQ(szInstallDir, "C:\\DAZARUZI");
}

// hcinstall --ask-dir: command 1 shows the dialog, and the run completes as the
// start command's does; a declined install ends quietly, a failed one with
// message 8 (also when the user declines after the failure's own box).
TEST_F(NameBox, HcinstallAskDir) {
  struct Case {
    const char* script;
    const char* installedIn;
    bool failureReport;  // the completion report's message 8
  } cases[] = {
      {"type \"C:\\LEAD\"; key enter", "C:\\LEAD", false},
      {"click Do Not Install", nullptr, false},
      {"type \"Q:\\X\"; key enter", nullptr, true},                            // accepted, but no such drive
      {"type \"C:\\\"; key enter; ok; click Do Not Install", nullptr, false},  // refused, then declined
      // Windows ends while the dialog is up: the report of the end of session,
      // and then nothing more, not the dialog's default button.
      {"endsession", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TearDown();
    SetUp();
    hcinstall::Options o;
    o.machine = dir_;
    o.input = c.script;
    o.askDir = true;
    o.summary = false;
    // Beside the machine folder, not inside it, so TearDown does not delete it; the end of the
    // loop does.
    o.transcript = dir_.string() + ".jsonl";
    std::ostringstream out, err;
    ASSERT_EQ(hcinstall::Run(o, out, err), hcinstall::kExitRan) << err.str();
    std::string error;
    // hcinstall::Run worked on the folder by itself; Installed needs the machine open here again.
    ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
    // C:\LEAD is the only directory any row installs into, so a non-null installedIn is enough to
    // compare with.
    EXPECT_EQ(Installed("C:\\LEAD"), c.installedIn != nullptr);
    EXPECT_EQ(Installed("C:\\DAZARUZI"), false);
    bool report = false, dialog = false, wrote = false;
    std::ifstream transcript(o.transcript);
    for (std::string line; std::getline(transcript, line);) {
      if (line.find("An attempt to install the Viewer Program failed") != std::string::npos) report = true;
      if (line.find("\"Dialog\"") != std::string::npos) dialog = true;
      // Either a profile write or any DDE message counts as having touched the system.
      if (line.find("\"ProfileWrite\"") != std::string::npos || line.find("WM_DDE") != std::string::npos) wrote = true;
    }
    EXPECT_TRUE(dialog);
    EXPECT_EQ(wrote, c.installedIn != nullptr) << "WIN.INI and Program Manager only for an install";
    EXPECT_EQ(report, c.failureReport);
    win16::CloseMachine();
    fs::remove(o.transcript);
  }
}

}  // namespace
