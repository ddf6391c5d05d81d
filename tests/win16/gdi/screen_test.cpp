// The screen drawn for USER: a maximised grey main window with its caption and
// a warning message box, written as screenshots on USER's screen events.
#include <gtest/gtest.h>

#include <filesystem>

#include "win16/windows.h"
#include "win16host/dialogsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/text.h"
#include "win16host/usersim.h"

namespace {

constexpr COLORREF kGrey = RGB(127, 127, 127);
constexpr COLORREF kCaption = RGB(0, 0, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// SetUp makes this brush and TearDown deletes it, unless ProgramMain has deleted it first and put
// 0 here. It is a global because the program entry points have no parameter for test data.
HBRUSH background = 0;
UINT boxStyle = MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL;
HDC paintedDc = 0;
bool endLikeTheInstaller = false;  // delete the class brush and leave the window to USER
// In screen coordinates, filled by ShowMainWindow during a run. Hooks find the caption by counting
// rows upwards from its top, so it must not be read before the window has been shown.
RECT clientOnScreen{};

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The programs' maximised main window, its client area noted in clientOnScreen.
HWND ShowMainWindow(HINSTANCE hInstance) {
  // The class takes the brush from the global here, so the fixture must have created it before the
  // program starts.
  WNDCLASS wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = hInstance;
  wc.hbrBackground = background;
  wc.lpszClassName = "SCREENTEST";
  RegisterClass(&wc);
  HWND hwnd = CreateWindow("SCREENTEST", "Halcyra Setup", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, 0, 0, hInstance, nullptr);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  // Asked for only after ShowWindow, so that the rectangle is that of the maximised window.
  win16::WindowInfo info;
  win16::GetWindowInfo(hwnd, &info);
  clientOnScreen = info.client;
  return hwnd;
}

// Runs as the simulated program: shows the main window, puts a message box over it and returns the
// box's answer, which RunWinMain passes back to the test. The script has to supply that answer.
// Whether the window outlives the function depends on endLikeTheInstaller.
int16_t ProgramMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int16_t) {
  HWND hwnd = ShowMainWindow(hInstance);
  UpdateWindow(hwnd);
  paintedDc = GetDC(hwnd);
  ReleaseDC(hwnd, paintedDc);
  int16_t answer =
      MessageBox(hwnd, "The Halcyra Viewer was installed in C:\\DAZARUZI. Double-click its icon to start it.",
                 "Halcyra", boxStyle);
  if (endLikeTheInstaller) {
    DeleteObject(background);
    // Without this TearDown would delete the same brush a second time.
    background = 0;
  } else {
    DestroyWindow(hwnd);
  }
  return answer;
}

// Gives each test a fresh USER state with a screen attached, fixed fonts and a new grey class
// brush. The settings are global to the process, so TearDown has to put back the ones a test may
// have changed.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name makes the folder its own. It is emptied before the test and not
    // afterwards, so the pictures can still be looked at once the run is over.
    dir = std::filesystem::path(HC_BINARY_DIR) / "screen_test_shots" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    win16::ResetUser();
    win16::AttachScreen();
    win16::SetFontMode(win16::FontMode::Fixed);
    background = CreateSolidBrush(kGrey);
  }
  void TearDown() override {
    win16::SetScreenshotDir("", nullptr);
    win16::ResetFontMode();
    if (background) DeleteObject(background);
    // A flag left set would make the next test's ProgramMain delete its brush and keep its window.
    endLikeTheInstaller = false;
  }
  std::filesystem::path dir;
};

TEST_F(ScreenTest, WindowContextsCoverTheClientArea) {
  // Window 0 stands for the whole screen, hence 640 by 480.
  HDC whole = GetDC(0);
  int w = 0, h = 0;
  ASSERT_TRUE(win16::GetDCSize(whole, &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // Right and bottom are exclusive, so the rectangle covers pixels 0 and 1 each way, and (1, 1) is
  // the last one filled.
  RECT rc{0, 0, 2, 2};
  FillRect(whole, &rc, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(win16::ScreenPixel(1, 1), kBlack);
  ReleaseDC(0, whole);
  EXPECT_FALSE(win16::IsDC(whole));
}

TEST_F(ScreenTest, MessageBoxAndRunEndAreWrittenInOrder) {
  win16::SetFontMode(win16::FontMode::Real);  // screenshots are for people
  std::string error;
  ASSERT_TRUE(win16::SetScreenshotDir(dir, &error)) << error;
  // The script presses OK in the box; the answer travels through ProgramMain's return value to
  // RunWinMain, which is why IDOK is expected below.
  ASSERT_TRUE(win16::SetScript("ok", nullptr));
  EXPECT_EQ(win16::RunWinMain(ProgramMain), IDOK);
  const auto& shots = win16::Screenshots();
  // One picture for the box and one for the end of the run. The number in the name counts the
  // pictures and the rest tells the event.
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].filename(), "0001-messagebox.png");
  EXPECT_EQ(shots[1].filename(), "0002-end.png");
  for (const auto& f : shots) EXPECT_GT(std::filesystem::file_size(f), 100u);
  EXPECT_TRUE(clientOnScreen.right > clientOnScreen.left);
}

// The caption shows whether a window is active: while the box is up the main
// window waits in the inactive colours (black text on InactiveTitle, white),
// and it is active again once the box has gone.
TEST_F(ScreenTest, RenderShowsCaptionGreyClientAndTheBox) {
  endLikeTheInstaller = true;  // the window is still there at the run's end
  // Render while the box is up: the scripted answer comes after the screen event.
  struct Seen {
    COLORREF caption, client, boxCaption, captionAtEnd;
    int white, blackInCaption;
  } seen{};
  // Twelve rows above the client area falls inside the caption bar. It is a lambda because
  // clientOnScreen is only filled in once the program runs.
  auto captionRow = [] { return clientOnScreen.top - 12; };
  // The hook only records pixels and the checks follow after the run. It renders first, so that
  // the pixels read belong to the event being reported.
  win16::SetScreenHook([&](win16::ScreenEvent event, HWND) {
    win16::RenderScreen();
    // By now the box has closed, and the main window still exists because ProgramMain did not
    // destroy it.
    if (event == win16::ScreenEvent::RunEnd) {
      seen.captionAtEnd = win16::ScreenPixel(20, captionRow());
      return;
    }
    if (event != win16::ScreenEvent::MessageBox) return;
    seen.caption = win16::ScreenPixel(20, captionRow());
    seen.blackInCaption = 0;
    // Counts black pixels in 18 rows of the caption, from 19 to 2 rows above the client area. A
    // bar without a title in black text would stay at or near 0, short of the 50 asked for below.
    for (int y = clientOnScreen.top - 19; y < clientOnScreen.top - 1; ++y)
      for (int x = 40; x < 600; ++x) seen.blackInCaption += win16::ScreenPixel(x, y) == kBlack;
    // Near the bottom left corner, well away from the centred box.
    seen.client = win16::ScreenPixel(20, 470);
    // The box is centred on the screen: its middle row is white body or text.
    seen.white = 0;
    // Covers 80 rows by 400 columns around the centre, 32000 pixels in all.
    for (int y = 200; y < 280; ++y)
      for (int x = 120; x < 520; ++x) seen.white += win16::ScreenPixel(x, y) == kWhite;
    // Find the box's caption: the dark blue run nearest above the centre.
    for (int y = 240; y > 30; --y)
      if (win16::ScreenPixel(320, y) == kCaption) {
        // If no row in column 320 matches, boxCaption keeps its initial 0, which is black, and the
        // check after the run fails.
        seen.boxCaption = kCaption;
        break;
      }
  });
  ASSERT_TRUE(win16::SetScript("ok", nullptr));
  win16::RunWinMain(ProgramMain);
  EXPECT_EQ(seen.caption, kWhite) << "the main window's caption bar, inactive under the box";
  EXPECT_GT(seen.blackInCaption, 50) << "its title in the inactive text colour";
  EXPECT_EQ(seen.client, kGrey) << "the client area in the class brush";
  EXPECT_EQ(seen.boxCaption, kCaption) << "the box's own caption";
  // More than half of the 32000 pixels, 16000, must be white; the rest leaves room for text and
  // anything else in the box.
  EXPECT_GT(seen.white, 400 * 80 / 2) << "the box's white body in the middle of the screen";
  EXPECT_EQ(seen.captionAtEnd, kCaption) << "active again once the box has closed";
}

// Builds one control for a dialog template. Child and visible are added to each style, so callers
// pass only what is particular to the control. An id of -1, used for the labels, is stored as
// 65535.
win16::DialogItemTemplate Item(int16_t x, int16_t y, int16_t cx, int16_t cy, int16_t id, DWORD style, const char* cls,
                               const char* text) {
  win16::DialogItemTemplate i;
  i.x = x, i.y = y, i.cx = cx, i.cy = cy, i.id = uint16_t(id);
  i.style = style | WS_CHILD | WS_VISIBLE;
  i.className = cls;
  i.text.text = text;
  return i;
}

// Fills in the directory at the start and closes on either button, handing the button's id to
// EndDialog as the dialog's result. Escape reaches it as IDCANCEL, which is 2, the same number as
// the Install button here.
BOOL DirDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemText(hDlg, 5, "C:\\DAZARUZI");
    return TRUE;
  }
  if (msg == WM_COMMAND && (wParam == 2 || wParam == 3)) {
    EndDialog(hDlg, int16_t(wParam));
    return TRUE;
  }
  return FALSE;
}

TEST_F(ScreenTest, DialogWithStaticEditAndButtons) {
  win16::SetFontMode(win16::FontMode::Real);
  win16::RegisterDialogClasses();
  win16::DialogTemplate t;
  t.style = 0x80C00000 | DS_MODALFRAME;
  t.x = 10, t.y = 10, t.cx = 240, t.cy = 97;
  t.caption = "Installation Directory";
  t.hasFont = true;
  t.pointSize = 8;
  t.faceName = "Helv";
  t.items = {
      Item(10, 10, 220, 9, -1, 0, "STATIC", "Install the viewer in the directory below."),
      Item(10, 42, 40, 12, -1, 0, "STATIC", "Directory:"),
      Item(60, 40, 170, 12, 5, WS_TABSTOP | ES_AUTOHSCROLL, "EDIT", ""),
      Item(10, 80, 105, 14, 2, WS_TABSTOP | BS_DEFPUSHBUTTON, "BUTTON", "Install"),
      Item(125, 80, 105, 14, 3, WS_TABSTOP, "BUTTON", "Do Not Install"),
  };
  // The dialog is run from these packed bytes and not from t, so the test covers the building of
  // the template and its reading too.
  std::vector<uint8_t> bytes = win16::BuildDialogTemplate(t);
  std::string error;
  ASSERT_TRUE(win16::SetScreenshotDir(dir, &error)) << error;
  ASSERT_TRUE(win16::SetScript("key escape", nullptr));
  // Both are filled by the hook while the dialog is open, since its controls can no longer be
  // asked for their place after it has ended.
  RECT edit{}, install{};
  win16::SetScreenHook([&](win16::ScreenEvent event, HWND hDlg) {
    if (event != win16::ScreenEvent::Dialog) return;
    win16::RenderScreen();
    win16::WindowInfo info;
    if (win16::GetWindowInfo(GetDlgItem(hDlg, 5), &info)) edit = info.rect;
    if (win16::GetWindowInfo(GetDlgItem(hDlg, 2), &info)) install = info.rect;
    std::string e;
    // An extra picture for looking at; no check depends on it.
    win16::WriteScreenPng(dir / "dialog.png", &e);
  });
  // Runs on the current task without RunWinMain or an owner window. The scripted Escape makes the
  // result 2.
  EXPECT_EQ(win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, 0, DirDlgProc), 2);
  // The rectangle stays all zero if the hook never ran or did not find the control; stopping here
  // avoids testing pixels in the wrong place.
  ASSERT_GT(edit.right, edit.left);
  EXPECT_EQ(win16::ScreenPixel(edit.left, edit.top + 2), kBlack) << "the edit control's frame";
  EXPECT_EQ(win16::ScreenPixel(install.left, install.top + 3), kBlack) << "the button's outline";
  // A default button has two black lines, in columns 0 and 1, so its light edge starts at column
  // 2.
  EXPECT_EQ(win16::ScreenPixel(install.left + 1, install.top + 1), kBlack) << "default button: second line";
  EXPECT_EQ(win16::ScreenPixel(install.left + 2, install.top + 5), RGB(255, 255, 255)) << "light edge";
  EXPECT_EQ(win16::ScreenPixel(install.left + 20, install.bottom - 5), RGB(192, 192, 192)) << "face";
}

// A DS_MODALFRAME dialog over the main window: the dialog frame (black, two
// lines of the caption colour, black) around its caption, the main window
// inactive beneath it, and the dialog inactive in its turn under a box.
std::vector<uint8_t> gDialogBytes;
// What the hook saw, gathered over two events: the dialog event stores the rectangles and active
// colours, and the later message box event uses those rectangles to sample the same places again.
struct FrameSeen {
  RECT dialog{}, client{};
  COLORREF mainCaption = 0, dialogCaption = 0, frame[4]{}, underBox[2]{};
} gFrame;

// Opens the box before calling EndDialog, so the dialog is still on the screen beneath it when the
// box's screen event comes. For other messages it returns TRUE only for WM_INITDIALOG.
BOOL BoxingDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && wParam == 2) {
    MessageBox(0, "The directory name must begin with the drive letter.", "Halcyra", MB_OK | MB_TASKMODAL);
    EndDialog(hDlg, 2);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

// Like ProgramMain, but with a dialog owned by the main window in place of the box. It reads
// gDialogBytes, which the test must fill before the run, and returns the dialog's result.
int16_t DialogProgramMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int16_t) {
  HWND hwnd = ShowMainWindow(hInstance);
  int16_t result = win16::DialogBoxFromTemplate(hInstance, gDialogBytes, hwnd, BoxingDlgProc);
  DestroyWindow(hwnd);
  return result;
}

TEST_F(ScreenTest, ModalFrameDialogOverAnInactiveMainWindow) {
  win16::RegisterDialogClasses();
  win16::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.x = 10, t.y = 10, t.cx = 240, t.cy = 97;
  t.caption = "Installation Directory";
  t.items = {Item(10, 80, 105, 14, 2, WS_TABSTOP | BS_DEFPUSHBUTTON, "BUTTON", "Install")};
  gDialogBytes = win16::BuildDialogTemplate(t);
  // Clears what an earlier run in the same process may have left in the global.
  gFrame = FrameSeen{};
  win16::SetScreenHook([&](win16::ScreenEvent event, HWND hDlg) {
    if (event == win16::ScreenEvent::Dialog) {
      win16::RenderScreen();
      win16::WindowInfo info;
      // A failed ASSERT returns from the hook only, and the run goes on; the checks after it then
      // see the cleared values.
      ASSERT_TRUE(win16::GetWindowInfo(hDlg, &info));
      gFrame.dialog = info.rect;
      gFrame.client = info.client;
      const int mid = (info.rect.top + info.rect.bottom) / 2;
      // Reads the four leftmost columns at half height, away from the corners and the caption.
      for (int i = 0; i < 4; ++i) gFrame.frame[i] = win16::ScreenPixel(info.rect.left + i, mid);
      gFrame.mainCaption = win16::ScreenPixel(20, clientOnScreen.top - 12);
      gFrame.dialogCaption = win16::ScreenPixel(info.rect.left + 30, info.client.top - 12);
    } else if (event == win16::ScreenEvent::MessageBox) {
      win16::RenderScreen();
      const int mid = (gFrame.dialog.top + gFrame.dialog.bottom) / 2;
      // Column 1 is one of the two frame lines that have the caption colour while the dialog is
      // active, so it must change with the caption.
      gFrame.underBox[0] = win16::ScreenPixel(gFrame.dialog.left + 1, mid);
      gFrame.underBox[1] = win16::ScreenPixel(gFrame.dialog.left + 30, gFrame.client.top - 12);
    }
  });
  // Enter presses the default button, id 2, which opens the box; the second step then answers that
  // box.
  ASSERT_TRUE(win16::SetScript("key enter; ok", nullptr));
  EXPECT_EQ(win16::RunWinMain(DialogProgramMain), 2);
  // One black line, two coloured ones and another black one make 4 pixels.
  EXPECT_EQ(gFrame.client.left - gFrame.dialog.left, 4) << "the dialog frame, not a one-pixel border";
  // 4 rows of frame and 20 of caption put the client area 24 rows below the top.
  EXPECT_EQ(gFrame.client.top - gFrame.dialog.top, 4 + 20) << "the frame above the caption";
  const COLORREF frame[4] = {kBlack, kCaption, kCaption, kBlack};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gFrame.frame[i], frame[i]) << "frame column " << i;
  EXPECT_EQ(gFrame.dialogCaption, kCaption) << "the dialog is active";
  EXPECT_EQ(gFrame.mainCaption, kWhite) << "and the main window beneath it is not";
  EXPECT_EQ(gFrame.underBox[0], kWhite) << "the dialog's frame while a box is over it";
  EXPECT_EQ(gFrame.underBox[1], kWhite) << "the dialog's caption while a box is over it";
}

// ProgramMain deletes the class brush while the window is still up, and the screen is rendered
// afresh at the run's end. The client area must come out grey even though the brush handle is gone
// by then.
TEST_F(ScreenTest, ClientKeepsItsColourAfterTheBrushIsDeleted) {
  endLikeTheInstaller = true;
  COLORREF atEnd = 0;
  win16::SetScreenHook([&](win16::ScreenEvent event, HWND) {
    if (event != win16::ScreenEvent::RunEnd) return;
    win16::RenderScreen();
    atEnd = win16::ScreenPixel(320, 300);
  });
  ASSERT_TRUE(win16::SetScript("ok", nullptr));
  win16::RunWinMain(ProgramMain);
  EXPECT_EQ(atEnd, kGrey);
}

TEST_F(ScreenTest, ScreenshotFolderMustBeCreatable) {
  std::string error;
  // Folders cannot be made under /proc, so this fails whoever runs the test.
  EXPECT_FALSE(win16::SetScreenshotDir("/proc/no-such/shots", &error));
  EXPECT_NE(error.find("shots"), std::string::npos);
}

// A menu item's text as drawn, and the character underlined in it.
TEST(Mnemonic, MarksAreTakenOutAndTheFirstOneUnderlined) {
  // The mnemonic is an index into the text as shown, not as written, and -1 means none. In "&&x&y"
  // the doubled mark becomes one "&", giving "&xy", and the y stands at index 2. A single mark at
  // the very end has nothing to underline and stays in the text.
  struct {
    const char* text;
    const char* shown;
    int mnemonic;
  } const cases[] = {
      {"&Close", "Close", 0},
      {"Mo&ve\tAlt+F7", "Move\tAlt+F7", 2},
      {"Fish && Chips", "Fish & Chips", -1},
      {"&&x&y", "&xy", 2},
      {"&a&b", "ab", 0},
      {"Save&", "Save&", -1},
      {"", "", -1},
  };
  for (const auto& c : cases) {
    const win16::text::MnemonicText m = win16::text::SplitMnemonic(c.text);
    EXPECT_EQ(m.shown, c.shown) << c.text;
    EXPECT_EQ(m.mnemonic, c.mnemonic) << c.text;
  }
}

}  // namespace
