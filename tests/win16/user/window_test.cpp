// Classes, windows and the default window procedure.
#include <cstring>

#include "user_fixture.h"

namespace usertest {
namespace {

// The instance is that of whichever task is current when inst() is called, so it is looked up each
// time and not kept across a ResetUser.
class WindowTest : public UserTest {
 protected:
  HINSTANCE inst() { return win16::TaskInstance(win16::CurrentTask()); }
};

int16_t Width(const RECT& r) { return int16_t(r.right - r.left); }
int16_t Height(const RECT& r) { return int16_t(r.bottom - r.top); }

// Placement of new top-level windows on the 640x480 screen.
TEST_F(WindowTest, CreationGeometry) {
  ASSERT_TRUE(RegisterTestClass("GEO", inst()));
  struct Row {
    const char* what;
    DWORD style;
    int16_t x, y, cx, cy;
    // Left, top, right, bottom on the screen. With an explicit size they are position plus size
    // (10 + 100 = 110, 20 + 50 = 70). A maximised window ignores the size it was given and sticks
    // out by its frame, so 4 pixels turn 0 to 640 into -4 to 644. The default size is 640 * 3 / 4
    // = 480 by 480 * 3 / 4 = 360.
    RECT expect;
    // clang-format off
  } rows[] = {
      {"maximised overlapped: the frame lies off the screen", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_CLIPCHILDREN,
       0, 0, CW_USEDEFAULT, CW_USEDEFAULT, {-4, -4, 644, 484}},
      {"maximised pop-up with a border", WS_POPUP | WS_BORDER | WS_MAXIMIZE, 0, 0, 10, 10, {-1, -1, 641, 481}},
      {"maximised without a frame fills the screen", WS_POPUP | WS_MAXIMIZE, 0, 0, 10, 10, {0, 0, 640, 480}},
      {"default size is three quarters of the screen", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT,
       {0, 0, 480, 360}},
      {"explicit position and size", WS_OVERLAPPEDWINDOW, 10, 20, 100, 50, {10, 20, 110, 70}},
      {"pop-up with default size gets none", WS_POPUP, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, {0, 0, 0, 0}},
  };
  // clang-format on
  for (const Row& r : rows) {
    HWND hwnd = CreateWindow("GEO", "", r.style, r.x, r.y, r.cx, r.cy, 0, 0, inst(), nullptr);
    ASSERT_TRUE(hwnd) << r.what;
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, r.expect.left) << r.what;
    EXPECT_EQ(rc.top, r.expect.top) << r.what;
    EXPECT_EQ(rc.right, r.expect.right) << r.what;
    EXPECT_EQ(rc.bottom, r.expect.bottom) << r.what;
    DestroyWindow(hwnd);
  }
}

// WS_MAXIMIZE is given at creation and the first show asks for SW_SHOWNORMAL; the maximised state
// has to win, and only the later SW_RESTORE undoes it.
TEST_F(WindowTest, MaximisedWindowStaysMaximisedWhenFirstShownNormally) {
  ASSERT_TRUE(RegisterTestClass("MAIN", inst()));
  HWND hwnd = CreateWindow("MAIN", "Main", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                           inst(), nullptr);
  ASSERT_TRUE(hwnd);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // ShowWindow returns whether the window was visible before the call, hence FALSE for a first
  // show that works.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
  RECT rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.left, -4);
  EXPECT_EQ(Width(rc), 648);
  EXPECT_EQ(Height(rc), 488);
  // The client area starts at the screen's edge, under the caption.
  GetClientRect(hwnd, &rc);
  EXPECT_EQ(Width(rc), 640);
  EXPECT_EQ(Height(rc), 480 - 20);
  // GetClientRect starts at 0,0 wherever the window is, so the place on the screen is read from
  // WindowInfo: -4 + 4 of frame = 0 across, and -4 + 4 + 20 of caption = 20 down.
  win16::WindowInfo info;
  ASSERT_TRUE(win16::GetWindowInfo(hwnd, &info));
  EXPECT_EQ(info.client.left, 0);
  EXPECT_EQ(info.client.top, 20);
  // A later restore goes back to the default size.
  ShowWindow(hwnd, SW_RESTORE);
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(Width(rc), 480);
  EXPECT_FALSE(IsZoomed(hwnd));
}

// The messages a window receives from creation, first show and destruction.
TEST_F(WindowTest, LifecycleMessageSequence) {
  ASSERT_TRUE(RegisterTestClass("SEQ", inst()));
  HWND hwnd =
      CreateWindow("SEQ", "Seq", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, inst(), nullptr);
  ASSERT_TRUE(hwnd);
  // The child is never passed to ShowWindow itself, so the WM_SHOWWINDOW, WM_SIZE and WM_MOVE
  // expected of it below follow from WS_VISIBLE.
  HWND child = CreateWindow("SEQ", "", WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, hwnd, HMENU(7), inst(), nullptr);
  ASSERT_TRUE(child);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  DestroyWindow(hwnd);
  const std::vector<UINT> parent = {
      WM_NCCREATE,   WM_CREATE,                                                 // CreateWindow
      WM_SHOWWINDOW, WM_SIZE,     WM_MOVE,      WM_ACTIVATEAPP, WM_NCACTIVATE,  // ShowWindow
      WM_ACTIVATE,   WM_SETFOCUS,                                               // activation gives it the focus
      WM_KILLFOCUS,  WM_DESTROY,  WM_NCDESTROY,                                 // DestroyWindow
  };
  EXPECT_EQ(MessagesOf(hwnd), parent);
  // A child is told of its destruction after its parent and before the parent's last message.
  const std::vector<UINT> kid = {WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_SIZE, WM_MOVE, WM_DESTROY, WM_NCDESTROY};
  EXPECT_EQ(MessagesOf(child), kid);
  // MessagesOf splits the log by window and so loses the order between windows; positions in gLog
  // bring it back. Each message looked for occurs once per window, as the lists above check.
  size_t parentDestroy = 0, childDestroy = 0, parentLast = 0;
  for (size_t i = 0; i < gLog.size(); ++i) {
    if (gLog[i].hwnd == hwnd && gLog[i].msg == WM_DESTROY) parentDestroy = i;
    if (gLog[i].hwnd == child && gLog[i].msg == WM_DESTROY) childDestroy = i;
    if (gLog[i].hwnd == hwnd && gLog[i].msg == WM_NCDESTROY) parentLast = i;
  }
  EXPECT_LT(parentDestroy, childDestroy);
  EXPECT_LT(childDestroy, parentLast);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(WindowTest, CreationRefusedByTheProcedure) {
  ASSERT_TRUE(RegisterTestClass("NO", inst()));
  for (UINT refuse : {UINT(WM_NCCREATE), UINT(WM_CREATE)}) {
    gHandler = [refuse](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // The two refusals differ: WM_NCCREATE stops the creation with 0, WM_CREATE with -1. Other
      // messages go on to DefWindowProc by way of nullopt.
      if (msg == refuse) return refuse == WM_CREATE ? -1 : 0;
      return std::nullopt;
    };
    EXPECT_EQ(CreateWindow("NO", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, inst(), nullptr), 0) << refuse;
    // Besides the zero handle, the half-made window must have left the list of top-level windows.
    EXPECT_TRUE(win16::TopLevelWindows().empty()) << refuse;
  }
}

TEST_F(WindowTest, CreateWindowFailures) {
  ASSERT_TRUE(RegisterTestClass("OK", inst()));
  EXPECT_EQ(CreateWindow("NOSUCH", "", 0, 0, 0, 1, 1, 0, 0, inst(), nullptr), 0);
  EXPECT_EQ(CreateWindow("OK", "", WS_CHILD, 0, 0, 1, 1, 0, 0, inst(), nullptr), 0);       // child without parent
  EXPECT_EQ(CreateWindow("OK", "", WS_CHILD, 0, 0, 1, 1, 0x7777, 0, inst(), nullptr), 0);  // bad parent
}

// t1 and t2 are two instances of module APP and t3 is one of OTHER, so a class registered through
// i1 can be tried from its own module and from another.
TEST_F(WindowTest, ClassesBelongToTheModule) {
  win16::TaskStart a;
  a.module = "APP";
  win16::TaskStart other;
  other.module = "OTHER";
  HTASK t1 = win16::StartServiceTask(a);
  HTASK t2 = win16::StartServiceTask(a);
  HTASK t3 = win16::StartServiceTask(other);
  HINSTANCE i1 = win16::TaskInstance(t1), i2 = win16::TaskInstance(t2), i3 = win16::TaskInstance(t3);
  EXPECT_NE(i1, i2);
  EXPECT_TRUE(RegisterTestClass("SHARED", i1));
  // The lower-case spelling also checks that class names are compared without regard to case.
  EXPECT_FALSE(RegisterTestClass("shared", i2)) << "the module registered it already";
  EXPECT_TRUE(RegisterTestClass("SHARED", i3)) << "another module has its own namespace";
  HWND w2;
  {
    // The new window belongs to the current task, so t2 is made current for just this call.
    win16::TaskScope scope(t2);
    w2 = CreateWindow("Shared", "", WS_OVERLAPPED, 0, 0, 1, 1, 0, 0, i2, nullptr);
  }
  ASSERT_TRUE(w2) << "a second instance uses the first one's class";
  EXPECT_EQ(GetWindowTask(w2), t2);
  EXPECT_EQ(GetWindowWord(w2, GWW_HINSTANCE), i2);
  char name[16];
  // The result counts the characters without the NUL, and the name comes back as registered, not
  // as CreateWindow spelled it.
  EXPECT_EQ(GetClassName(w2, name, sizeof name), 6);
  EXPECT_STREQ(name, "SHARED");
  EXPECT_FALSE(UnregisterClass("SHARED", i1)) << "a window of the class exists";

  // The class lives while any instance of the module does.
  win16::EndTask(t1);
  WNDCLASS wc;
  // t1 registered the class, yet its end leaves it in place because t2 still runs.
  EXPECT_TRUE(GetClassInfo(i2, "SHARED", &wc));
  win16::EndTask(t2);
  EXPECT_FALSE(IsWindow(w2));
  HTASK t4 = win16::StartServiceTask(a);
  // With t2 gone APP had no instance left, so the class went too and a new instance starts without
  // it.
  EXPECT_FALSE(GetClassInfo(win16::TaskInstance(t4), "SHARED", &wc));
  EXPECT_TRUE(GetClassInfo(i3, "SHARED", &wc));
}

TEST_F(WindowTest, SystemClassesServeEveryInstance) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "TESTCTL";
  ASSERT_TRUE(win16::RegisterSystemClass(&wc));
  EXPECT_FALSE(win16::RegisterSystemClass(&wc));
  HWND hwnd = CreateWindow("testctl", "x", WS_POPUP, 0, 0, 5, 5, 0, 0, inst(), nullptr);
  EXPECT_TRUE(hwnd);
  // System classes survive a reset; application classes do not.
  ASSERT_TRUE(RegisterTestClass("APPCLS", inst()));
  // TESTCTL also outlives the test, whose TearDown makes this same call, so another test in the
  // process needs a different name for its own system class.
  win16::ResetUser();
  WNDCLASS out;
  EXPECT_TRUE(GetClassInfo(0, "TESTCTL", &out));
  EXPECT_FALSE(GetClassInfo(win16::TaskInstance(win16::CurrentTask()), "APPCLS", &out));
}

// gHandler stays empty here, so each message RecordingProc logs goes on to DefWindowProc, whose
// answers are the ones tested.
TEST_F(WindowTest, DefaultProcedure) {
  ASSERT_TRUE(RegisterTestClass("DEF", inst()));
  HWND hwnd = CreateWindow("DEF", "Caption", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, inst(), nullptr);
  ASSERT_TRUE(hwnd);
  EXPECT_EQ(SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0), 1);

  // Text: truncated to the buffer with its NUL, nothing written past it.
  char buf[8];
  // The dots make a stray write visible: with a limit of 5, four characters and the NUL fill
  // buf[0] to buf[4], and buf[5] keeps its dot.
  memset(buf, '.', sizeof buf);
  EXPECT_EQ(GetWindowText(hwnd, buf, 5), 4);
  EXPECT_STREQ(buf, "Capt");
  EXPECT_EQ(buf[5], '.');
  SetWindowText(hwnd, "New");
  EXPECT_EQ(GetWindowTextLength(hwnd), 3);
  EXPECT_EQ(GetWindowText(hwnd, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "New");

  // The system menu's Close arrives as WM_CLOSE, which destroys the window.
  SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Only keeps the order of the log, not that of its filter, so this does check that WM_CLOSE came
  // before WM_DESTROY.
  EXPECT_EQ(Only(MessagesOf(hwnd), {WM_CLOSE, WM_DESTROY}), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, ChildrenFollowTheirParent) {
  ASSERT_TRUE(RegisterTestClass("P", inst()));
  HWND parent = CreateWindow("P", "", WS_POPUP | WS_BORDER, 100, 100, 200, 100, 0, 0, inst(), nullptr);
  HWND child = CreateWindow("P", "", WS_CHILD, 10, 5, 20, 10, parent, HMENU(42), inst(), nullptr);
  ASSERT_TRUE(child);
  // For a child window the menu argument carries its id.
  EXPECT_EQ(GetWindowWord(child, GWW_ID), 42);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, child));
  RECT rc;
  GetWindowRect(child, &rc);
  EXPECT_EQ(rc.left, 100 + 1 + 10);  // the parent's border, then client coordinates
  EXPECT_EQ(rc.top, 100 + 1 + 5);
  // Moving the parent (keeping its size) moves the child on screen.
  SetWindowPos(parent, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(parent, &rc);
  EXPECT_EQ(Width(rc), 200);
  GetWindowRect(child, &rc);
  // The parent is now at 0,0, which gives 0 + 1 + 10; SWP_NOSIZE made the call ignore its zero
  // width and height.
  EXPECT_EQ(rc.left, 11);
  EXPECT_EQ(Width(rc), 20);
  // Invisible until both it and its parent are shown.
  ShowWindow(child, SW_SHOW);
  // The child has been shown by now, but IsWindowVisible also depends on its parent.
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(parent, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
  win16::WindowInfo info;
  ASSERT_TRUE(win16::GetWindowInfo(parent, &info));
  EXPECT_EQ(info.children, std::vector<HWND>{child});
}

TEST_F(WindowTest, WindowWordsAddressTheExtraBytes) {
  // Six extra bytes give offsets 0 to 5: a word at 0 and a long at 2 fill them exactly.
  ASSERT_TRUE(RegisterTestClass("XB", inst(), 0, 6));
  HWND hwnd = CreateWindow("XB", "", WS_POPUP, 0, 0, 1, 1, 0, 0, inst(), nullptr);
  EXPECT_EQ(SetWindowWord(hwnd, 0, 0x1234), 0);
  EXPECT_EQ(SetWindowLong(hwnd, 2, 0x0A0B0C0D), 0);
  EXPECT_EQ(GetWindowWord(hwnd, 0), 0x1234);
  // The long lies low word first, so offset 2 holds 0x0C0D and offset 4 holds 0x0A0B.
  EXPECT_EQ(GetWindowWord(hwnd, 2), 0x0C0D);
  EXPECT_EQ(GetWindowLong(hwnd, 2), 0x0A0B0C0D);
  // A word at 5 would need bytes 5 and 6, and a long at 4 bytes 4 to 7. The bytes in range are not
  // zero, so a zero result means a refusal and not an old value.
  EXPECT_EQ(GetWindowWord(hwnd, 5), 0) << "past the extra bytes";
  EXPECT_EQ(SetWindowLong(hwnd, 4, 1), 0) << "past the extra bytes";
  // WS_POPUP is the top bit of the style, so both sides are compared as unsigned; the mask drops
  // other bits the window may carry.
  EXPECT_EQ(DWORD(GetWindowLong(hwnd, GWL_STYLE)) & DWORD(WS_POPUP), DWORD(WS_POPUP));
}

TEST_F(WindowTest, FocusAndActivation) {
  ASSERT_TRUE(RegisterTestClass("F", inst()));
  HWND a = CreateWindow("F", "a", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, 0, 0, inst(), nullptr);
  HWND b = CreateWindow("F", "b", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, 0, 0, inst(), nullptr);
  // b was created visible last, so it took the activation from a and leads the list of top-level
  // windows.
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(win16::TopLevelWindows().front(), b);
  HWND edit = CreateWindow("F", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, a, HMENU(1), inst(), nullptr);
  gLog.clear();
  EXPECT_EQ(SetFocus(edit), b);
  EXPECT_EQ(GetActiveWindow(), a) << "focusing a child activates its top-level window";
  EXPECT_EQ(GetFocus(), edit);
  // The window that loses out hears of the activation first and of the focus second.
  EXPECT_EQ(Only(MessagesOf(b), {WM_ACTIVATE, WM_KILLFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
  // Disabling the focus window takes the focus away.
  EnableWindow(edit, FALSE);
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_TRUE(EnableWindow(edit, TRUE)) << "reports that it was disabled";
  // Destroying the active window activates another of the task.
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), b);
}

// Two live arrays must get different numbers, and asking again for one must give the same number.
// Zero and null stand for each other.
TEST_F(WindowTest, PointerParamsRoundTrip) {
  char a[4] = {}, b[4] = {};
  LPARAM pa = win16::PointerParam(a), pb = win16::PointerParam(b);
  EXPECT_NE(pa, pb);
  EXPECT_EQ(win16::PointerParam(a), pa);
  EXPECT_EQ(win16::ParamPointer(pa), a);
  EXPECT_EQ(win16::ParamPointer(pb), b);
  EXPECT_EQ(win16::PointerParam(nullptr), 0);
  EXPECT_EQ(win16::ParamPointer(0), nullptr);
  EXPECT_EQ(win16::ParamPointer(12345), nullptr) << "an ordinary number is no pointer";
}

}  // namespace
}  // namespace usertest
