// A person's mouse and keys through USER's input queue: hit testing, the
// capture of push buttons, the edit control's caret and selection, the keys of
// the dialog manager, message boxes and the system menu.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "dialog_fixture.h"
#include "win16host/inputsim.h"

namespace {

using win16::InputEvent;

// The person: events handed to the machine one at a time whenever it waits.
// A step may look at the machine first (on its own stack, while it waits) and
// give the events to take next.
class Person {
 public:
  using Step = std::function<std::vector<InputEvent>()>;
  // The installed handler keeps a pointer to this object, so a Person must stay in place while the
  // machine can wait. Tests build one as a local, queue its steps, and then start the dialog, box
  // or message loop that consumes them.
  Person() {
    win16::SetLiveInput([this](const char* waiting, InputEvent* out) {
      lastWaiting = waiting;
      // A new step runs only when the events of the last one have all been taken, so it sees the
      // machine after they were handed over. A step that gives no events, as Check does, falls
      // through to the next step within the same wait.
      while (pending_.empty() && !steps_.empty()) {
        // The step is taken off the queue before it runs, so it may itself add steps to this
        // Person; they go behind those already queued.
        Step s = std::move(steps_.front());
        steps_.pop_front();
        for (const InputEvent& e : s()) pending_.push_back(e);
      }
      if (pending_.empty()) return false;  // nothing left to do: the run is stopped
      *out = pending_.front();
      pending_.pop_front();
      return true;
    });
  }
  // Removes the handler before the queues it uses are destroyed; otherwise the next wait would
  // call into a dead object.
  ~Person() { win16::SetLiveInput(nullptr); }

  // Returns the Person itself so that steps can be chained in the order they are to happen.
  Person& Then(Step s) { return steps_.push_back(std::move(s)), *this; }
  // Wraps a look at the machine as a step without events. The function runs later, during a wait,
  // so whatever it captures by reference must outlive the run.
  Person& Check(std::function<void()> f) {
    return Then([f] {
      f();
      return std::vector<InputEvent>{};
    });
  }
  // Coordinates are screen pixels. The time stays at the event's default; tests of double clicks
  // set it themselves through Timed or by hand.
  static InputEvent At(InputEvent::Kind k, int x, int y, bool shift = false) {
    InputEvent e;
    e.kind = k, e.x = int16_t(x), e.y = int16_t(y), e.shift = shift;
    return e;
  }
  Person& Pointer(InputEvent::Kind k, int x, int y) {
    return Then([=] { return std::vector<InputEvent>{At(k, x, y)}; });
  }
  Person& Click(int x, int y) { return Pointer(InputEvent::Down, x, y).Pointer(InputEvent::Up, x, y); }
  // The press and the release come from one step, so no Check can run between them. Shift and Alt
  // are flags on both events, not key events of their own.
  Person& Key(uint8_t vk, bool shift = false, bool alt = false) {
    InputEvent e;
    e.kind = InputEvent::KeyDown, e.vk = vk, e.shift = shift, e.alt = alt;
    InputEvent up = e;
    up.kind = InputEvent::KeyUp;
    return Then([=] { return std::vector<InputEvent>{e, up}; });
  }
  // Sends one Char event per character, with no KeyDown or KeyUp around it, so this tests text
  // entry and not the translation of keys.
  Person& Type(const std::string& text) {
    return Then([=] {
      std::vector<InputEvent> out;
      for (char c : text) {
        InputEvent e;
        e.kind = InputEvent::Char, e.ch = uint8_t(c);
        out.push_back(e);
      }
      return out;
    });
  }

  // What the machine said it was waiting for at its latest request, such as "dialog" or
  // "messagebox". Tests read it to learn which loop asked for input.
  std::string lastWaiting;

 private:
  std::deque<Step> steps_;
  std::deque<InputEvent> pending_;
};

struct Seen {
  std::vector<int> commands;
  std::vector<WPARAM> sysCommands;
} g_seen;

// The dialog now running, set at WM_INITDIALOG. Steps are written before the dialog exists, so
// they look it up here when they run.
HWND g_dlg = 0;

BOOL RecordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    g_dlg = hDlg;
    // The tests count on these 11 characters: positions 0 to 5 are HELLO, 5 to 6 the blank and 6
    // to 11 WORLD.
    SetDlgItemText(hDlg, 5, "HELLO WORLD");
    return TRUE;
  }
  if (msg == WM_COMMAND && (wParam == 2 || wParam == 3)) {
    g_seen.commands.push_back(int(wParam));
    // Because the dialog stays open, one run can record several commands, and a test can still
    // read the controls after a command has arrived.
    return TRUE;  // the dialog stays; the test ends it
  }
  return FALSE;
}

// The rectangle is in screen coordinates, the same ones the Person's events use, so points in it
// can be clicked directly.
RECT RectOf(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return r;
}

POINT Centre(HWND hwnd) {
  RECT r = RectOf(hwnd);
  return POINT{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
}

// Adds an attached screen and fresh recordings to the dialog fixture. A test queues its steps on a
// Person and calls RunDialog, which blocks until those steps have been consumed.
class Input : public hctest::DialogTest {
 protected:
  void SetUp() override {
    hctest::DialogTest::SetUp();
    win16::AttachScreen();
    g_seen = Seen();
    g_dlg = 0;
  }
  // Runs the directory dialog; the person's steps end with the dialog ended.
  void RunDialog(Person& p) {
    // These two steps go behind the ones the test queued. EndDialog runs inside a wait and
    // supplies no event, so the pointer move after it gives that wait something to return with;
    // without it the handler would report that nothing is left and the run would be stopped.
    p.Check([] { EndDialog(g_dlg, 0); }).Pointer(InputEvent::Move, -1, -1);
    std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
    win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, RecordingProc, "TEST");
  }
  // Looks the control up in the dialog of the moment, so it is of use only inside a step, while
  // the dialog is up.
  HWND Item(int16_t id) const { return GetDlgItem(g_dlg, id); }
};

TEST_F(Input, HitTestingFindsTheWindowAndItsPart) {
  static HWND child;
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "HITWIN";
  wc.hInstance = win16::TaskInstance(win16::CurrentTask());
  RegisterClass(&wc);
  // The fixture's owner covers 0..640 by 0..480. Left visible, it would take the point (50, 20)
  // that should fall on the desktop.
  ShowWindow(owner_, SW_HIDE);
  HWND w =
      CreateWindow("HITWIN", "Hit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 200, 0, 0, wc.hInstance, nullptr);
  // The client area starts inside the 4-pixel frame and the 20-pixel caption: (104, 74).
  child = CreateWindow("HITWIN", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, w, 0, wc.hInstance, nullptr);
  // With the client origin at (104, 74), this child covers 204..254 by 84..104, so the point (210,
  // 90) would hit it if it were visible.
  HWND hidden = CreateWindow("HITWIN", "", WS_CHILD, 100, 10, 50, 20, w, 0, wc.hInstance, nullptr);
  // This one covers 304..354 by 84..104; the point (310, 90) lies in it and is expected to go to
  // the parent.
  HWND disabled =
      CreateWindow("HITWIN", "", WS_CHILD | WS_VISIBLE | WS_DISABLED, 200, 10, 50, 20, w, 0, wc.hInstance, nullptr);
  ASSERT_TRUE(child && hidden && disabled);
  struct Case {
    int x, y;
    HWND hwnd;
    int16_t code;
  } cases[] = {
      {105, 60, w, HTSYSMENU},  // the box at the caption's left
      {200, 60, w, HTCAPTION},
      {390, 60, w, HTMAXBUTTON},  // the rightmost box
      {370, 60, w, HTMINBUTTON},
      {200, 150, w, HTCLIENT},
      {120, 90, child, HTCLIENT},  // the child, in its parent's
                                   // client area
      {210, 90, w, HTCLIENT},      // a hidden child is not there
      {310, 90, w, HTCLIENT},      // nor does a disabled one take the point
      {101, 150, w, HTLEFT},       // the sizing frame
      {398, 150, w, HTRIGHT},
      {101, 51, w, HTTOPLEFT},
      {398, 248, w, HTBOTTOMRIGHT},
      {200, 248, w, HTBOTTOM},
      {50, 20, 0, HTNOWHERE},  // the desktop
  };
  for (const Case& c : cases) {
    win16::HitInfo hit = win16::HitTestPoint(int16_t(c.x), int16_t(c.y));
    EXPECT_EQ(hit.hwnd, c.hwnd) << c.x << "," << c.y;
    EXPECT_EQ(hit.code, c.code) << c.x << "," << c.y;
  }
  POINT pt{120, 90};
  // The child has no frame, so its client origin is its own corner: 104 + 10 across and 74 + 10
  // down, which turns (120, 90) into (6, 6).
  ScreenToClient(child, &pt);
  EXPECT_EQ(pt.x, 120 - 114);
  EXPECT_EQ(pt.y, 90 - 84);
}

TEST_F(Input, AButtonClicksOnlyWhenReleasedOverItself) {
  // Offsets from the button's centre; the button is about 157 by 18 pixels.
  struct Case {
    const char* what;
    // An offset of 40 down is past the button's half height of 9 and below the dialog's client
    // area. An offset of 160 across lands on Do Not Install, which starts 115 dialog units, about
    // 172 pixels, to the right of Install.
    std::vector<std::pair<InputEvent::Kind, POINT>> moves;  // relative to Install's centre
    std::vector<int> commands;
  } cases[] = {
      {"press and release on it", {{InputEvent::Down, {0, 0}}, {InputEvent::Up, {0, 0}}}, {2}},
      {"released outside", {{InputEvent::Down, {0, 0}}, {InputEvent::Up, {0, 40}}}, {}},
      {"released over the other button",
       {{InputEvent::Down, {0, 0}}, {InputEvent::Move, {160, 0}}, {InputEvent::Up, {160, 0}}},
       {}},
      {"dragged out and back",
       {{InputEvent::Down, {0, 0}}, {InputEvent::Move, {0, 40}}, {InputEvent::Move, {5, 0}}, {InputEvent::Up, {5, 0}}},
       {2}},
      {"pressed elsewhere, released on it", {{InputEvent::Down, {0, 40}}, {InputEvent::Up, {0, 0}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_seen = Seen();
    Person p;
    // The centre is worked out inside the step because the button exists only once the dialog
    // runs. All the events of a case are handed over from this one step, in order.
    p.Then([&] {
      POINT o = Centre(Item(2));
      std::vector<InputEvent> out;
      for (auto& [kind, d] : c.moves) out.push_back(Person::At(kind, o.x + d.x, o.y + d.y));
      return out;
    });
    RunDialog(p);
    EXPECT_EQ(g_seen.commands, c.commands);
  }
}

TEST_F(Input, APressedButtonShowsPushedWhileThePointerIsOverIt) {
  Person p;
  std::vector<bool> pushed;
  // Records the state when called as a step, so the vector lists one entry per look: first with
  // the pointer on the button, then 40 pixels below it.
  auto look = [&] { pushed.push_back(win16::IsButtonPushed(Item(3))); };
  POINT o{};
  p.Then([&] {
     // The centre is kept outside the step because the later moves and the release are measured
     // from the same point.
     o = Centre(Item(3));
     return std::vector<InputEvent>{Person::At(InputEvent::Down, o.x, o.y)};
   })
      .Check(look)
      .Then([&] { return std::vector<InputEvent>{Person::At(InputEvent::Move, o.x, o.y + 40)}; })
      .Check(look)
      .Then([&] {
        // The pointer is already outside the button here, yet the capture must still be the
        // button's; that is how it gets the release that follows. The next check finds the capture
        // given up.
        EXPECT_EQ(GetCapture(), Item(3));
        EXPECT_EQ(GetFocus(), Item(3));  // the press moved the focus
        return std::vector<InputEvent>{Person::At(InputEvent::Up, o.x, o.y + 40)};
      })
      .Check([&] { EXPECT_EQ(GetCapture(), 0); });
  RunDialog(p);
  EXPECT_EQ(pushed, (std::vector<bool>{true, false}));
  // The release came outside the button, so the press must not have sent its command.
  EXPECT_TRUE(g_seen.commands.empty());
}

TEST_F(Input, TheEditControlPutsTheCaretWhereClickedAndDragSelects) {
  // The fixed font of the template: 6 pixels a character; the text starts 3
  // pixels into the control.
  struct Case {
    const char* what;
    // Positions count the boundaries between characters: 0 is before H and 11 after the last D.
    // Position 40 is past the text, yet still inside the 255-pixel control.
    int from, to;  // characters pressed at and released at (a press alone: from == to)
    bool shift;
    uint16_t selStart, selEnd;
  } cases[] = {
      {"a click between characters", 3, 3, false, 3, 3},
      {"a click past the end", 40, 40, false, 11, 11},
      {"a drag rightwards", 2, 7, false, 2, 7},
      {"a drag leftwards", 7, 2, false, 2, 7},
      {"Shift and a click extend the selection", 4, 4, true, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Person p;
    win16::EditState st{};
    p.Then([&] {
      HWND edit = Item(5);
      RECT r = RectOf(edit);
      int y = (r.top + r.bottom) / 2;
      // Starts each case from a bare caret at 0, in place of the whole text selected when the
      // dialog opened. The Shift case extends from this 0, which gives 0 to 4.
      SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0));
      // Each point lies one pixel beside a character boundary, to test that the nearest one is
      // taken. For the drag from 2 to 7 the press is at 16 pixels, just right of the boundary at
      // 15, and the release at 44, just left of the one at 45.
      int x0 = r.left + 3 + 6 * c.from + 1, x1 = r.left + 3 + 6 * c.to - 1;
      return std::vector<InputEvent>{Person::At(InputEvent::Down, x0, y, c.shift),
                                     Person::At(InputEvent::Move, x1, y, c.shift),
                                     Person::At(InputEvent::Up, x1, y, c.shift)};
    });
    p.Check([&] {
      EXPECT_EQ(GetFocus(), Item(5));
      win16::GetEditState(Item(5), &st);
    });
    RunDialog(p);
    EXPECT_EQ(st.selStart, c.selStart);
    EXPECT_EQ(st.selEnd, c.selEnd);
  }
}

TEST_F(Input, EditKeysMoveTheCaretSelectAndDelete) {
  struct Key {
    uint8_t vk;
    bool shift;
  };
  struct Case {
    const char* what;
    // The caret is set with nothing selected, so it is also the fixed end for the Shift keys. From
    // 5, Shift with Left, Left and Right moves the other end to 4, 3 and 4, leaving 4 to 5
    // selected.
    uint16_t caret;  // the caret before the keys, on "HELLO WORLD"
    std::vector<Key> keys;
    const char* text;
    uint16_t selStart, selEnd;
  } cases[] = {
      {"Left and Right", 5, {{VK_LEFT, false}, {VK_LEFT, false}, {VK_RIGHT, false}}, "HELLO WORLD", 4, 4},
      {"Home and End", 5, {{VK_HOME, false}}, "HELLO WORLD", 0, 0},
      {"End", 5, {{VK_END, false}}, "HELLO WORLD", 11, 11},
      {"Shift+Right selects", 2, {{VK_RIGHT, true}, {VK_RIGHT, true}}, "HELLO WORLD", 2, 4},
      {"Shift+Left selects leftwards", 5, {{VK_LEFT, true}, {VK_LEFT, true}}, "HELLO WORLD", 3, 5},
      {"and Shift+Right gives it back", 5, {{VK_LEFT, true}, {VK_LEFT, true}, {VK_RIGHT, true}}, "HELLO WORLD", 4, 5},
      {"Shift+Home", 5, {{VK_HOME, true}}, "HELLO WORLD", 0, 5},
      {"Left collapses a selection to its start", 5, {{VK_END, true}, {VK_LEFT, false}}, "HELLO WORLD", 5, 5},
      {"Delete at the caret", 5, {{VK_DELETE, false}}, "HELLOWORLD", 5, 5},
      {"Delete at the end does nothing", 11, {{VK_DELETE, false}}, "HELLO WORLD", 11, 11},
      {"Delete takes the selection", 0, {{VK_RIGHT, true}, {VK_RIGHT, true}, {VK_DELETE, false}}, "LLO WORLD", 0, 0},
      {"Backspace", 5, {{VK_BACK, false}}, "HELL WORLD", 4, 4},
      {"Backspace at the start does nothing", 0, {{VK_BACK, false}}, "HELLO WORLD", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Person p;
    win16::EditState st{};
    std::string text;
    // Passing the same position as start and end clears the selection the dialog opened with;
    // otherwise the first Delete or Backspace would take the whole text.
    p.Check([&] { SendMessage(Item(5), EM_SETSEL, 0, MAKELONG(c.caret, c.caret)); });
    for (const Key& k : c.keys) p.Key(k.vk, k.shift);
    // The results are read in a step because the edit control is gone by the time RunDialog
    // returns.
    p.Check([&] {
      win16::GetEditState(Item(5), &st);
      text = hctest::ItemText(g_dlg, 5);
    });
    RunDialog(p);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(st.selStart, c.selStart);
    EXPECT_EQ(st.selEnd, c.selEnd);
  }
}

TEST_F(Input, KeysReachTheFocusAndTheDialogManager) {
  struct Case {
    const char* what;
    // Queues the case's keys on the Person before the dialog starts. The focus begins on the edit
    // control, so two Tabs reach Do Not Install, and one Shift+Tab gets there the other way round.
    std::function<void(Person&)> act;
    std::vector<int> commands;
    const char* text;
  } cases[] = {
      {"typing replaces the selected text", [](Person& p) { p.Type("D:\\X"); }, {}, "D:\\X"},
      {"Enter: the default button", [](Person& p) { p.Key(VK_RETURN); }, {2}, "HELLO WORLD"},
      {"Escape: command 2", [](Person& p) { p.Key(VK_ESCAPE); }, {2}, "HELLO WORLD"},
      {"Tab twice and the space bar", [](Person& p) { p.Key(VK_TAB).Key(VK_TAB).Key(VK_SPACE); }, {3}, "HELLO WORLD"},
      {"Tab twice and Enter", [](Person& p) { p.Key(VK_TAB).Key(VK_TAB).Key(VK_RETURN); }, {3}, "HELLO WORLD"},
      {"Shift+Tab goes back round to Do Not Install",
       [](Person& p) { p.Key(VK_TAB, true).Key(VK_RETURN); },
       {3},
       "HELLO WORLD"},
      {"Alt+F4 without a system menu does nothing", [](Person& p) { p.Key(VK_F4, false, true); }, {}, "HELLO WORLD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_seen = Seen();
    Person p;
    std::string text;
    c.act(p);
    // Queued before RunDialog adds its closing steps, so the text is read while the dialog is
    // still up.
    p.Check([&] { text = hctest::ItemText(g_dlg, 5); });
    RunDialog(p);
    EXPECT_EQ(g_seen.commands, c.commands);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(p.lastWaiting, "dialog");
  }
}

TEST_F(Input, TheScriptedClickPressesAtTheButtonsPlace) {
  // A window over the button takes the scripted click: it goes through the
  // same path as the person's.
  static HWND cover;
  // The dialog procedure is a plain function pointer and its lambda can capture nothing, so the
  // case is passed to it through statics.
  static bool covered;
  auto proc = [](HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
    if (msg == WM_INITDIALOG && covered) {
      RECT r;
      GetWindowRect(GetDlgItem(hDlg, 3), &r);
      // The popup takes exactly the button's place on the screen. It has no owner, so it outlives
      // the dialog and the test destroys it.
      cover = CreateWindow("TESTOWNER", "", WS_POPUP | WS_VISIBLE, r.left, r.top, int16_t(r.right - r.left),
                           int16_t(r.bottom - r.top), 0, 0, win16::TaskInstance(win16::CurrentTask()), nullptr);
    }
    BOOL r = RecordingProc(hDlg, msg, wParam, lParam);
    // RecordingProc leaves the dialog open; the procedure ends it on command 2, which the script's
    // closing Escape sends in both cases.
    if (msg == WM_COMMAND && wParam == 2) EndDialog(hDlg, 2);
    return r;
  };
  for (bool c : {false, true}) {
    SCOPED_TRACE(c ? "covered" : "uncovered");
    covered = c;
    g_seen = Seen();
    Script("click Do Not Install; key escape");
    std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
    win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, proc);
    // Uncovered, the click gives command 3 and Escape then gives 2. Covered, the click reaches the
    // popup and the 2 from Escape is all that arrives.
    EXPECT_EQ(g_seen.commands, (c ? std::vector<int>{2} : std::vector<int>{3, 2}));
    if (c) DestroyWindow(cover);
  }
}

// The scripted user's keys and text take the person's path: the focus, the
// dialog manager, the edit control's keys with Shift.
TEST_F(Input, ScriptedKeysAndTextTakeThePersonsPath) {
  static std::string text;
  auto proc = [](HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
    BOOL r = RecordingProc(hDlg, msg, wParam, lParam);
    if (msg == WM_COMMAND && (wParam == 2 || wParam == 3)) {
      // The text must be read before the dialog ends, since the edit control goes with it.
      text = hctest::ItemText(hDlg, 5);
      EndDialog(hDlg, int16_t(wParam));
    }
    return r;
  };
  // The last script runs so: AB replaces the selected text, Left puts the caret between A and B,
  // Shift+Home selects the A, Delete leaves B, and C typed at the start gives CB. Escape then ends
  // the dialog with command 2.
  struct Case {
    const char* script;
    std::vector<int> commands;
    const char* text;
  } cases[] = {
      {"key shift+tab; key enter", {3}, "HELLO WORLD"},
      {"key tab; key tab; key space", {3}, "HELLO WORLD"},
      {"type \"AB\"; key left; key shift+home; key delete; type C; key escape", {2}, "CB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    g_seen = Seen();
    text.clear();
    Script(c.script);
    std::vector<uint8_t> bytes = win16::BuildDialogTemplate(hctest::NameBoxTemplate());
    win16::DialogBoxFromTemplate(win16::TaskInstance(win16::CurrentTask()), bytes, owner_, proc);
    EXPECT_EQ(g_seen.commands, c.commands);
    EXPECT_EQ(text, c.text);
  }
}

// The main window under a task-modal box gets nothing; the box's buttons act
// on release over themselves, and its keys answer it.
TEST_F(Input, ABoxTakesItsButtonsAndKeysAndTheWindowUnderItNothing) {
  // Static, because the window procedure below is a lambda without captures.
  static std::vector<UINT> ownerMessages;
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Records presses in the client area and on the caption as well as keys, so a click on either
    // part of the covered window would show up.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_NCLBUTTONDOWN || msg == WM_KEYDOWN)
      ownerMessages.push_back(msg);
    return DefWindowProc(hwnd, msg, wParam, lParam);
  };
  wc.lpszClassName = "BOXOWNER";
  wc.hInstance = win16::TaskInstance(win16::CurrentTask());
  RegisterClass(&wc);
  HWND main =
      CreateWindow("BOXOWNER", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0, 0, wc.hInstance, nullptr);
  struct Case {
    const char* what;
    UINT style;
    std::function<void(Person&, const win16::MessageBoxLayout&)> act;
    int16_t answer;
  } cases[] = {
      {"a click on No", MB_YESNO,
       [](Person& p, const win16::MessageBoxLayout& l) {
         // The buttons are listed from left to right as an id and its screen rectangle, so index 1
         // of a Yes/No box is No.
         const RECT& r = l.buttons[1].second;
         p.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
       },
       IDNO},
      {"pressed on Yes, released on No, then Enter", MB_YESNO,
       [](Person& p, const win16::MessageBoxLayout& l) {
         const RECT &yes = l.buttons[0].second, &no = l.buttons[1].second;
         // The press on Yes is released over No, so neither may answer the box. Enter then presses
         // Yes, which shows that the box was still open and waiting.
         p.Pointer(InputEvent::Down, yes.left + 5, yes.top + 5).Pointer(InputEvent::Up, no.left + 5, no.top + 5);
         p.Key(VK_RETURN);
       },
       IDYES},
      {"Escape", MB_OKCANCEL, [](Person& p, const win16::MessageBoxLayout&) { p.Key(VK_ESCAPE); }, IDCANCEL},
      {"Alt+F4 on a box with only OK", MB_OK,
       [](Person& p, const win16::MessageBoxLayout&) { p.Key(VK_F4, false, true); }, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ownerMessages.clear();
    Person p;
    p.Click(10, 400).Click(300, 10);  // the main window's client area and caption, outside the box
    // The layout can be had only while the box is up, so the case's own steps are added from
    // inside this step. They join the queue behind it and run in the waits that follow.
    p.Check([&] {
      win16::MessageBoxLayout layout;
      ASSERT_TRUE(win16::LayOutMessageBox(win16::OpenMessageBoxes().back(), &layout));
      c.act(p, layout);
    });
    // The box blocks here until it is answered, taking the steps queued above during its waits.
    EXPECT_EQ(MessageBox(main, "Question", "Test", c.style | MB_TASKMODAL), c.answer);
    EXPECT_EQ(p.lastWaiting, "messagebox");
    EXPECT_TRUE(ownerMessages.empty());
  }
}

// A person may take their time: the program waits past the scripted user's
// idle limit, and nobody presses the default button meanwhile.
TEST_F(Input, ALivePersonHasNoIdleLimit) {
  Person p;
  // Each move is one event for a waiting dialog and lies off the screen, where it touches nothing.
  // Three times the limit leaves no doubt that the limit was passed.
  for (int i = 0; i < 3 * win16::kIdleStepLimit; i++) p.Pointer(InputEvent::Move, -1, -1);
  RunDialog(p);
  // If the default button had been pressed for the user, a 2 would be recorded here.
  EXPECT_TRUE(g_seen.commands.empty());
}

// The scripted user's click on a box presses at the button's place too.
TEST_F(Input, AScriptedClickOnABoxPressesItsButton) {
  struct Case {
    const char* script;
    int16_t answer;
  } cases[] = {
      {"click No", IDNO},
      {"click yes", IDYES},
      {"click Cancel; click No", IDNO},  // a button the box does not have is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    EXPECT_EQ(MessageBox(owner_, "Question", "Test", MB_YESNO), c.answer);
    // Both halves of the click must have been used up; a release left in the queue would reach the
    // next window.
    EXPECT_EQ(win16::PendingInput(), 0u);
  }
}

}  // namespace

namespace {

std::vector<WPARAM> g_sysCommands;

// Keeps the commands from taking effect, so that SC_CLOSE does not destroy the window the later
// cases still need.
LRESULT MenuOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSCOMMAND) {
    g_sysCommands.push_back(wParam);
    return 0;  // recorded, not carried out
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Replaces the visible owner by a maximised window that records its system commands. The cases run
// in a plain message loop, with no dialog or box waiting.
class SystemMenu : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    g_sysCommands.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = MenuOwnerProc;
    wc.lpszClassName = "MENUOWNER";
    wc.hInstance = win16::TaskInstance(win16::CurrentTask());
    RegisterClass(&wc);
    ShowWindow(owner_, SW_HIDE);
    main_ = CreateWindow("MENUOWNER", "Main", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE, 0, 0, 640, 480, 0, 0,
                         wc.hInstance, nullptr);
  }
  // The program's own loop, until the person's steps are done.
  void RunLoop(Person& p) {
    // Quits from inside a wait. The check gives no event, so the move after it lets GetMessage
    // return and then find the quit message.
    p.Check([] { PostQuitMessage(0); }).Pointer(InputEvent::Move, -1, -1);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // Lists the open menu as text: a separator is "-" and a greyed item has " (grey)" after it. The
  // list is empty when no menu is open.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    win16::OpenMenuInfo m;
    if (!win16::GetOpenMenu(&m)) return out;
    for (auto& item : m.items)
      out.push_back((item.flags & MF_SEPARATOR) ? "-" : item.text + ((item.flags & MF_GRAYED) ? " (grey)" : ""));
    return out;
  }

 public:
  // Public because the cases call it through a SystemMenu pointer, and a derived test class may
  // reach protected members only through its own type. Call it from a step, once the menu is open.
  POINT ItemCentre(UINT id) {
    win16::OpenMenuInfo m;
    win16::GetOpenMenu(&m);
    for (auto& item : m.items)
      if (item.id == id && !(item.flags & MF_SEPARATOR))
        return POINT{int16_t((item.rect.left + item.rect.right) / 2), int16_t((item.rect.top + item.rect.bottom) / 2)};
    // An item that is not in the menu gives a point off the screen, so clicking it chooses
    // nothing.
    return POINT{-1, -1};
  }

 protected:
  HWND main_ = 0;
};

// The box at the caption's left: 0..18 by 0..18 for a maximised window.
constexpr int kBoxX = 8, kBoxY = 8;

TEST_F(SystemMenu, ShowsTheItemsAsTheWindowsMenuHoldsThem) {
  struct Case {
    const char* what;
    std::function<void(HMENU)> change;
    std::vector<std::string> items;
  } cases[] = {
      {"a maximised window's menu",
       [](HMENU) {},
       {"&Restore", "&Move (grey)", "&Size (grey)", "Mi&nimize", "Ma&ximize (grey)", "-", "&Close", "-",
        "S&witch To..."}},
      {"items removed, greyed and renamed by the program",
       [](HMENU m) {
         DeleteMenu(m, SC_TASKLIST, MF_BYCOMMAND);
         // Positions count from 0 and include separators: Restore is 0, Close 6 and this separator
         // 7.
         DeleteMenu(m, 7, MF_BYPOSITION);  // the separator above it
         EnableMenuItem(m, SC_CLOSE, MF_GRAYED);
         ModifyMenu(m, SC_RESTORE, MF_BYCOMMAND | MF_STRING, SC_RESTORE, "&Back");
       },
       {"&Back", "&Move (grey)", "&Size (grey)", "Mi&nimize", "Ma&ximize (grey)", "-", "&Close (grey)"}},
      // The standard commands follow the window's state when the menu opens.
      {"a standard command the program enabled",
       [](HMENU m) { EnableMenuItem(m, SC_MOVE, MF_ENABLED); },
       {"&Restore", "&Move (grey)", "&Size (grey)", "Mi&nimize", "Ma&ximize (grey)", "-", "&Close", "-",
        "S&witch To..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // TRUE puts the standard menu back, so changes made by one case do not reach the next. The
    // call with FALSE then gives the window's own menu for the case to change.
    GetSystemMenu(main_, TRUE);
    c.change(GetSystemMenu(main_, FALSE));
    std::vector<std::string> shown;
    Person p;
    // The menu is read while open and again after Escape, when the list must be empty.
    p.Click(kBoxX, kBoxY).Check([&] { shown = Shown(); }).Key(VK_ESCAPE).Check([&] { EXPECT_TRUE(Shown().empty()); });
    RunLoop(p);
    EXPECT_EQ(shown, c.items);
  }
}

TEST_F(SystemMenu, MouseAndKeysChooseItsCommands) {
  struct Case {
    const char* what;
    std::function<void(Person&, SystemMenu*)> act;
    std::vector<WPARAM> commands;
  } cases[] = {
      {"a click on Close",
       [](Person& p, SystemMenu* t) {
         p.Click(kBoxX, kBoxY).Then([t] {
           // The item's place is asked for in a later step, because the menu opens only when the
           // click before it has been handled.
           POINT c = t->ItemCentre(SC_CLOSE);
           return std::vector<InputEvent>{Person::At(InputEvent::Down, c.x, c.y), Person::At(InputEvent::Up, c.x, c.y)};
         });
       },
       {SC_CLOSE}},
      {"a greyed item does nothing",
       [](Person& p, SystemMenu* t) {
         p.Click(kBoxX, kBoxY).Then([t] {
           POINT c = t->ItemCentre(SC_MOVE);
           return std::vector<InputEvent>{Person::At(InputEvent::Down, c.x, c.y), Person::At(InputEvent::Up, c.x, c.y)};
         });
       },
       {}},
      {"a click elsewhere closes the menu",
       [](Person& p, SystemMenu*) {
         // Passing null asks just whether a menu is open, without reading its items.
         p.Click(kBoxX, kBoxY).Click(400, 300).Check([] { EXPECT_FALSE(win16::GetOpenMenu(nullptr)); });
       },
       {}},
      {"a double click on the box",
       [](Person& p, SystemMenu*) {
         InputEvent e = Person::At(InputEvent::Down, kBoxX, kBoxY);
         e.time = 1000;
         InputEvent u = e;
         u.kind = InputEvent::Up;
         InputEvent e2 = e, u2 = u;
         // The second press comes 200 after the first at the same place, which makes the pair a
         // double click. The next case uses a gap of 1000, which must not count as one.
         e2.time = u2.time = 1200;
         p.Then([=] { return std::vector<InputEvent>{e, u, e2, u2}; });
       },
       {SC_CLOSE}},
      {"two slow clicks on the box",
       [](Person& p, SystemMenu*) {
         InputEvent e = Person::At(InputEvent::Down, kBoxX, kBoxY);
         e.time = 1000;
         InputEvent u = e;
         u.kind = InputEvent::Up;
         InputEvent e2 = e, u2 = u;
         e2.time = u2.time = 2000;
         p.Then([=] { return std::vector<InputEvent>{e, u, e2, u2}; });
       },
       {}},
      // Alt+Space lights the first item; greyed items light up but do not act.
      {"Alt+Space, Down and Enter",
       [](Person& p, SystemMenu*) {
         // Down moves from Restore to the grey Move, where Enter does nothing and the menu stays
         // open. Two more Downs pass Size and reach Minimize, and the second Enter chooses it.
         p.Key(VK_SPACE, false, true).Key(VK_DOWN).Key(VK_RETURN).Key(VK_DOWN).Key(VK_DOWN).Key(VK_RETURN);
       },
       {SC_MINIMIZE}},
      {"Up from the first item goes round to the last",
       [](Person& p, SystemMenu*) { p.Key(VK_SPACE, false, true).Key(VK_UP).Key(VK_RETURN); },
       {SC_TASKLIST}},
      {"the mnemonic", [](Person& p, SystemMenu*) { p.Click(kBoxX, kBoxY).Key('C'); }, {SC_CLOSE}},
      {"Alt+F4", [](Person& p, SystemMenu*) { p.Key(VK_F4, false, true); }, {SC_CLOSE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture clears the record once per test, so each case has to clear it again.
    g_sysCommands.clear();
    Person p;
    c.act(p, this);
    RunLoop(p);
    EXPECT_EQ(g_sysCommands, c.commands);
  }
}

}  // namespace

// --- Moving windows, message boxes' buttons, words in an edit control ---------------

namespace {

std::vector<POINT> g_moves;  // the client origins WM_MOVE told the moved window

LRESULT MovedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each half of lParam is read as a signed 16-bit number, so an origin left of or above the
  // screen stays negative.
  if (msg == WM_MOVE) g_moves.push_back(POINT{int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))});
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Like Person::At, but with an explicit time, which decides whether two presses count as a double
// click.
InputEvent Timed(InputEvent::Kind k, int x, int y, uint64_t time) {
  InputEvent e = Person::At(k, x, y);
  e.time = time;
  return e;
}

// Reuses the system menu fixture's message loop, but with an ordinary overlapped window that can
// be moved and carries its commands out.
class Moving : public SystemMenu {
 protected:
  void SetUp() override {
    SystemMenu::SetUp();
    // The maximised window of the base fixture would share the screen with the one under test. Its
    // handle in main_ is not valid after this.
    DestroyWindow(main_);
    g_moves.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = MovedProc;
    wc.lpszClassName = "MOVED";
    wc.hInstance = win16::TaskInstance(win16::CurrentTask());
    RegisterClass(&wc);
    // The caption runs from (104, 54) to (396, 74).
    moved_ = CreateWindow("MOVED", "Moved", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 200, 0, 0, wc.hInstance,
                          nullptr);
    // Cleared once more, since creating the window may itself have sent WM_MOVE.
    g_moves.clear();
  }
  HWND moved_ = 0;
};

TEST_F(Moving, TheCaptionDraggedOrTheSystemMenusMoveMovesTheWindow) {
  struct Case {
    const char* what;
    std::function<void(Person&)> act;
    int left, top;  // where the window ends up
    size_t moves;   // WM_MOVE messages
  } cases[] = {
      {"dragged by the caption",
       [](Person& p) {
         // The press takes hold of the caption and the move of 30 across and 20 down shifts the
         // outline from (100, 50) to (130, 70). The release at (250, 100) is 50 and 40 from the
         // press, so the window ends at (150, 90).
         p.Pointer(InputEvent::Down, 200, 60).Pointer(InputEvent::Move, 230, 80).Check([] {
           RECT o{};
           EXPECT_TRUE(win16::GetMoveOutline(&o));
           EXPECT_EQ(o.left, 130);
           EXPECT_EQ(o.top, 70);
           EXPECT_EQ(RectOf(FindWindow("MOVED", nullptr)).left, 100) << "the window waits for the release";
         });
         p.Pointer(InputEvent::Move, 250, 100).Pointer(InputEvent::Up, 250, 100);
       },
       150, 90, 1},
      {"pressed and released in place", [](Person& p) { p.Click(200, 60); }, 100, 50, 0},
      {"Escape takes the move back",
       [](Person& p) {
         // Escape comes before the release, so the later release at (300, 200) must not move the
         // window after all.
         p.Pointer(InputEvent::Down, 200, 60).Pointer(InputEvent::Move, 300, 200).Key(VK_ESCAPE);
         p.Pointer(InputEvent::Up, 300, 200);
       },
       100, 50, 0},
      {"a drag on the client area moves nothing",
       [](Person& p) {
         p.Pointer(InputEvent::Down, 200, 150).Pointer(InputEvent::Move, 260, 190).Pointer(InputEvent::Up, 260, 190);
       },
       100, 50, 0},
      {"the system menu's Move and the arrow keys",
       [](Person& p) {
         // Each arrow key moves the outline by 8 pixels: three to the right make 100 into 124 and
         // one down makes 50 into 58. Enter then moves the window, with a single WM_MOVE.
         p.Key(VK_SPACE, false, true).Key('M').Key(VK_RIGHT).Key(VK_RIGHT).Key(VK_RIGHT).Key(VK_DOWN).Key(VK_RETURN);
       },
       124, 58, 1},
      {"the keys keep the caption on the screen",
       [](Person& p) {
         p.Key(VK_SPACE, false, true).Key('M');
         // Ten steps of 8 would take the top from 50 to -30; the move stops at 0.
         for (int i = 0; i < 10; i++) p.Key(VK_UP);
         p.Key(VK_RETURN);
       },
       100, 0, 1},
      {"Move from the menu follows the pointer once it moves; a click ends it",
       [](Person& p) {
         // The first pointer move, far from the window, only sets the starting point. The second
         // is 10 across and 20 down from there, which takes the window to (110, 70).
         p.Key(VK_SPACE, false, true).Key('M').Pointer(InputEvent::Move, 300, 300).Pointer(InputEvent::Move, 310, 320);
         p.Click(310, 320);
       },
       110, 70, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the same place. The record is cleared after this call, because
    // putting the window back may send WM_MOVE too.
    SetWindowPos(moved_, 0, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    g_moves.clear();
    Person p;
    c.act(p);
    // Runs after the case's last step: however the move ended, no outline may be left on the
    // screen.
    p.Check([] { EXPECT_FALSE(win16::GetMoveOutline(nullptr)); });
    RunLoop(p);
    RECT r = RectOf(moved_);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, 300) << "moved, not sized";
    // Stops the test on a mismatch, so that the record is known to have an entry before its last
    // one is read below.
    ASSERT_EQ(g_moves.size(), c.moves);
    if (c.moves) {
      // WM_MOVE gives the client origin, which lies inside the 4-pixel frame and under the
      // 20-pixel caption. A window at (150, 90) therefore reports (154, 114).
      EXPECT_EQ(g_moves.back().x, c.left + 4);  // the client area's origin
      EXPECT_EQ(g_moves.back().y, c.top + 4 + 20);
    }
  }
}

TEST_F(Moving, AMaximisedWindowStaysWhereItIs) {
  ShowWindow(moved_, SW_SHOWMAXIMIZED);
  RECT before = RectOf(moved_);
  // Maximising changes the window's origin, so only messages from here on belong to the drag.
  g_moves.clear();
  Person p;
  p.Pointer(InputEvent::Down, 200, 8).Pointer(InputEvent::Move, 260, 100).Check([] {
    EXPECT_FALSE(win16::GetMoveOutline(nullptr));
  });
  p.Pointer(InputEvent::Up, 260, 100);
  RunLoop(p);
  EXPECT_EQ(RectOf(moved_).left, before.left);
  EXPECT_EQ(RectOf(moved_).top, before.top);
  EXPECT_TRUE(g_moves.empty());
}

TEST_F(Moving, ADoubleClickOnTheCaptionMaximisesAndRestores) {
  Person p;
  DWORD between = 0;
  // Two presses 200 apart at one place. The height is a parameter because the caption is at y 60
  // before the window is maximised and near the top of the screen afterwards.
  auto twice = [](int y) {
    return std::vector<InputEvent>{Timed(InputEvent::Down, 200, y, 1000), Timed(InputEvent::Up, 200, y, 1000),
                                   Timed(InputEvent::Down, 200, y, 1200), Timed(InputEvent::Up, 200, y, 1200)};
  };
  p.Then([&] { return twice(60); }).Check([&] { between = DWORD(GetWindowLong(moved_, GWL_STYLE)); }).Then([&] {
    return twice(8);
  });  // the maximised caption
  RunLoop(p);
  EXPECT_TRUE(between & WS_MAXIMIZE);
  EXPECT_FALSE(DWORD(GetWindowLong(moved_, GWL_STYLE)) & WS_MAXIMIZE);
  // Restoring must bring back the place the window had before it was maximised, not just clear the
  // style bit.
  EXPECT_EQ(RectOf(moved_).left, 100);
  EXPECT_EQ(RectOf(moved_).top, 50);
}

// The outline inverts every other pixel of a frame-wide band: over the plain
// desktop, neighbours along the band show a colour and its inverse.
TEST_F(Moving, TheScreenShowsTheOutlineWhileDragging) {
  Person p;
  COLORREF on = 0, off = 0, after = 0, desktop = 0;
  // The drag of 150 across and 100 down carries the outline to 250..550 by 150..350, while the
  // window itself stays at 100..400 by 50..250.
  p.Pointer(InputEvent::Down, 200, 60).Pointer(InputEvent::Move, 350, 160).Check([&] {
    // The pixels read below come from this drawing, so the screen has to be rendered again at each
    // look.
    win16::RenderScreen();
    // The outline's right band now spans x 546..549; the desktop lies under it at y 300.
    on = win16::ScreenPixel(546, 300), off = win16::ScreenPixel(547, 300), desktop = win16::ScreenPixel(560, 300);
  });
  p.Pointer(InputEvent::Up, 350, 160).Check([&] {
    win16::RenderScreen();
    after = win16::ScreenPixel(300, 250);  // desktop before the move, the window's client area after
  });
  RunLoop(p);
  // In the outline's band x 547 keeps the desktop's colour while its neighbour 546 shows the
  // inverse; x 560 is outside the band and serves as the reference.
  EXPECT_EQ(off, desktop);
  EXPECT_EQ(on, RGB(255 - GetRValue(desktop), 255 - GetGValue(desktop), 255 - GetBValue(desktop)));
  EXPECT_EQ(after, RGB(255, 255, 255)) << "the window is drawn where it went";
}

TEST_F(Input, ADialogMovesByItsCaptionWithItsControls) {
  Person p;
  RECT dlg{}, edit{};
  p.Then([&] {
     dlg = RectOf(g_dlg), edit = RectOf(Item(5));
     // The point is halfway across and 14 pixels below the top edge, inside the caption and away
     // from the boxes at its ends.
     int x = (dlg.left + dlg.right) / 2, y = dlg.top + 4 + 10;
     return std::vector<InputEvent>{Person::At(InputEvent::Down, x, y), Person::At(InputEvent::Move, x - 40, y + 25),
                                    Person::At(InputEvent::Up, x - 40, y + 25)};
   })
      .Check([&] {
        RECT d = RectOf(g_dlg), e = RectOf(Item(5));
        EXPECT_EQ(d.left, dlg.left - 40);
        EXPECT_EQ(d.top, dlg.top + 25);
        // The control's screen position is compared as well, since a child window has to travel
        // with the dialog.
        EXPECT_EQ(e.left, edit.left - 40);
        EXPECT_EQ(e.top, edit.top + 25);
      })
      .Key(VK_RETURN);  // and the dialog works on: Enter is still its default button
  RunDialog(p);
  EXPECT_EQ(g_seen.commands, std::vector<int>{2});
}

TEST_F(Input, AMessageBoxMovesByItsCaption) {
  Person p;
  win16::MessageBoxLayout before, after;
  // The box exists only once MessageBox is waiting, so its layout is read inside the step. The
  // newest box is the last in the list.
  p.Then([&] {
     win16::LayOutMessageBox(win16::OpenMessageBoxes().back(), &before);
     int x = (before.caption.left + before.caption.right) / 2, y = (before.caption.top + before.caption.bottom) / 2;
     // The box moves by the distance from the press to the release, 90 across and 70 up; the stop
     // at 60 and 40 on the way must not be added to it.
     return std::vector<InputEvent>{Person::At(InputEvent::Down, x, y), Person::At(InputEvent::Move, x + 60, y - 40),
                                    Person::At(InputEvent::Move, x + 90, y - 70),
                                    Person::At(InputEvent::Up, x + 90, y - 70)};
   }).Then([&] {
    // Clicking No at its new place shows that the buttons are hit where the moved box draws them,
    // and it also ends the box.
    win16::LayOutMessageBox(win16::OpenMessageBoxes().back(), &after);
    const RECT& no = after.buttons[1].second;
    return std::vector<InputEvent>{Person::At(InputEvent::Down, no.left + 3, no.top + 3),
                                   Person::At(InputEvent::Up, no.left + 3, no.top + 3)};
  });
  EXPECT_EQ(MessageBox(owner_, "Question", "Test", MB_YESNO), IDNO);
  EXPECT_EQ(after.frame.left, before.frame.left + 90);
  EXPECT_EQ(after.frame.top, before.frame.top - 70);
  EXPECT_EQ(after.buttons[1].second.left, before.buttons[1].second.left + 90);
}

// The counterpart of SystemMenu::Shown for tests outside that fixture. Separators are not turned
// into "-" here.
std::vector<std::string> MenuShown() {
  std::vector<std::string> out;
  win16::OpenMenuInfo m;
  if (win16::GetOpenMenu(&m))
    for (auto& item : m.items) out.push_back(item.text + ((item.flags & MF_GRAYED) ? " (grey)" : ""));
  return out;
}

// Builds a click on the middle of an item in the open menu. An item that is not found gives no
// events, so the step passes without doing anything.
std::vector<InputEvent> ClickMenuItem(UINT id) {
  win16::OpenMenuInfo m;
  win16::GetOpenMenu(&m);
  for (auto& item : m.items)
    if (item.id == id) {
      int x = (item.rect.left + item.rect.right) / 2, y = (item.rect.top + item.rect.bottom) / 2;
      return {Person::At(InputEvent::Down, x, y), Person::At(InputEvent::Up, x, y)};
    }
  return {};
}

// At least one message box must be open, because the last of the list is taken without a check.
win16::MessageBoxLayout BoxLayout() {
  win16::MessageBoxLayout l;
  win16::LayOutMessageBox(win16::OpenMessageBoxes().back(), &l);
  return l;
}

// A click 5 pixels inside the box at the left of the message box's caption. The time matters only
// when two such clicks are to be told apart or joined.
std::vector<InputEvent> ClickBoxMenuBox(uint64_t time = 0) {
  RECT r = BoxLayout().sysBox;
  return {Timed(InputEvent::Down, r.left + 5, r.top + 5, time), Timed(InputEvent::Up, r.left + 5, r.top + 5, time)};
}

TEST_F(Input, AMessageBoxHasASystemMenuWithMoveAndClose) {
  struct Case {
    const char* what;
    UINT style;
    std::function<void(Person&)> act;
    std::vector<std::string> shown;  // the menu's items once open
    // 0 marks a case that moves the box without answering it. The loop below then measures the
    // box, answers with Enter and expects the style's default button.
    int16_t answer;
    int dx, dy;  // how far the box moved
  } cases[] = {
      {"a click on the box, then Close",
       MB_OKCANCEL,
       [](Person& p) { p.Then([] { return ClickBoxMenuBox(); }).Then([] { return ClickMenuItem(SC_CLOSE); }); },
       {"&Move", "&Close"},
       IDCANCEL,
       0,
       0},
      {"Close is grey on a box without Cancel",
       MB_YESNO,
       [](Person& p) {
         // Clicking the grey Close must leave the box unanswered. Escape puts the menu away, and
         // Tab and Enter then reach the box and choose No.
         p.Then([] { return ClickBoxMenuBox(); }).Then([] { return ClickMenuItem(SC_CLOSE); }).Key(VK_ESCAPE);
         p.Key(VK_TAB).Key(VK_RETURN);  // the menu is closed: the keys are the box's again
       },
       {"&Move", "&Close (grey)"},
       IDNO,
       0,
       0},
      {"a double click on the box closes it",
       MB_OKCANCEL,
       [](Person& p) {
         p.Then([] {
           // Both clicks are handed over in one step, 200 apart. The first opens the menu, which
           // the observer below still gets to see, and the second closes the box.
           std::vector<InputEvent> out = ClickBoxMenuBox(1000), second = ClickBoxMenuBox(1200);
           out.insert(out.end(), second.begin(), second.end());
           return out;
         });
       },
       {"&Move", "&Close"},
       IDCANCEL,
       0,
       0},
      {"Alt+Space, Move, the arrows and Enter",
       MB_OKCANCEL,
       [](Person& p) { p.Key(VK_SPACE, false, true).Key('M').Key(VK_RIGHT).Key(VK_RIGHT).Key(VK_UP).Key(VK_RETURN); },
       {"&Move", "&Close"},
       0,
       16,
       -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Person p;
    std::vector<std::string> shown;
    RECT before{}, after{};
    p.Check([&] { before = BoxLayout().frame; });
    c.act(p);
    // The move has been ended by the case's own Enter. The frame is measured before this second
    // Enter, which answers the box and removes it.
    if (!c.answer) p.Check([&] { after = BoxLayout().frame; }).Key(VK_RETURN);
    // The menu, as it stood after the first step that opened it.
    int look = win16::AddIdleObserver([&] {
      // Keeps the first menu seen, because later waits find it closed and would overwrite the list
      // with an empty one.
      if (shown.empty()) shown = MenuShown();
      return false;
    });
    int16_t answer = MessageBox(owner_, "Question", "Test", c.style);
    // The observer refers to locals of this pass of the loop, so it must go before they do.
    win16::RemoveIdleObserver(look);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(answer, c.answer ? c.answer : win16::MessageBoxDefault(c.style));
    if (!c.answer) {
      // The arrow keys move a box by 8 pixels a step, as they do a window: two to the right make
      // 16 and one up makes -8.
      EXPECT_EQ(after.left - before.left, c.dx);
      EXPECT_EQ(after.top - before.top, c.dy);
    }
    EXPECT_FALSE(win16::GetOpenMenu(nullptr));
  }
}

TEST_F(Input, TabAndTheArrowsMoveABoxsFocusAndEnterPressesIt) {
  // The focus goes round Yes, No and Cancel in that order. Left from Yes comes to Cancel and Up
  // from there to No; with the second button as default, one Tab goes from No to Cancel.
  struct Case {
    const char* what;
    UINT style;
    std::function<void(Person&)> act;
    int16_t answer;
  } cases[] = {
      {"Tab, Enter", MB_YESNOCANCEL, [](Person& p) { p.Key(VK_TAB).Key(VK_RETURN); }, IDNO},
      {"Tab goes round", MB_YESNOCANCEL, [](Person& p) { p.Key(VK_TAB).Key(VK_TAB).Key(VK_TAB).Key(VK_SPACE); }, IDYES},
      {"Shift+Tab goes back round", MB_YESNOCANCEL, [](Person& p) { p.Key(VK_TAB, true).Key(VK_RETURN); }, IDCANCEL},
      {"Right and Down", MB_YESNOCANCEL, [](Person& p) { p.Key(VK_RIGHT).Key(VK_DOWN).Key(VK_RETURN); }, IDCANCEL},
      {"Left and Up", MB_YESNOCANCEL, [](Person& p) { p.Key(VK_LEFT).Key(VK_UP).Key(VK_RETURN); }, IDNO},
      {"from the second default button", MB_YESNOCANCEL | MB_DEFBUTTON2,
       [](Person& p) { p.Key(VK_TAB).Key(VK_RETURN); }, IDCANCEL},
      {"Escape is still Cancel", MB_YESNOCANCEL, [](Person& p) { p.Key(VK_TAB).Key(VK_ESCAPE); }, IDCANCEL},
      {"a press taken back leaves the focus on its button", MB_YESNOCANCEL,
       [](Person& p) {
         p.Then([] {
            win16::MessageBoxLayout l;
            win16::LayOutMessageBox(win16::OpenMessageBoxes().back(), &l);
            const RECT& cancel = l.buttons[2].second;
            // The release at (5, 5) is off the button, so the press answers nothing but leaves the
            // focus on Cancel. Enter then gives Cancel and not the default Yes.
            return std::vector<InputEvent>{Person::At(InputEvent::Down, cancel.left + 3, cancel.top + 3),
                                           Person::At(InputEvent::Up, 5, 5)};
          }).Key(VK_RETURN);
       },
       IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Person p;
    c.act(p);
    EXPECT_EQ(MessageBox(owner_, "Question", "Test", c.style), c.answer);
  }
}

// The heavy border of the default button goes with the focus.
TEST_F(Input, ABoxDrawsTheFocusedButtonAsTheDefault) {
  std::vector<bool> heavy;  // Yes, No, Cancel after one Tab
  Person p;
  p.Key(VK_TAB).Check([&] {
    win16::RenderScreen();
    win16::MessageBoxLayout l;
    win16::LayOutMessageBox(win16::OpenMessageBoxes().back(), &l);
    // Looks one pixel in from each button's left edge at half height, where the heavy border shows
    // black. After one Tab that must hold for No and no longer for Yes.
    for (auto& [id, r] : l.buttons) heavy.push_back(win16::ScreenPixel(r.left + 1, (r.top + r.bottom) / 2) == 0);
  });
  p.Key(VK_ESCAPE);
  MessageBox(owner_, "Question", "Test", MB_YESNOCANCEL);
  EXPECT_EQ(heavy, (std::vector<bool>{false, true, false}));
}

TEST_F(Input, ADoubleClickInAnEditControlSelectsTheWord) {
  // "HELLO WORLD" in the fixed font: 6 pixels a character, 3 pixels in.
  struct Case {
    const char* what;
    int at;           // the character pressed on
    uint64_t second;  // the second press's time (the first is at 1000)
    // The second press 6 pixels on is one character further, so it counts as a fresh single click
    // and leaves the caret at 3.
    int dx;           // how far the second press is from the first
    uint16_t selStart, selEnd;
  } cases[] = {
      {"on the first word", 2, 1200, 0, 0, 5},         {"on the second word", 8, 1200, 0, 6, 11},
      {"on the blank between them", 5, 1200, 0, 5, 6}, {"past the end: the last word", 14, 1200, 0, 6, 11},
      {"too slow: the caret only", 2, 2000, 0, 2, 2},  {"too far apart: the caret only", 2, 1200, 6, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Person p;
    win16::EditState st{};
    p.Then([&] {
      RECT r = RectOf(Item(5));
      // Two pixels into the character, nearer to its left boundary, so a single click on character
      // 2 puts the caret at 2. Character 14 is at 89 pixels, beyond the end of the text at 69.
      int x = r.left + 3 + 6 * c.at + 2, y = (r.top + r.bottom) / 2;
      return std::vector<InputEvent>{Timed(InputEvent::Down, x, y, 1000), Timed(InputEvent::Up, x, y, 1000),
                                     Timed(InputEvent::Down, x + c.dx, y, c.second),
                                     Timed(InputEvent::Up, x + c.dx, y, c.second)};
    });
    // Read after the second release, while the dialog is still open.
    p.Check([&] { win16::GetEditState(Item(5), &st); });
    RunDialog(p);
    EXPECT_EQ(st.selStart, c.selStart);
    EXPECT_EQ(st.selEnd, c.selEnd);
  }
}

}  // namespace
