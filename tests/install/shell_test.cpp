// The installer's operations one at a time on an open simulated machine: the
// WIN.INI association, the Program Manager command, the busy cursor, the menu
// operations, the window procedure's other messages, message formatting, and
// the extraction and document copy with their failures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "codec/codec.h"
#include "install/install.h"
#include "resfiles/resfiles.h"
#include "scenario.h"
#include "session.h"
#include "shellint/shellint.h"
#include "win16/dos.h"
#include "win16host/machine.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"
#include "win16host/progman.h"
#include "win16host/screen.h"
#include "win16host/inputsim.h"
#include "win16host/usersim.h"

namespace fs = std::filesystem;

namespace {

// A default machine, open, with the installer's message strings loaded as at
// start-up and its state zero.
class Shell : public testing::Test {
 protected:
  void SetUp() override { Open(scenario::Config{}); }
  // Tests that need another setup call this again, hence the close at the start. The installer's
  // functions work on globals, so the instance, the message table and the module path are filled
  // in here as start-up would do, after the reset so that they survive it.
  void Open(const scenario::Config& setup) {
    win16::CloseMachine();
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = scenario::Prepare("shell_" + name, setup);
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir_, &error)) << error;
    win16::ResetUser();
    ResetInstallerState();
    hInst = win16::TaskInstance(win16::CurrentTask());
    lpMessageTable = LoadMessageTable(hInst, MAKEINTRESOURCE(1), &hMessageTable);
    ASSERT_NE(lpMessageTable, nullptr);
    GetModuleFileName(hInst, szModulePath, PATH_BUFFER_SIZE);
  }
  // The table may be missing if opening failed half way. The decoder's allocation hook outlives a
  // test, so it is cleared here for the case that a failed assertion left the test before its own
  // reset.
  void TearDown() override {
    if (lpMessageTable) FreeMessageTable();
    LzhSetAllocHook(nullptr);
    win16::CloseMachine();
  }
  // Reads the transcript from its beginning at each call, so counts add up over a test: a third
  // message box shows as 3, not as 1. A line without an event field yields an empty name and is
  // passed over.
  std::vector<std::map<std::string, std::string>> Events(const char* name) {
    std::vector<std::map<std::string, std::string>> out;
    for (const std::string& line : win16::TranscriptLines()) {
      auto e = hcinstall::ParseEvent(line);
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  }
  // Turns a DOS path of the simulated machine into the host file behind it, so that a test can
  // plant, read or miss the file without going through the installer. It is also used for files
  // that have been deleted.
  fs::path Host(const std::string& dos) {
    win16::ResolvedPath rp;
    EXPECT_TRUE(win16::ResolveDosPath(dos, &rp)) << dos;
    return rp.host;
  }
  fs::path dir_;
};

TEST_F(Shell, PreviousInstallDirectoryFromTheAssociation) {
  // The expected values fit a cut at the first blank and then at the last backslash: C:\MY
  // APPS\DAZARUZI.EXE shrinks to C:\MY and then to C:. Where no directory can be taken, the value
  // set before the call stays.
  struct Row {
    const char* value;  // nullptr: no key
    const char* dir;
  } rows[] = {
      {nullptr, "C:\\DAZARUZI"},
      {"C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV", "C:\\DAZARUZI"},
      {"D:\\APPS\\VIEW\\DAZARUZI.EXE ^.HCV", "D:\\APPS\\VIEW"},
      {"C:\\DAZARUZI.EXE ^.HCV", "C:"},
      {"C:\\A\\B.EXE", "C:\\A"},
      {"C:\\AB.EXE", "C:\\DAZARUZI"},
      {"\\DAZARUZI.EXE ^.HCV", "C:\\DAZARUZI"},
      {"DAZARUZI.EXE ^.HCV", "C:\\DAZARUZI"},
      {"C:\\MY APPS\\DAZARUZI.EXE ^.HCV", "C:"},
      {"C:\\\\DAZARUZI.EXE ^.HCV", "C:\\"},         // two backslashes in a row
      {"\" C:\\A\\B.EXE ^.HCV\"", "C:\\DAZARUZI"},  // begins with a blank (kept inside quotes)
  };
  for (const Row& row : rows) {
    // A null value deletes the key, which makes the first row the case of a machine without an
    // association.
    WriteProfileString("Extensions", "HCV", row.value);
    // Set again for each row, because a value that is no use leaves szInstallDir alone and the
    // result of the row before would show through.
    strcpy(szInstallDir, "C:\\DAZARUZI");
    FindPreviousInstallDir();
    EXPECT_STREQ(szInstallDir, row.dir) << (row.value ? row.value : "(no key)");
  }
  // A directory that does not fit szInstallDir is no record.
  std::string longDir = "C:\\" + std::string(160, 'D');
  // The directory has 163 characters.
  WriteProfileString("Extensions", "HCV", (longDir + "\\DAZARUZI.EXE").c_str());
  strcpy(szInstallDir, "C:\\DAZARUZI");
  FindPreviousInstallDir();
  EXPECT_STREQ(szInstallDir, "C:\\DAZARUZI");
}

TEST_F(Shell, AssociationWrittenIsReadBack) {
  strcpy(szViewerPath, "E:\\TOOLS\\DAZARUZI.EXE");
  WriteAssociation();
  char value[200];
  GetProfileString("Extensions", "HCV", "", value, sizeof value);
  EXPECT_STREQ(value, "E:\\TOOLS\\DAZARUZI.EXE ^.HCV");
  // The reader undoes what the writer did: the file name and the ^.HCV part go and the directory
  // remains. It differs from the usual default, so a match means that the value was really read.
  FindPreviousInstallDir();
  EXPECT_STREQ(szInstallDir, "E:\\TOOLS");
}

// The installer's own buffer takes the longest path a path buffer can hold,
// quoted; only what cannot be quoted is refused.
TEST(AddItemCommand, OrdinaryPathsQuotedPathsAndRefusals) {
  char buffer[ADDITEM_SIZE];
  // The drive takes 3 characters and the backslash with the file name 13, together the 16
  // subtracted here; the other 1 is the terminating zero.
  const std::string longest = "C:\\" + std::string(PATH_BUFFER_SIZE - 1 - 16, 'X') + "\\DAZARUZI.EXE";
  ASSERT_EQ(longest.size(), size_t(PATH_BUFFER_SIZE - 1));
  struct Row {
    std::string path;
    // An empty string means accepted without comparing the text; such a row still goes through the
    // parser below. Blanks, commas, parentheses and brackets call for quotes, while a quote or a
    // control character inside the path leads to refusal. The rows built with longest.substr(4)
    // swap its first four characters for four others and so keep the full length.
    const char* command;  // nullptr: refused
  } rows[] = {
      {"C:\\DAZARUZI\\DAZARUZI.EXE", "[AddItem(C:\\DAZARUZI\\DAZARUZI.EXE,Halcyra Viewer)]"},
      {"C:\\APPS(1)\\DAZARUZI.EXE", "[AddItem(\"C:\\APPS(1)\\DAZARUZI.EXE\",Halcyra Viewer)]"},
      {"C:\\MY APPS\\DAZARUZI.EXE", "[AddItem(\"C:\\MY APPS\\DAZARUZI.EXE\",Halcyra Viewer)]"},
      {"C:\\A,B]\\DAZARUZI.EXE", "[AddItem(\"C:\\A,B]\\DAZARUZI.EXE\",Halcyra Viewer)]"},
      {"C:\\A\"B\\DAZARUZI.EXE", nullptr},
      {"C:\\A\x01\\DAZARUZI.EXE", nullptr},
      {"C:\\" + std::string(58, 'X') + "\\DAZARUZI.EXE", ""},  // 74 characters
      {longest, ""},
      {"C:\\(" + longest.substr(4), ""},  // quoted
      {"C:\\\"" + longest.substr(4), nullptr},
  };
  for (const Row& row : rows) {
    // No zero left by the row before can then pass for the end of this command.
    memset(buffer, '#', sizeof buffer);
    int16_t refused = FormatAddItem(buffer, int16_t(sizeof buffer), row.path.c_str());
    EXPECT_EQ(refused, row.command == nullptr) << row.path;
    if (row.command && *row.command) {
      EXPECT_STREQ(buffer, row.command);
    }
    // What was accepted is read back with the simulated Program Manager's own parser: one command,
    // with the path and the title as they went in and the quotes gone.
    if (!refused) {
      EXPECT_LT(strlen(buffer), sizeof buffer);
      std::vector<win16::progman::Command> parsed;
      std::string error;
      ASSERT_TRUE(win16::progman::ParseCommands(buffer, &parsed, &error)) << buffer << ": " << error;
      ASSERT_EQ(parsed.size(), 1u);
      EXPECT_EQ(parsed[0].params, (std::vector<std::string>{row.path, "Halcyra Viewer"}));
    }
  }
  // A command that does not fit the caller's buffer is refused, not cut.
  const char* path = "C:\\DAZARUZI\\DAZARUZI.EXE";  // the command is 50 characters
  // 9 characters up to the parenthesis, 24 of path, a comma, 14 of title and 2 to close make 50;
  // the terminating zero needs the 51st byte.
  EXPECT_EQ(FormatAddItem(buffer, 50, path), 1);
  EXPECT_EQ(FormatAddItem(buffer, 51, path), 0);
}

// The class and the window as WinMain makes them, read while the report box
// (no Program Manager) is up.
TEST(MainWindow, ClassAndWindowAsStartUpMakesThem) {
  scenario::Config setup;
  setup.mode = "absent";
  auto dir = scenario::Prepare("main_window", setup);
  std::string error;
  ASSERT_TRUE(win16::OpenMachine(dir, &error)) << error;
  win16::ResetUser();
  ASSERT_TRUE(win16::SetScript("ok", &error)) << error;
  ASSERT_TRUE(win16::progman::StartProgramManager(&error)) << error;
  ResetInstallerState();

  // Everything is gathered while the box is up and checked after the run, since the window and its
  // class are gone by then.
  struct Seen {
    bool box = false;
    win16::WindowInfo window;
    WNDCLASS cls{};
    BOOL registered = FALSE;
    HICON icon = 0;
    HCURSOR arrow = 0;
    COLORREF brush = 0;
    std::string menuName;  // the class's own copy goes with the class at the end of the run
  } seen;
  // The first message box is the moment at which WinMain has made its window and is still running;
  // later screen events and further boxes are passed over.
  win16::SetScreenHook([&](win16::ScreenEvent event, HWND) {
    if (event != win16::ScreenEvent::MessageBox || seen.box) return;
    seen.box = true;
    win16::GetWindowInfo(hwndMain, &seen.window);
    seen.registered = GetClassInfo(hInst, "HCXINSTL", &seen.cls);
    if (seen.registered && seen.cls.lpszMenuName) seen.menuName = seen.cls.lpszMenuName;
    seen.icon = LoadIcon(hInst, "INSTALL_ICO");
    seen.arrow = LoadCursor(0, IDC_ARROW);
    // A brush handle does not tell its colour, so the brush paints a small bitmap and the first
    // pixel is read back.
    HDC dc = win16::CreateMemoryDC(2, 2);
    RECT rc{0, 0, 2, 2};
    FillRect(dc, &rc, seen.cls.hbrBackground);
    std::vector<uint8_t> px = win16::DCPixels(dc);
    seen.brush = RGB(px[0], px[1], px[2]);
    DeleteDC(dc);
  });
  win16::TaskStart start;
  start.module = "INSTALL";
  win16::RunWinMain(WinMain, start);
  // The hook refers to locals of this test, so it is taken out before anything else can call it.
  win16::SetScreenHook(nullptr);
  win16::CloseMachine();

  ASSERT_TRUE(seen.box);
  EXPECT_EQ(seen.window.className, "HCXINSTL");
  EXPECT_EQ(seen.window.text.rfind("Halcyra Viewer Installer ", 0), 0u) << seen.window.text;
  EXPECT_GT(seen.window.text.size(), strlen("Halcyra Viewer Installer ")) << "the maker's notice follows";
  // Visible and disabled are masked out, since they change while the window runs; a message box,
  // for one, disables its owner.
  EXPECT_EQ(seen.window.style & ~(WS_VISIBLE | WS_DISABLED), DWORD(0x03CF0000));
  // From -4 to 644 the window reaches four pixels beyond each side of a screen 640 wide.
  EXPECT_EQ(seen.window.rect.left, -4) << "maximised: the frame just off the screen";
  EXPECT_EQ(seen.window.rect.right, 644);
  ASSERT_TRUE(seen.registered);
  EXPECT_EQ(seen.cls.style, UINT(0x000B));
  EXPECT_EQ(seen.cls.lpfnWndProc, &MainWndProc);
  EXPECT_EQ(seen.cls.cbClsExtra, 0);
  EXPECT_EQ(seen.cls.cbWndExtra, 0);
  EXPECT_EQ(seen.cls.hInstance, hInst);
  EXPECT_NE(seen.icon, 0);
  EXPECT_EQ(seen.cls.hIcon, seen.icon) << "the program's INSTALL_ICO";
  EXPECT_EQ(seen.cls.hCursor, seen.arrow);
  EXPECT_EQ(seen.cls.hbrBackground, seen.window.classBrush);
  EXPECT_EQ(seen.brush, RGB(127, 127, 127));
  EXPECT_EQ(seen.menuName, "HCINST");
}

TEST_F(Shell, BusyCursorNestsTwoDeep) {
  // A known cursor to come back to. The first EndBusy must leave the hourglass, as the outer
  // operation is still going on; the second one brings this arrow back.
  SetCursor(LoadCursor(0, IDC_ARROW));
  BeginBusy();
  EXPECT_EQ(win16::CurrentCursorName(), "IDC_WAIT");
  BeginBusy();
  EXPECT_EQ(win16::CurrentCursorName(), "IDC_WAIT");
  EndBusy();
  EXPECT_EQ(win16::CurrentCursorName(), "IDC_WAIT");
  EndBusy();
  EXPECT_EQ(win16::CurrentCursorName(), "IDC_ARROW");
}

// With no menu to work on, the results are those Windows gives for a missing item: -1 for checking
// and enabling, FALSE for highlighting.
TEST_F(Shell, MenuOperationsOnTheAbsentMenuFail) {
  EXPECT_EQ(CheckMainMenuItem(1, 1), -1);
  EXPECT_EQ(EnableMainMenuItem(1, 0), -1);
  EXPECT_EQ(HiliteMainMenuItem(1, 1), FALSE);
}

// The system menu the person opens shows what the menu operations did to it;
// on the menu the installer leaves them (none), they change nothing there.
TEST_F(Shell, TheSystemMenuShowsWhatTheMenuOperationsDid) {
  // A class of the test's own with the default window procedure, so that the menu operations are
  // the one part of the installer at work here.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = hInst;
  wc.lpszClassName = "MENUTEST";
  RegisterClass(&wc);
  hwndMain = CreateWindow("MENUTEST", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, hInst, nullptr);
  ASSERT_NE(hwndMain, 0);
  // The first list is the untouched system menu, where Restore is already grey. The second differs
  // from it in the two items that the calls below address.
  struct Case {
    bool onSystemMenu;
    std::vector<std::string> items;
  } cases[] = {
      {false, {"&Restore (grey)", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close", "-", "S&witch To..."}},
      {true,
       {"&Restore (grey)", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close (grey)", "-",
        "S&witch To... (checked)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onSystemMenu ? "on the system menu" : "on no menu");
    // TRUE puts the default system menu back, so nothing carries over from the case before; FALSE
    // then returns the window's own copy, which can be changed.
    GetSystemMenu(hwndMain, TRUE);
    hMenuMain = c.onSystemMenu ? GetSystemMenu(hwndMain, FALSE) : 0;
    // 0 greys the item and 1 in the next call checks it; both act on whatever hMenuMain holds.
    EnableMainMenuItem(SC_CLOSE, 0);
    CheckMainMenuItem(SC_TASKLIST, 1);
    ASSERT_TRUE(win16::OpenSystemMenu(hwndMain));
    win16::OpenMenuInfo menu;
    ASSERT_TRUE(win16::GetOpenMenu(&menu));
    std::vector<std::string> shown;
    // Renders each item as one string, so that a difference in text, order or flags shows in a
    // single comparison.
    for (const auto& item : menu.items)
      shown.push_back((item.flags & MF_SEPARATOR) ? "-"
                                                  : item.text + ((item.flags & MF_GRAYED) ? " (grey)" : "") +
                                                        ((item.flags & MF_CHECKED) ? " (checked)" : ""));
    EXPECT_EQ(shown, c.items);
  }
  hMenuMain = 0;
}

TEST_F(Shell, OtherCommandsAndMessagesDoNothing) {
  // An unhandled command must leave no trace: no new transcript line, and the install state still
  // 0.
  size_t before = win16::TranscriptLines().size();
  for (WPARAM w : {0, 2, 100, 0xFFFF}) EXPECT_EQ(MainWndProc(0, WM_COMMAND, w, 0), 0);
  EXPECT_EQ(win16::TranscriptLines().size(), before);
  EXPECT_EQ(InstallState, 0);
  // Once reported, the end of the session and a late WM_DESTROY only ask to quit.
  fRunReported = 1;
  // 1 lets the session end. With the report flag set, none of these messages may bring up a second
  // report, which the empty list of message boxes confirms.
  EXPECT_EQ(MainWndProc(0, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(MainWndProc(0, WM_DESTROY, 0, 0), 0);
  EXPECT_EQ(MainWndProc(0, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(Events("MessageBox").empty());
}

TEST_F(Shell, FinishInstallReportsOnce) {
  strcpy(szViewerPath, "C:\\DAZARUZI\\DAZARUZI.EXE");
  InstallState = 1;
  FinishInstall();
  FinishInstall();
  // These are the values with which a first call would start the viewer, as the next test shows.
  // After an earlier report they must change nothing: one box and no program started.
  InstallState = 2;
  fDocumentCopied = 1;
  cbDocumentCopied = 5;
  FinishInstall();
  EXPECT_EQ(Events("MessageBox").size(), 1u);
  EXPECT_TRUE(Events("WinExec").empty());
}

TEST_F(Shell, FinishInstallChecksAllThirtyTwoBitsOfTheCount) {
  strcpy(szViewerPath, "C:\\DAZARUZI\\DAZARUZI.EXE");
  strcpy(szDocumentPath, "C:\\DOWNLOAD\\INSTALL.HCV");
  InstallState = 2;
  fDocumentCopied = 1;
  // 65536 has its low 16 bits all zero, so a check that looked at half of the count would take the
  // document as empty and start nothing.
  cbDocumentCopied = 0x10000;
  FinishInstall();
  auto exec = Events("WinExec");
  ASSERT_EQ(exec.size(), 1u);
  EXPECT_EQ(exec[0]["cmdline"], "C:\\DAZARUZI\\DAZARUZI.EXE C:\\DOWNLOAD\\INSTALL.HCV");
}

TEST_F(Shell, MessageFormattingTakesOnePathAndStaysInTheBuffer) {
  char buffer[64];
  // Message 7 has no place for a path, so the one given is ignored. The result is 0 when the text
  // fits and 1 when it was cut.
  EXPECT_EQ(FormatMessagePath(buffer, sizeof buffer, 7, "X"), 0);
  EXPECT_STREQ(buffer, "Out of Disk Space");
  std::string text = GetMessageText(lpMessageTable, 9);
  ASSERT_NE(text.find("%s"), std::string::npos);
  EXPECT_EQ(FormatMessagePath(buffer, sizeof buffer, 9, "C:\\V.EXE"), 1);  // cut
  // 63 characters and the terminating zero fill the 64 bytes exactly.
  EXPECT_EQ(strlen(buffer), 63u);
  char big[2000];
  EXPECT_EQ(FormatMessagePath(big, sizeof big, 9, "C:\\V.EXE"), 0);
  // The expected text is made from the loaded message itself, so the test does not depend on its
  // wording, just on its having one %s.
  std::string expected = text.replace(text.find("%s"), 2, "C:\\V.EXE");
  EXPECT_EQ(big, expected);
}

// --- Extraction ----------------------------------------------------------------

TEST_F(Shell, ExtractionModes) {
  char out[PATH_BUFFER_SIZE];
  _mkdir("C:\\T");
  // The first argument picks the mode: 1 decodes the resource, 0 copies its stored bytes. The
  // result is 0 on success, and the last argument receives the full path of the file.
  EXPECT_EQ(ExtractResourceFile(1, MAKEINTRESOURCE(5), "C:\\T", "V.EXE", 53742L, out), 0);
  EXPECT_STREQ(out, "C:\\T\\V.EXE");
  EXPECT_EQ(scenario::ReadHost(Host(out)), scenario::StandInViewer());

  // Plain mode copies the stored bytes as they are; length 0 gives an empty file.
  win16::ne::ImageInfo info;
  // The image is read a second time, apart from the installer, to learn where the compressed
  // viewer lies in it. The span points into this string, which therefore has to stay alive and
  // unchanged.
  std::string error, image = scenario::BuiltImage();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  ASSERT_TRUE(win16::ne::ReadImage(bytes, &info, &error)) << error;
  const auto* entry = win16::ne::FindEntry(info, win16::ne::ResId::Int(300), win16::ne::ResId::Int(5));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ExtractResourceFile(0, MAKEINTRESOURCE(5), "C:\\T", "RAW.BIN", entry->length, out), 0);
  // The plain copy must equal the compressed bytes of the image, not the decoded viewer.
  EXPECT_EQ(scenario::ReadHost(Host(out)), image.substr(entry->offset, entry->length));
  EXPECT_EQ(ExtractResourceFile(0, MAKEINTRESOURCE(5), "C:\\T", "EMPTY.BIN", 0L, out), 0);
  EXPECT_EQ(fs::file_size(Host(out)), 0u);
  EXPECT_TRUE(Events("MessageBox").empty());
}

TEST_F(Shell, ExtractionFailures) {
  char out[PATH_BUFFER_SIZE];
  _mkdir("C:\\T");
  // An existing file under the target name shows how far each failure got: still old when the call
  // was refused in time, gone when the extraction had already begun to replace it.
  std::ofstream(Host("C:\\T") / "V.EXE") << "old";

  // A missing resource: nobody told, nothing touched.
  EXPECT_EQ(ExtractResourceFile(1, MAKEINTRESOURCE(77), "C:\\T", "V.EXE", 0L, out), 1);
  EXPECT_EQ(scenario::ReadHost(Host("C:\\T\\V.EXE")), "old");
  EXPECT_TRUE(Events("MessageBox").empty());

  // A plain copy longer than the resource is refused before anything is touched.
  EXPECT_EQ(ExtractResourceFile(0, MAKEINTRESOURCE(1), "C:\\T", "V.EXE", 100000L, out), 1);
  EXPECT_EQ(scenario::ReadHost(Host("C:\\T\\V.EXE")), "old");
  EXPECT_TRUE(Events("MessageBox").empty());

  // A directory that does not exist: message 6.
  EXPECT_EQ(ExtractResourceFile(1, MAKEINTRESOURCE(5), "C:\\NOWHERE", "V.EXE", 0L, out), 1);
  // The steps share one transcript, so the expected number of boxes grows from here: one, then
  // two, then three.
  ASSERT_EQ(Events("MessageBox").size(), 1u);
  EXPECT_NE(Events("MessageBox")[0]["text"].find("Another version"), std::string::npos);

  // No working memory for the decoder: message 7, the file goes.
  LzhSetAllocHook([](size_t, size_t) -> void* { return nullptr; });
  EXPECT_EQ(ExtractResourceFile(1, MAKEINTRESOURCE(5), "C:\\T", "V.EXE", 0L, out), 1);
  LzhSetAllocHook(nullptr);
  ASSERT_EQ(Events("MessageBox").size(), 2u);
  EXPECT_EQ(Events("MessageBox")[1]["text"], "Out of Disk Space");
  EXPECT_FALSE(fs::exists(Host("C:\\T\\V.EXE")));

  // A directory too long for the path buffer is refused before anything is touched.
  std::string longDir = "C:\\" + std::string(134, 'L');  // 137 characters
  // Filled first, so that the empty string found afterwards must have been written by the refusal.
  // 137 characters, a backslash and the 12 of DAZARUZI.EXE make 150, which leaves no byte for the
  // terminating zero.
  memset(out, '#', sizeof out);
  EXPECT_EQ(ExtractResourceFile(1, MAKEINTRESOURCE(5), longDir.c_str(), "DAZARUZI.EXE", 0L, out), 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(Events("MessageBox").size(), 3u);
  std::string fits = "C:\\" + std::string(133, 'L');  // 136 characters: the path is 149
  // One character less fits. The call still fails, as the directory does not exist, but the path
  // has been put together by then and can be measured.
  EXPECT_EQ(ExtractResourceFile(0, MAKEINTRESOURCE(5), fits.c_str(), "DAZARUZI.EXE", 0L, out), 1);
  EXPECT_EQ(strlen(out), 149u);

  // The directory is used as it stands: a trailing backslash doubles.
  ExtractResourceFile(0, MAKEINTRESOURCE(5), "C:\\T\\", "V.EXE", 0L, out);
  // The separator is added without looking at what precedes it. That is also why a root directory
  // is passed as C:, without a backslash.
  EXPECT_STREQ(out, "C:\\T\\\\V.EXE");
}

// The extraction lets other tasks run 100 times before it closes the file,
// after a failed write as after a good one.
TEST_F(Shell, ExtractionYieldsAHundredTimesBeforeTheClose) {
  // Run once with room and once on a full disk, each time on a machine opened anew, so that the
  // transcript of the first run cannot count in the second.
  for (const char* diskFree : {"", "[DiskFree]\r\nC=60000,1,512\r\n"}) {
    SCOPED_TRACE(*diskFree ? "full disk" : "room enough");
    scenario::Config s;
    s.machineIni = diskFree;
    Open(s);
    _mkdir("C:\\T");
    int beforeClose = 0, afterClose = 0;
    // Each yield looks for the transcript's FileWrite line for V.EXE, which stands for the close,
    // and is counted before or after it. A yield after that line would land in afterClose, which
    // must stay 0.
    win16::SetYieldHook([&] {
      bool closed = false;
      for (const std::string& line : win16::TranscriptLines())
        closed = closed || (line.find("\"FileWrite\"") != std::string::npos && line.find("V.EXE") != std::string::npos);
      ++(closed ? afterClose : beforeClose);
    });
    char out[PATH_BUFFER_SIZE];
    int16_t failed = ExtractResourceFile(1, MAKEINTRESOURCE(5), "C:\\T", "V.EXE", 53742L, out);
    // Done before the results are checked, so that no later yield calls a lambda that refers to
    // locals of this loop.
    win16::ResetUser();  // the platform's own hook again
    EXPECT_EQ(failed, *diskFree ? 1 : 0);
    EXPECT_EQ(beforeClose, 100);
    EXPECT_EQ(afterClose, 0);
  }
}

TEST_F(Shell, PlainExtractionOnAFullDiskDeletesThePartialFile) {
  scenario::Config s;
  s.machineIni = "[DiskFree]\r\nC=20000,1,512\r\n";
  Open(s);
  char out[PATH_BUFFER_SIZE];
  // C: with a backslash and the name added gives C:\RAW.BIN. The write fails part of the way, and
  // three things must follow: a result of 1, one message, and no file left behind.
  EXPECT_EQ(ExtractResourceFile(0, MAKEINTRESOURCE(5), "C:", "RAW.BIN", 53742L, out), 1);
  auto boxes = Events("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], "Out of Disk Space");
  EXPECT_FALSE(fs::exists(Host("C:\\RAW.BIN")));
}

// An image whose compressed viewer is cut short: the decoder runs out of input.
TEST_F(Shell, TruncatedCompressedResourceIsAFailure) {
  win16::ne::ImageInfo info;
  std::string error;
  std::string image = scenario::BuiltImage();
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  ASSERT_TRUE(win16::ne::ReadImage(bytes, &info, &error)) << error;
  // Builds a second installer image with the resources of type 300 from the real one. Just number
  // 5 is shortened, so a failure comes from its missing end and not from a resource that cannot be
  // found.
  win16::ne::ImageLayout layout;
  layout.moduleName = "INSTALL";
  for (const auto& entry : info.resources) {
    if (!entry.type.isInt() || entry.type.id != 300) continue;
    win16::ne::Resource r;
    r.type = entry.type;
    r.name = entry.name;
    r.data.assign(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.length);
    // The entry keeps a valid place and length in the new image; it is the compressed data that
    // breaks off after 20000 bytes.
    if (entry.name.id == 5) r.data.resize(20000);
    layout.resources.push_back(r);
  }
  std::vector<uint8_t> cut;
  ASSERT_TRUE(win16::ne::WriteImage(layout, &cut, &error)) << error;
  std::ofstream(Host("C:\\DOWNLOAD") / "CUT.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  // From here on the machine takes CUT.EXE for the running program, so the extraction reads its
  // resource from the shortened image.
  win16::SetProgramPath("C:\\DOWNLOAD\\CUT.EXE");

  char out[PATH_BUFFER_SIZE];
  EXPECT_EQ(ExtractResourceFile(1, MAKEINTRESOURCE(5), "C:", "V.EXE", 0L, out), 1);
  auto boxes = Events("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  // The decoder's failure is reported with the same message as a full disk, and the part already
  // written is deleted.
  EXPECT_EQ(boxes[0]["text"], "Out of Disk Space");
  EXPECT_FALSE(fs::exists(Host("C:\\V.EXE")));
}

// --- The attached document ---------------------------------------------------------

TEST_F(Shell, DocumentPathNamesAndLimits) {
  // The document's name is the module's path cut at its last dot with .HCV put on. With a
  // three-letter extension the length stays the same, so the row of 149 characters still fits; a
  // one-letter extension grows by two.
  struct Row {
    std::string module;
    std::string document;  // empty: refused
  } rows[] = {
      {"C:\\DOWNLOAD\\INSTALL.EXE", "C:\\DOWNLOAD\\INSTALL.HCV"},
      {"C:\\DOWN.LOAD\\INSTALL", "C:\\DOWN.HCV"},  // the last dot, wherever it is
      {"C:\\DOWNLOAD\\INSTALL", ".HCV"},           // no dot down to the second character
      {"C:\\" + std::string(140, 'D') + "\\I.EXE", "C:\\" + std::string(140, 'D') + "\\I.HCV"},
      {"C:\\" + std::string(142, 'D') + "\\I.E", ""},  // 149 characters; .HCV would make 151
  };
  for (const Row& row : rows) {
    strcpy(szModulePath, row.module.c_str());
    int16_t rc = CopyAttachedDocument();
    EXPECT_STREQ(szDocumentPath, row.document.c_str()) << row.module;
    // The result is checked just for the refused row; in the others it also depends on the copy
    // itself, which is not what this table is about.
    if (row.document.empty()) {
      EXPECT_EQ(rc, 1);
    }
  }
}

}  // namespace

namespace {

// --- The Program Manager conversation ------------------------------------------------

LRESULT TestMainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return MainWndProc(hwnd, msg, wParam, lParam);
}

class Dde : public Shell {
 protected:
  // Left empty on purpose: the mode of the Program Manager has to be in the configuration before
  // the machine opens, so each test opens it through Start.
  void SetUp() override {}
  // The machine comes first, then the Program Manager in the given mode, then a client window to
  // take part in the conversation. State 1 is where a request begins: it becomes 2 when the
  // commands are sent and stays 1 when they are not.
  void Start(const char* mode) {
    scenario::Config config;
    config.mode = mode;
    Open(config);
    std::string error;
    ASSERT_TRUE(win16::progman::StartProgramManager(&error)) << error;
    WNDCLASS wc{};
    wc.lpfnWndProc = TestMainWndProc;
    wc.hInstance = hInst;
    wc.lpszClassName = "HCXDDE";
    ASSERT_TRUE(RegisterClass(&wc));
    hwndMain = CreateWindow("HCXDDE", "client", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, hInst, nullptr);
    ASSERT_NE(hwndMain, 0);
    strcpy(szViewerPath, "C:\\DAZARUZI\\DAZARUZI.EXE");
    strcpy(szDocumentPath, "C:\\DOWNLOAD\\INSTALL.HCV");
    InstallState = 1;
  }
  // The message loop until the run is reported, as WinMain would run it.
  void Pump() {
    MSG msg;
    // Stops as soon as the run is reported. The limit of 50 messages keeps a conversation that
    // goes round without a report from holding the test.
    for (int i = 0; i < 50 && !fRunReported && GetMessage(&msg, 0, 0, 0); i++) DispatchMessage(&msg);
  }
  int Count(const char* message) {
    int n = 0;
    for (auto& e : Events("Dde")) n += e["message"] == message;
    return n;
  }
};

TEST_F(Dde, AnsweredRequestPostsTheCommandsAndTheAcknowledgementEndsTheRun) {
  Start("answer");
  RequestProgmanIcon();
  EXPECT_NE(hwndProgman, 0);
  EXPECT_EQ(fDdeStarted, 1);
  EXPECT_EQ(InstallState, 2);
  // The atom is needed for the opening message alone; 0 here means that it was deleted again and
  // does not stay behind in the global table.
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
  // The block has to stay allocated while the server may still read it, so the handle is kept
  // until the acknowledgement comes.
  ASSERT_NE(hDdeCommands, 0);
  EXPECT_EQ(GlobalSize(hDdeCommands), 90u);
  // Set before the pump because the acknowledgement finishes the run, and finishing starts the
  // viewer only with a copied document of more than zero bytes.
  fDocumentCopied = 1;
  cbDocumentCopied = 1;
  Pump();
  EXPECT_EQ(fRunReported, 1);
  EXPECT_EQ(hDdeCommands, 0);  // freed on the acknowledgement
  EXPECT_EQ(fProgmanRefused, 0);
  EXPECT_EQ(Events("WinExec").size(), 1u);
  EXPECT_EQ(Count("WM_DDE_EXECUTE"), 1);
}

TEST_F(Dde, NoServerLeavesTheInstallUnannounced) {
  Start("absent");
  RequestProgmanIcon();
  EXPECT_EQ(hwndProgman, 0);
  EXPECT_EQ(fDdeStarted, 0);
  EXPECT_EQ(InstallState, 1);
  // The atom must be deleted on this path as well, where no server has answered.
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
}

TEST_F(Dde, CommandsThatCannotBePreparedAreNotSent) {
  struct Row {
    const char* name;
    const char* viewer;
    bool failAllocation;
  } rows[] = {
      {"a quote in the path", "C:\\A\"B\\DAZARUZI.EXE", false},
      {"a control character in the path", "C:\\A\tB\\DAZARUZI.EXE", false},
      {"no memory for the block", "C:\\DAZARUZI\\DAZARUZI.EXE", true},
  };
  for (const Row& row : rows) {
    Start("answer");
    strcpy(szViewerPath, row.viewer);
    // 90 bytes is the size of the command block for this path, so that one allocation fails and
    // others still succeed.
    if (row.failAllocation) win16::SetAllocationFailureHook([](uint32_t size) { return size == 90; });
    RequestProgmanIcon();
    win16::SetAllocationFailureHook(nullptr);
    // The server did answer, so the failure lies in preparing the commands. The run must then look
    // as if nothing had been sent: not started, state unchanged, no block held.
    EXPECT_NE(hwndProgman, 0) << row.name;
    EXPECT_EQ(fDdeStarted, 0) << row.name;
    EXPECT_EQ(InstallState, 1) << row.name;
    EXPECT_EQ(hDdeCommands, 0) << row.name;
    // Emptying the queue gives a wrongly posted execute the chance to reach the server and its
    // transcript, so the count of 0 below means something.
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(Count("WM_DDE_EXECUTE"), 0) << row.name;
    // Called by hand to free the message table and close the machine before Start opens the next
    // one.
    TearDown();
  }
}

TEST_F(Dde, RefusedCommandsAreReportedAsNoIcon) {
  Start("refuse");
  RequestProgmanIcon();
  ASSERT_EQ(fDdeStarted, 1);
  Pump();
  // A refusal is an acknowledgement too: it ends the wait and frees the block, and differs in the
  // flag and in the text of the report.
  EXPECT_EQ(fProgmanRefused, 1);
  EXPECT_EQ(hDdeCommands, 0);
  auto boxes = Events("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0]["text"].find("could not be placed"), std::string::npos);
}

// An execute whose handle names no memory is refused.
TEST_F(Dde, AnExecuteWithoutCommandMemoryIsRefused) {
  Start("answer");
  RequestProgmanIcon();
  ASSERT_EQ(fDdeStarted, 1);
  // Posted in the client's name, with a handle in the high word that was not obtained from an
  // allocation. The server has to answer with a refusal instead of reading from it.
  PostMessage(hwndProgman, WM_DDE_EXECUTE, hwndMain, MAKELPARAM(0, 0x7777));
  MSG msg;
  for (int i = 0; i < 20 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); i++) {
    // Dispatching the first acknowledgement would finish the run before the second execute is
    // answered, so both are dropped here and their statuses are read from the transcript.
    if (msg.message == WM_DDE_ACK) continue;  // neither acknowledgement ends the test's run
    DispatchMessage(&msg);
  }
  auto acks = Events("Dde");
  std::vector<std::string> statuses;
  for (auto& e : acks)
    if (e["message"] == "WM_DDE_ACK" && e.count("status")) statuses.push_back(e["status"]);
  // The installer's own execute first, then the one without memory.
  EXPECT_EQ(statuses, (std::vector<std::string>{"32768", "0"}));
}

TEST_F(Dde, AcknowledgementsFromOthersAreIgnored) {
  Start("answer");
  RequestProgmanIcon();
  ASSERT_EQ(fDdeStarted, 1);
  HGLOBAL hBlock = hDdeCommands;
  // The status and the block are those of a genuine answer and just the sender is wrong, so it is
  // the check of the sender that must keep the block from being freed and the run from being
  // reported.
  OnDdeAck(0x7777, MAKELPARAM(0x8000, hBlock));  // not the server
  EXPECT_EQ(hDdeCommands, hBlock);
  EXPECT_EQ(fRunReported, 0);
}

}  // namespace

namespace {

// WM_CLOSE while the acknowledgement is awaited, and the acknowledgement
// arriving while that report is on screen: one report, the block freed once.
TEST_F(Dde, AcknowledgementDuringTheCloseReportEndsNothingTwice) {
  Start("silent");
  RequestProgmanIcon();
  ASSERT_EQ(fDdeStarted, 1);
  // Queued before the close is sent, so it is waiting when the report box of WM_CLOSE starts to
  // run its own message loop, and is handled in the middle of that report.
  PostMessage(hwndMain, WM_DDE_ACK, hwndProgman, MAKELPARAM(0x8000, hDdeCommands));
  EXPECT_EQ(SendMessage(hwndMain, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(hDdeCommands, 0);
  auto boxes = Events("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0]["text"].find("has been placed"), std::string::npos);
  EXPECT_TRUE(IsWindow(hwndMain));  // WM_CLOSE does not destroy the window
  // Lets whatever is still queued run, so that a second end of the conversation would show in the
  // count that follows.
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  int toServer = 0;
  for (auto& e : Events("Dde"))
    toServer += e["message"] == "WM_DDE_TERMINATE" && e["to"] == std::to_string(hwndProgman);
  // Both the close and the acknowledgement end the conversation, yet the server may be told so
  // just once.
  EXPECT_EQ(toServer, 1);
}

}  // namespace
