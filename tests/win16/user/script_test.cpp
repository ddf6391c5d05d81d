// The scripted user and the programs it drives: parsing, message boxes and
// their own loop, idle closing, the end of the session, the idle-step limit,
// and a second instance started while the first one's box is up.
#include <map>

#include "user_fixture.h"

namespace usertest {
namespace {

// --- Parsing ---------------------------------------------------------------------

TEST(ScriptParse, Accepted) {
  struct Row {
    const char* script;
    std::vector<std::string> actions;  // ToString of each
  } rows[] = {
      {"", {}},
      {"  ;; ", {}},
      {"ok; close", {"ok", "close"}},
      {"OK;Cancel ;  yes;no;abort;retry;ignore", {"ok", "cancel", "yes", "no", "abort", "retry", "ignore"}},
      {"wait;endsession;", {"wait", "endsession"}},
      {"type \"D:\\LEAD\"", {"type \"D:\\LEAD\""}},
      {"type \"a;b\"; ok", {"type \"a;b\"", "ok"}},
      {"type \"say \"\"hi\"\"\"", {"type \"say \"\"hi\"\"\""}},
      {"type C:\\X", {"type \"C:\\X\""}},
      {"type \"\"", {"type \"\""}},
      {"key Enter; key escape; key TAB", {"key \"enter\"", "key \"escape\"", "key \"tab\""}},
      {"key Alt+F4; key shift+tab; key alt+shift+space",
       {"key \"alt+f4\"", "key \"shift+tab\"", "key \"alt+shift+space\""}},
      {"click \"Do Not Install\"", {"click \"Do Not Install\""}},
  };
  for (const Row& r : rows) {
    std::vector<win16::ScriptAction> actions;
    std::string error;
    ASSERT_TRUE(win16::ParseScript(r.script, &actions, &error)) << r.script << ": " << error;
    std::vector<std::string> got;
    for (auto& a : actions) got.push_back(a.ToString());
    EXPECT_EQ(got, r.actions) << r.script;
  }
  std::vector<win16::ScriptAction> actions;
  ASSERT_TRUE(win16::ParseScript("type \"D:\\LEAD\"", &actions, nullptr));
  EXPECT_EQ(actions[0].text, "D:\\LEAD");
}

TEST(ScriptParse, Refused) {
  struct Row {
    const char* script;
    const char* reason;
  } rows[] = {
      {"okay", "unknown action 'okay'"},  {"ok close", "expected ';'"},           {"type", "needs an argument"},
      {"type ; ok", "needs an argument"}, {"type \"open", "unterminated"},        {"key f5", "unknown key"},
      {"click a\"b", "quote inside"},     {"ok; 42", "unexpected '4'"},           {"type \"x\" y", "expected ';'"},
      {"key ctrl+c", "unknown key"},      {"key shift+shift+tab", "unknown key"},
  };
  for (const Row& r : rows) {
    std::string error;
    std::vector<win16::ScriptAction> actions{{win16::ScriptAction::Ok, ""}};
    EXPECT_FALSE(win16::ParseScript(r.script, &actions, &error)) << r.script;
    EXPECT_NE(error.find(r.reason), std::string::npos) << r.script << ": " << error;
    EXPECT_EQ(actions.size(), 1u) << "output untouched on error";
  }
  // A refused script leaves the current one in place.
  win16::ResetUser();
  ASSERT_TRUE(win16::SetScript("yes; no", nullptr));
  std::string error;
  EXPECT_FALSE(win16::SetScript("maybe", &error));
  EXPECT_EQ(win16::RemainingScript().size(), 2u);
  win16::ResetUser();
}

// --- A small program in the platform's style ---------------------------------------
// Its state is kept per instance so that two copies can run at once.

struct Behaviour {
  bool boxOnCommand = false;
  UINT boxStyle = MB_YESNO;
  bool quitAfterBox = true;      // PostQuitMessage(answer) after the box
  bool quitOnClose = true;       // WM_CLOSE posts quit 99; else WM_CLOSE is ignored
  bool boxOnEndSession = false;  // WM_QUERYENDSESSION shows a box of its own
};

struct Instance {
  HWND hwndMain = 0;
  HINSTANCE hPrev = 0;
  BOOL registered = FALSE;
  std::vector<std::string> events;
};

Behaviour gBehaviour;
bool gCloseShowsBox = false;             // WM_CLOSE shows an OK box and quits with its answer
std::function<void(HWND)> gOnFirstIdle;  // told the main window when the program first waits
std::map<HINSTANCE, Instance> gInstances;

LRESULT ProgramProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Instance& self = gInstances[HINSTANCE(GetWindowWord(hwnd, GWW_HINSTANCE))];
  switch (msg) {
    case WM_COMMAND:
      if (wParam == 1 && gBehaviour.boxOnCommand) {
        int16_t answer = MessageBox(0, "Question", "Test", gBehaviour.boxStyle | MB_TASKMODAL | MB_ICONQUESTION);
        self.events.push_back("answer " + std::to_string(answer));
        if (gBehaviour.quitAfterBox) PostQuitMessage(answer);
      }
      return 0;
    case WM_USER:
      self.events.push_back(std::string("posted, main window ") + (IsWindowEnabled(hwnd) ? "enabled" : "disabled"));
      return 0;
    case WM_CLOSE:
      self.events.push_back("close");
      if (gCloseShowsBox) {
        int16_t answer = MessageBox(0, "Closing", "Test", MB_OK | MB_TASKMODAL);
        self.events.push_back("answer " + std::to_string(answer));
        PostQuitMessage(answer);
      } else if (gBehaviour.quitOnClose) {
        PostQuitMessage(99);
      }
      return 0;
    case WM_QUERYENDSESSION:
      self.events.push_back("queryendsession");
      if (gBehaviour.boxOnEndSession) MessageBox(0, "Ending", "Test", MB_OK | MB_TASKMODAL);
      return 1;
    case WM_ENDSESSION: self.events.push_back(wParam ? "endsession" : "endsession cancelled"); return 0;
    case WM_DESTROY: self.events.push_back("destroy"); return 0;
    case WM_CHAR: self.events.push_back("char " + std::to_string(int(wParam))); return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int16_t ProgramMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int16_t nCmdShow) {
  Instance& self = gInstances[hInstance];
  self.hPrev = hPrevInstance;
  if (!hPrevInstance) {
    WNDCLASS wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ProgramProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = "TESTPROG";
    self.registered = RegisterClass(&wc);
    if (!self.registered) return 1;
  }
  self.hwndMain = CreateWindow("TESTPROG", "Test program", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_CLIPCHILDREN, 0, 0,
                               CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, hInstance, nullptr);
  if (!self.hwndMain) return 2;
  ShowWindow(self.hwndMain, nCmdShow);
  PostMessage(self.hwndMain, WM_COMMAND, 1, 0);
  if (gOnFirstIdle) gOnFirstIdle(self.hwndMain);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return int16_t(msg.wParam);
}

class ScriptedRun : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    gBehaviour = Behaviour();
    gInstances.clear();
    gCloseShowsBox = false;
    gOnFirstIdle = nullptr;
  }
  void TearDown() override {
    gCloseShowsBox = false;
    gOnFirstIdle = nullptr;
    UserTest::TearDown();
  }

  // Answers of the boxes in the order they closed.
  std::vector<int> Answers() const {
    std::vector<int> out;
    for (const std::string& line : Events("MessageBox")) {
      size_t at = line.find("\"answer\":");
      out.push_back(std::stoi(line.substr(at + 9)));
    }
    return out;
  }
};

TEST_F(ScriptedRun, Table) {
  struct Row {
    const char* what;
    const char* script;
    Behaviour behaviour;
    int code;                  // WinMain's result
    std::vector<int> answers;  // box answers in order
    bool ignoredInput;         // an action did not fit and was recorded as ignored
  };
  Behaviour box;
  box.boxOnCommand = true;
  Behaviour boxThenClose = box;
  boxThenClose.quitAfterBox = false;
  Behaviour okCancel = box;
  okCancel.boxStyle = MB_OKCANCEL;
  Behaviour okCancelDef2 = box;
  okCancelDef2.boxStyle = MB_OKCANCEL | MB_DEFBUTTON2;
  Behaviour okOnly = box;
  okOnly.boxStyle = MB_OK;
  Behaviour plain;
  Row rows[] = {
      {"unscripted box takes its default button", "", box, IDYES, {IDYES}, false},
      {"the script answers the box", "no", box, IDNO, {IDNO}, false},
      {"waits pass while the box is up", "wait; wait; no", box, IDNO, {IDNO}, false},
      {"a button the box lacks is ignored", "ok; no", box, IDNO, {IDNO}, true},
      {"then the idle program is closed", "yes; close", boxThenClose, 99, {IDYES}, false},
      {"a used-up script closes the idle program", "yes", boxThenClose, 99, {IDYES}, false},
      {"nothing to answer: closed at once", "", plain, 99, {}, false},
      {"escape means cancel", "key escape", okCancel, IDCANCEL, {IDCANCEL}, false},
      {"close on a box means escape", "close", okCancel, IDCANCEL, {IDCANCEL}, false},
      {"close on a yes/no box does nothing", "close; yes", box, IDYES, {IDYES}, true},
      {"escape on an OK box is OK", "key escape", okOnly, IDOK, {IDOK}, false},
      {"enter takes the default button", "key enter", okCancelDef2, IDCANCEL, {IDCANCEL}, false},
      {"a click names the button", "click cancel", okCancel, IDCANCEL, {IDCANCEL}, false},
      {"dialog typing does nothing to a box", "type \"x\"; ok", okCancel, IDOK, {IDOK}, true},
      {"Tab moves a box's focus and Enter presses it", "key tab; key enter", okCancel, IDCANCEL, {IDCANCEL}, false},
      {"and so do the arrows", "key right; key enter", box, IDNO, {IDNO}, false},
      {"escape on a yes/no box is ignored", "key escape; yes", box, IDYES, {IDYES}, true},
      {"Alt+F4 on an OK box is OK", "key alt+f4", okOnly, IDOK, {IDOK}, false},
      {"Alt+F4 closes the idle program", "key alt+f4", plain, 99, {}, false},
  };
  for (const Row& r : rows) {
    SetUp();
    gBehaviour = r.behaviour;
    ASSERT_TRUE(win16::SetScript(r.script, nullptr)) << r.what;
    int code = win16::RunWinMain(ProgramMain);
    EXPECT_EQ(code, r.code) << r.what;
    EXPECT_EQ(Answers(), r.answers) << r.what;
    EXPECT_EQ(!Events("InputIgnored").empty(), r.ignoredInput) << r.what;
    auto all = Events();
    ASSERT_FALSE(all.empty()) << r.what;
    EXPECT_EQ(all.back(), "{\"event\":\"Quit\",\"code\":" + std::to_string(r.code) + "}") << r.what;
    EXPECT_TRUE(win16::TopLevelWindows().empty()) << r.what << ": the task's windows went with it";
  }
}

// Keys and text in the program's own loop reach its focused window as a
// person's would: the key through TranslateMessage, the text as characters.
TEST_F(ScriptedRun, KeysAndTextReachTheProgramsWindow) {
  ASSERT_TRUE(win16::SetScript("type \"ab\"; key enter; close", nullptr));
  EXPECT_EQ(win16::RunWinMain(ProgramMain), 99);
  EXPECT_EQ(gInstances.begin()->second.events,
            (std::vector<std::string>{"char 97", "char 98", "char 13", "close", "destroy"}));
  EXPECT_TRUE(Events("InputIgnored").empty());
}

TEST_F(ScriptedRun, BoxRecordsCaptionTextStyleAndAnswer) {
  gBehaviour.boxOnCommand = true;
  ASSERT_TRUE(win16::SetScript("no", nullptr));
  win16::RunWinMain(ProgramMain);
  auto boxes = Events("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "{\"event\":\"MessageBox\",\"caption\":\"Test\",\"text\":\"Question\",\"style\":" +
                          std::to_string(MB_YESNO | MB_TASKMODAL | MB_ICONQUESTION) + ",\"answer\":7}");
}

TEST_F(ScriptedRun, BoxKeepsDispatchingForItsDisabledTask) {
  gBehaviour.boxOnCommand = true;
  HWND mainSeen = 0;
  win16::SetScreenHook([&](win16::ScreenEvent e, HWND) {
    if (e != win16::ScreenEvent::MessageBox) return;
    auto boxes = win16::OpenMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    mainSeen = win16::TaskMainWindow(boxes[0].task);
    PostMessage(mainSeen, WM_USER, 0, 0);
  });
  ASSERT_TRUE(win16::SetScript("wait; yes", nullptr));
  win16::RunWinMain(ProgramMain);
  ASSERT_TRUE(mainSeen);
  auto& events = gInstances.begin()->second.events;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "posted, main window disabled") << "dispatched by the box's own loop";
  EXPECT_EQ(events[1], "answer 6");
}

// A service task that answers while the box is up: its posted reply reaches
// the program through the box's loop.
TEST_F(ScriptedRun, ServiceTaskAnswersWhileTheBoxWaits) {
  gBehaviour.boxOnCommand = true;
  win16::TaskStart start;
  start.module = "HELPER";
  HTASK helper = win16::StartServiceTask(start);
  HWND helperWnd;
  {
    win16::TaskScope scope(helper);
    ASSERT_TRUE(RegisterTestClass("HELPER", win16::TaskInstance(helper)));
    helperWnd = CreateWindow("HELPER", "", WS_POPUP, 0, 0, 1, 1, 0, 0, win16::TaskInstance(helper), nullptr);
  }
  gHandler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == helperWnd && msg == WM_USER + 1) PostMessage(HWND(wParam), WM_USER, 0, 0);
    return std::nullopt;
  };
  win16::AddScreenObserver([&](win16::ScreenEvent e, HWND) {
    if (e == win16::ScreenEvent::MessageBox)
      PostMessage(helperWnd, WM_USER + 1, win16::TaskMainWindow(win16::OpenMessageBoxes().back().task), 0);
  });
  ASSERT_TRUE(win16::SetScript("yes", nullptr));
  win16::RunWinMain(ProgramMain);
  auto& events = gInstances.begin()->second.events;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "posted, main window disabled");
  EXPECT_EQ(events[1], "answer 6");
}

// A helper that answers only after the user's next action: the first report
// box is up when its answer arrives, and the box's loop delivers it.
TEST_F(ScriptedRun, LateAnswerArrivesWhileTheBoxWaits) {
  int inputsAtHold = -1;
  HWND target = 0;
  win16::AddIdleObserver([&] {
    if (!target) return false;
    // Hold the answer until the user has acted once since the first idle moment.
    size_t inputs = Events("Input").size();
    if (inputsAtHold < 0) inputsAtHold = int(inputs);
    if (int(inputs) == inputsAtHold) return false;
    PostMessage(target, WM_USER, 0, 0);
    target = 0;
    return true;
  });
  // The user's Close shows a box; the held answer reaches the program under it.
  gCloseShowsBox = true;
  gOnFirstIdle = [&](HWND main) { target = main; };
  ASSERT_TRUE(win16::SetScript("close; wait; ok", nullptr));
  int code = win16::RunWinMain(ProgramMain);
  auto& events = gInstances.begin()->second.events;
  EXPECT_EQ(events, (std::vector<std::string>{"close", "posted, main window disabled", "answer 1", "destroy"}));
  EXPECT_EQ(code, 1);
}

TEST_F(UserTest, BoxModality) {
  HINSTANCE inst = win16::TaskInstance(win16::CurrentTask());
  ASSERT_TRUE(RegisterTestClass("MODAL", inst));
  HWND owner = CreateWindow("MODAL", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 9, 9, 0, 0, inst, nullptr);
  HWND other = CreateWindow("MODAL", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 9, 9, 0, 0, inst, nullptr);
  struct Row {
    HWND owner;
    UINT style;
    bool ownerEnabled, otherEnabled;  // while the box is up
  } rows[] = {
      {owner, MB_OK, false, true},              // application-modal: the owner only
      {0, MB_OK | MB_TASKMODAL, false, false},  // task-modal: every window of the task
      {0, MB_OK, true, true},                   // no owner, not task-modal: nothing
  };
  for (const Row& r : rows) {
    bool seenOwner = true, seenOther = true;
    int id = win16::AddScreenObserver([&](win16::ScreenEvent, HWND) {
      seenOwner = IsWindowEnabled(owner);
      seenOther = IsWindowEnabled(other);
    });
    EXPECT_EQ(MessageBox(r.owner, "t", "c", r.style), IDOK);
    win16::RemoveScreenObserver(id);
    EXPECT_EQ(seenOwner, r.ownerEnabled) << r.style;
    EXPECT_EQ(seenOther, r.otherEnabled) << r.style;
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
    EXPECT_TRUE(IsWindowEnabled(other));
  }
  // The box takes the activation and the focus from the active window and gives them back.
  SetFocus(other);
  gLog.clear();
  MessageBox(0, "t", "c", MB_OK | MB_TASKMODAL);
  EXPECT_EQ(Only(MessagesOf(other), {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_ENABLE}),
            (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_ENABLE,    // the box appears
                               WM_ENABLE, WM_ACTIVATE, WM_SETFOCUS}));  // and goes
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), other);
  // The caption defaults as the platform's does.
  MessageBox(0, nullptr, nullptr, MB_OK);
  EXPECT_EQ(Events("MessageBox").back(),
            "{\"event\":\"MessageBox\",\"caption\":\"Error\",\"text\":\"\",\"style\":0,\"answer\":1}");
}

// After WM_ENDSESSION with TRUE Windows ends the task where it stands: the
// box it waited in is never answered, and nothing of the program runs again
// (no WM_DESTROY, no return from the box, no Quit).
TEST_F(ScriptedRun, EndSessionEndsTheProgramFromInsideItsBox) {
  gBehaviour.boxOnCommand = true;
  gBehaviour.boxOnEndSession = true;
  // The session's end arrives while the first box waits; its handler shows a
  // second box, answered by the next action.
  ASSERT_TRUE(win16::SetScript("endsession; ok; no", nullptr));
  int code = win16::RunWinMain(ProgramMain);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Answers(), (std::vector<int>{IDOK, 0})) << "the first box went unanswered";
  auto& events = gInstances.begin()->second.events;
  EXPECT_EQ(events, (std::vector<std::string>{"queryendsession", "endsession"}));
  EXPECT_EQ(win16::RemainingScript().size(), 1u);
  EXPECT_TRUE(Events("Quit").empty());
  EXPECT_EQ(Events("TaskEnded").size(), 1u);
  EXPECT_TRUE(win16::TopLevelWindows().empty());
  EXPECT_TRUE(win16::OpenMessageBoxes().empty());
}

TEST_F(ScriptedRun, EndSessionAtTheIdleLoop) {
  ASSERT_TRUE(win16::SetScript("endsession", nullptr));
  gBehaviour.quitOnClose = true;
  int code = win16::RunWinMain(ProgramMain);
  EXPECT_EQ(code, 0);
  auto& events = gInstances.begin()->second.events;
  EXPECT_EQ(events, (std::vector<std::string>{"queryendsession", "endsession"}));
  EXPECT_EQ(Events("EndSession"), std::vector<std::string>{"{\"event\":\"EndSession\",\"agreed\":true}"});
  EXPECT_EQ(Events("TaskEnded"),
            std::vector<std::string>{"{\"event\":\"TaskEnded\",\"reason\":\"the session ended\"}"});
  // A new run on the same platform runs its program again.
  gInstances.clear();
  ASSERT_TRUE(win16::SetScript("close", nullptr));
  EXPECT_EQ(win16::RunWinMain(ProgramMain), 99);
}

// A host waiting in GetMessage itself, outside RunWinMain, is told that the
// session ended; from then on no window procedure runs, until USER is reset.
TEST_F(UserTest, AnAgreedEndOfSessionOutsideARunReachesTheHost) {
  HINSTANCE inst = win16::TaskInstance(win16::CurrentTask());
  ASSERT_TRUE(RegisterTestClass("ES", inst));
  HWND a = CreateWindow("ES", "a", WS_OVERLAPPED, 0, 0, 9, 9, 0, 0, inst, nullptr);
  gLog.clear();
  ASSERT_TRUE(win16::SetScript("endsession", nullptr));
  MSG msg;
  EXPECT_THROW(GetMessage(&msg, 0, 0, 0), win16::SessionEnded);
  EXPECT_TRUE(win16::SessionHasEnded());
  std::vector<UINT> got;
  for (const Msg& m : gLog) got.push_back(m.msg);
  EXPECT_EQ(got, (std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION}));
  EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
  EXPECT_EQ(gLog.size(), 2u) << "nothing of the program runs after WM_ENDSESSION";
  win16::ResetUser();
  EXPECT_FALSE(win16::SessionHasEnded());
}

// Top-level windows are asked from the top of the Z order until one refuses;
// every window asked then learns that the session goes on.
TEST_F(UserTest, EndSessionStopsAtTheFirstRefusal) {
  HINSTANCE inst = win16::TaskInstance(win16::CurrentTask());
  ASSERT_TRUE(RegisterTestClass("ES", inst));
  HWND a = CreateWindow("ES", "a", WS_OVERLAPPED, 0, 0, 9, 9, 0, 0, inst, nullptr);
  HWND b = CreateWindow("ES", "b", WS_OVERLAPPED, 0, 0, 9, 9, 0, 0, inst, nullptr);
  HWND c = CreateWindow("ES", "c", WS_OVERLAPPED, 0, 0, 9, 9, 0, 0, inst, nullptr);
  gHandler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_QUERYENDSESSION && hwnd == b) return 0;
    if (msg == WM_ENDSESSION) PostQuitMessage(0);
    return std::nullopt;
  };
  gLog.clear();
  ASSERT_TRUE(win16::SetScript("endsession", nullptr));
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  std::vector<std::pair<HWND, UINT>> got;
  for (const Msg& m : gLog)
    if (m.msg == WM_QUERYENDSESSION || m.msg == WM_ENDSESSION) got.push_back({m.hwnd, m.msg});
  std::vector<std::pair<HWND, UINT>> expect = {
      {c, WM_QUERYENDSESSION}, {b, WM_QUERYENDSESSION}, {c, WM_ENDSESSION}, {b, WM_ENDSESSION}};
  EXPECT_EQ(got, expect);
  for (const Msg& m : gLog) {
    if (m.msg == WM_ENDSESSION) {
      EXPECT_EQ(m.wParam, FALSE);
    }
  }
  EXPECT_EQ(Events("EndSession"), std::vector<std::string>{"{\"event\":\"EndSession\",\"agreed\":false}"});
  (void)a;
}

// A program that ignores Close is stopped after 1,000 idle steps; scripted waits count.
TEST_F(ScriptedRun, IdleStepLimit) {
  struct Row {
    int waits;
    bool quitOnClose;
    bool stopped;
  } rows[] = {
      {0, false, true},
      {999, true, false},  // the 1,000th step is the closing one
      {1000, true, true},
  };
  for (const Row& r : rows) {
    SetUp();
    gBehaviour.quitOnClose = r.quitOnClose;
    std::string script;
    for (int i = 0; i < r.waits; ++i) script += "wait;";
    ASSERT_TRUE(win16::SetScript(script, nullptr));
    bool stopped = false;
    try {
      win16::RunWinMain(ProgramMain);
    } catch (const win16::RunStopped& e) {
      stopped = true;
      EXPECT_NE(std::string(e.what()).find("1000 idle steps"), std::string::npos);
    }
    EXPECT_EQ(stopped, r.stopped) << r.waits;
    EXPECT_EQ(Events("Stopped").size(), r.stopped ? 1u : 0u) << r.waits;
    EXPECT_EQ(Events("Quit").size(), r.stopped ? 0u : 1u) << r.waits;
  }
  // A stopped run leaves USER usable.
  SetUp();
  EXPECT_EQ(win16::RunWinMain(ProgramMain), 99);
}

// A second copy started while the first one's box is up: it finds the first
// instance, uses the class the first registered, and runs to its end; then the
// first box gets its answer.
TEST_F(ScriptedRun, SecondInstanceWhileTheFirstWaits) {
  gBehaviour.boxOnCommand = true;
  int secondCode = -1;
  bool started = false;
  win16::AddScreenObserver([&](win16::ScreenEvent e, HWND) {
    if (e != win16::ScreenEvent::MessageBox || started) return;
    started = true;
    secondCode = win16::RunWinMain(ProgramMain);
  });
  ASSERT_TRUE(win16::SetScript("yes; no", nullptr));
  int firstCode = win16::RunWinMain(ProgramMain);
  EXPECT_EQ(secondCode, IDYES);
  EXPECT_EQ(firstCode, IDNO);
  ASSERT_EQ(gInstances.size(), 2u);
  const Instance& first = gInstances.begin()->second;
  const Instance& second = std::next(gInstances.begin())->second;
  HINSTANCE firstInst = gInstances.begin()->first;
  EXPECT_EQ(first.hPrev, 0);
  EXPECT_TRUE(first.registered);
  EXPECT_EQ(second.hPrev, firstInst);
  EXPECT_FALSE(second.registered) << "the second copy registers nothing";
  EXPECT_NE(second.hwndMain, first.hwndMain);
  auto quits = Events("Quit");
  EXPECT_EQ(quits, (std::vector<std::string>{"{\"event\":\"Quit\",\"code\":6}", "{\"event\":\"Quit\",\"code\":7}"}));
}

// With the module's code loaded twice on the host, a class registered by the
// first copy runs in the second copy's procedure for the second's windows.
LRESULT SecondCopyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return 2;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(ScriptedRun, RelocatedProcedureForAnotherCopy) {
  win16::TaskStart a;
  a.module = "COPY";
  HTASK t1 = win16::StartServiceTask(a);
  win16::TaskStart b = a;
  b.relocate = [](void* p) -> void* {
    return p == reinterpret_cast<void*>(&RecordingProc) ? reinterpret_cast<void*>(&SecondCopyProc) : p;
  };
  HTASK t2 = win16::StartServiceTask(b);
  ASSERT_TRUE(RegisterTestClass("COPYCLS", win16::TaskInstance(t1)));
  HWND w1, w2;
  {
    win16::TaskScope scope(t1);
    w1 = CreateWindow("COPYCLS", "", WS_POPUP, 0, 0, 1, 1, 0, 0, win16::TaskInstance(t1), nullptr);
  }
  {
    win16::TaskScope scope(t2);
    w2 = CreateWindow("COPYCLS", "", WS_POPUP, 0, 0, 1, 1, 0, 0, win16::TaskInstance(t2), nullptr);
  }
  EXPECT_EQ(SendMessage(w1, WM_USER, 0, 0), 0);
  EXPECT_EQ(SendMessage(w2, WM_USER, 0, 0), 2);
  EXPECT_EQ(win16::GetWindowProc(w2), &SecondCopyProc);
}

// --- Cursors, menus, procedure instances ----------------------------------------------

TEST_F(UserTest, CursorChangesAreRecorded) {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW), wait = LoadCursor(0, IDC_WAIT);
  ASSERT_TRUE(arrow);
  ASSERT_TRUE(wait);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(LoadCursor(0, IDC_WAIT), wait);
  EXPECT_EQ(LoadCursor(0, MAKEINTRESOURCE(1)), 0);
  EXPECT_EQ(GetCursor(), arrow) << "the system starts with the arrow";
  // Two nested busy sections in the manner of a save-and-restore pair.
  HCURSOR saved = SetCursor(wait);
  HCURSOR savedOuter = saved;
  saved = SetCursor(wait);
  SetCursor(saved);
  saved = savedOuter;
  SetCursor(saved);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(win16::CurrentCursorName(), "IDC_ARROW");
  std::vector<std::string> expect;
  for (const char* name : {"IDC_WAIT", "IDC_WAIT", "IDC_WAIT", "IDC_ARROW"})
    expect.push_back(std::string("{\"event\":\"Cursor\",\"cursor\":\"") + name + "\"}");
  EXPECT_EQ(Events("Cursor"), expect);
}

TEST_F(UserTest, MenuOperations) {
  RegisterTestClass("M", win16::TaskInstance(win16::CurrentTask()));
  HWND hwnd =
      CreateWindow("M", "", WS_OVERLAPPED, 0, 0, 1, 1, 0, 0, win16::TaskInstance(win16::CurrentTask()), nullptr);
  // A null or invalid menu: the operations fail as the platform's do.
  for (HMENU bad : {HMENU(0), HMENU(0x1234)}) {
    EXPECT_EQ(CheckMenuItem(bad, 1, MF_CHECKED), -1);
    EXPECT_EQ(EnableMenuItem(bad, 1, MF_GRAYED | MF_DISABLED), -1);
    EXPECT_EQ(HiliteMenuItem(hwnd, bad, 1, MF_HILITE), FALSE);
  }
  HMENU bar = CreateMenu(), popup = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(popup, MF_STRING, 10, "&Open"));
  ASSERT_TRUE(AppendMenu(popup, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(bar, MF_POPUP, popup, "&File"));
  ASSERT_TRUE(AppendMenu(bar, MF_STRING, 20, "&Help"));
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_CHECKED), 0) << "found inside the pop-up";
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(bar, 20, MF_GRAYED | MF_DISABLED), 0);
  EXPECT_EQ(EnableMenuItem(bar, 20, MF_ENABLED), MF_GRAYED | MF_DISABLED);
  EXPECT_EQ(EnableMenuItem(bar, 0, MF_GRAYED | MF_BYPOSITION), 0);
  EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND), 0);
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MF_GRAYED | MF_POPUP);
  EXPECT_EQ(CheckMenuItem(bar, 99, MF_CHECKED), -1) << "no such item";
  EXPECT_TRUE(HiliteMenuItem(hwnd, bar, 20, MF_HILITE));
  EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND), MF_HILITE);
  EXPECT_FALSE(HiliteMenuItem(0, bar, 20, MF_HILITE)) << "no window";
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(popup)) << "pop-ups go with their menu";
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_CHECKED), -1);
}

TEST_F(UserTest, ProcedureInstancesAreTheProcedures) {
  FARPROC proc = reinterpret_cast<FARPROC>(&RecordingProc);
  FARPROC inst = MakeProcInstance(proc, win16::TaskInstance(win16::CurrentTask()));
  EXPECT_EQ(inst, proc);
  FreeProcInstance(inst);
  FreeProcInstance(nullptr);
}

}  // namespace
}  // namespace usertest
