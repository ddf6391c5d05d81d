// Queues, sending and posting across tasks, the broadcast, retrieval order,
// painting, and the service tasks that run while the current task waits.
#include "user_fixture.h"
#include "win16/kernel.h"

namespace usertest {
namespace {

// These tests drive sending, posting, retrieval and painting from the test's own task, with
// service tasks as the other party. Service tasks run when a message is sent to their windows or
// when the test's task yields or waits. Windows are created through Make, which takes the instance
// of whichever task is current. Tests script replies through the shared gHandler, where nullopt
// leaves the message to the fixture's procedure, and read arrivals back from the shared gLog. A
// test that counts log entries clears gLog after creating its windows, so that creation messages
// stay out of the count.
class MessageTest : public UserTest {
 protected:
  HINSTANCE inst() { return win16::TaskInstance(win16::CurrentTask()); }
  HWND Make(const char* cls, DWORD style = WS_OVERLAPPED, HWND parent = 0, HMENU id = 0) {
    return CreateWindow(cls, "", style, 0, 0, 50, 50, parent, id, win16::TaskInstance(win16::CurrentTask()), nullptr);
  }
  // A service task of `module` with one window of its own class `cls` in *wnd.
  HTASK StartServer(const char* module, const char* cls, HWND* wnd) {
    win16::TaskStart start;
    start.module = module;
    HTASK task = win16::StartServiceTask(start);
    // Make reads the current task, so the new task has to be current before the class is
    // registered and the window created. The scope ends on return, which puts the caller's task
    // back.
    win16::TaskScope scope(task);
    EXPECT_TRUE(RegisterTestClass(cls, win16::TaskInstance(task)));
    *wnd = Make(cls);
    return task;
  }
};

TEST_F(MessageTest, RetrievalOrder) {
  ASSERT_TRUE(RegisterTestClass("Q", inst()));
  HWND hwnd = Make("Q");
  ShowWindow(hwnd, SW_SHOWNORMAL);  // leaves it to be painted
  PostMessage(hwnd, WM_USER + 1, 1, 10);
  // Posted between the two messages on purpose: the quit request waits until the posted messages
  // are used up, so WM_USER + 2 still comes out ahead of it.
  PostQuitMessage(3);
  PostMessage(hwnd, WM_USER + 2, 2, 20);
  // Posted messages in order, then the quit message, then painting.
  struct Expect {
    UINT msg;
    WPARAM wParam;
    // GetMessage returns FALSE for WM_QUIT alone. The loop below runs over the table and not on
    // this result, so it goes on past the quit to the paint message.
    BOOL result;
  } expect[] = {{WM_USER + 1, 1, TRUE}, {WM_USER + 2, 2, TRUE}, {WM_QUIT, 3, FALSE}, {WM_PAINT, 0, TRUE}};
  for (const Expect& e : expect) {
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), e.result);
    EXPECT_EQ(msg.message, e.msg);
    EXPECT_EQ(msg.wParam, e.wParam);
    // WM_PAINT stems from the window's invalid area, not from a queued entry, so the procedure has
    // to run before the last peek can find nothing.
    if (msg.message == WM_PAINT) DispatchMessage(&msg);
  }
  // Painting validated the window: nothing is left.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, PeekFilterAndNoRemove) {
  ASSERT_TRUE(RegisterTestClass("Q", inst()));
  HWND a = Make("Q"), b = Make("Q");
  PostMessage(a, WM_USER, 0, 0);
  PostMessage(b, WM_USER + 5, 0, 0);
  MSG msg;
  // The window filter passes over the older message for a. PM_NOREMOVE leaves b's message queued,
  // so the next peek finds it again, this time by its number: WM_USER + 5 lies within the range,
  // a's WM_USER just below it.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 1, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, PostingToAWindowThatIsGone) {
  ASSERT_TRUE(RegisterTestClass("Q", inst()));
  HWND hwnd = Make("Q");
  EXPECT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
  DestroyWindow(hwnd);
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_FALSE(PostMessage(0x7FF0, WM_USER, 0, 0));
  // A send has no failure result of its own; for a window that is gone it simply yields 0.
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
  // What was queued for it went with it.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

// SendMessage calls the procedure at once, in the receiver's task, nesting freely.
TEST_F(MessageTest, SendRunsInTheReceiversTask) {
  HWND srv;
  HTASK server = StartServer("SERVER", "SRV", &srv);
  ASSERT_TRUE(RegisterTestClass("CLI", inst()));
  HWND cli = Make("CLI");
  HTASK me = win16::CurrentTask();
  gLog.clear();
  gHandler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == srv && msg == WM_USER) {
      EXPECT_TRUE(InSendMessage());
      // The client's procedure answers 41 while the client's own SendMessage is still pending, and
      // adding 1 here makes the 42 that the outer call returns.
      return SendMessage(HWND(wParam), WM_USER + 1, 0, 0) + 1;  // back to the sender, nested
    }
    if (hwnd == cli && msg == WM_USER + 1) return 41;
    return std::nullopt;
  };
  EXPECT_EQ(SendMessage(srv, WM_USER, cli, 0), 42);
  EXPECT_FALSE(InSendMessage());
  EXPECT_EQ(win16::CurrentTask(), me);
  ASSERT_EQ(gLog.size(), 2u);
  // The log holds the task that was current when the procedure ran: the server for the outer
  // message, the client for the nested one.
  EXPECT_EQ(gLog[0].task, server);
  EXPECT_EQ(gLog[1].task, me);
}

TEST_F(MessageTest, BroadcastReachesEveryTopLevelWindow) {
  HWND hidden;
  // Created without WS_VISIBLE and in another task; neither may keep the broadcast from reaching
  // it.
  StartServer("OTHER", "B", &hidden);
  ASSERT_TRUE(RegisterTestClass("B", inst()));
  HWND mine = Make("B", WS_OVERLAPPED | WS_VISIBLE);
  HWND disabled = Make("B", WS_OVERLAPPED | WS_DISABLED);
  HWND child = Make("B", WS_CHILD, mine, HMENU(1));
  gLog.clear();
  SendMessage(HWND_BROADCAST, WM_USER + 7, 0, 0);
  std::vector<HWND> reached;
  for (const Msg& m : gLog)
    if (m.msg == WM_USER + 7) reached.push_back(m.hwnd);
  // Both lists are sorted because the order of delivery is not under test.
  std::sort(reached.begin(), reached.end());
  std::vector<HWND> expect = {hidden, mine, disabled};
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(reached, expect) << "children are not reached";
  (void)child;

  gLog.clear();
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER + 8, 0, 0));
  MSG msg;
  int mineGot = 0;
  while (PeekMessage(&msg, 0, WM_USER + 8, WM_USER + 8, PM_REMOVE | PM_NOYIELD)) ++mineGot;
  // The two are mine and disabled. The copy for hidden belongs to the other task's queue, and the
  // child gets none.
  EXPECT_EQ(mineGot, 2);
}

// A conversation in the manner of DDE: the client broadcasts a sent initiate,
// the server answers with a sent acknowledgement during the broadcast; the
// client posts a request, which the server handles only once the client waits;
// the server's posted answer then reaches the client's loop.
TEST_F(MessageTest, ServiceTaskRunsWhileTheClientWaits) {
  constexpr UINT kInitiate = WM_DDE_INITIATE, kAck = WM_DDE_ACK, kExecute = WM_DDE_EXECUTE;
  HWND srv;
  StartServer("SERVER", "SRV", &srv);
  ASSERT_TRUE(RegisterTestClass("CLI", inst()));
  HWND cli = Make("CLI");
  HWND answered = 0;
  bool executed = false;
  gHandler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // wParam carries the client's window, to which the answer goes.
    if (hwnd == srv && msg == kInitiate && HWND(wParam) != srv) {
      // Sent, not posted, so that the client has the acknowledgement before its broadcast returns.
      SendMessage(HWND(wParam), kAck, srv, 0);
      return 0;
    }
    if (hwnd == srv && msg == kExecute) {
      executed = true;
      PostMessage(HWND(wParam), kAck, srv, 0);
      return 0;
    }
    if (hwnd == cli && msg == kAck) {
      // The first acknowledgement answers the initiate and is remembered; the next one answers the
      // execute and ends the client's loop.
      if (!answered)
        answered = HWND(wParam);
      else
        PostQuitMessage(0);
      return 0;
    }
    return std::nullopt;
  };
  SendMessage(HWND_BROADCAST, kInitiate, cli, 0);
  EXPECT_EQ(answered, srv) << "the answer arrived during the broadcast";
  PostMessage(srv, kExecute, cli, 0);
  EXPECT_FALSE(executed) << "the server runs only when the client yields";
  Yield();
  EXPECT_TRUE(executed) << "Yield lets the server run";
  MSG msg;
  // The counter keeps a missing quit message from looping without end. At the limit the failing
  // test still increments it, leaving 11, so the check below fails.
  int loops = 0;
  while (GetMessage(&msg, 0, 0, 0) && loops++ < 10) DispatchMessage(&msg);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_LT(loops, 10);
}

TEST_F(MessageTest, ServiceTaskEndsOnItsQuitMessage) {
  HWND srv;
  HTASK server = StartServer("SERVER", "SRV", &srv);
  gHandler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // This runs in the server's task, so the quit message ends the server's loop and not the
    // test's.
    if (hwnd == srv && msg == WM_USER) PostQuitMessage(0);
    return std::nullopt;
  };
  PostMessage(srv, WM_USER, 0, 0);
  Yield();
  EXPECT_FALSE(win16::IsTaskAlive(server));
  EXPECT_FALSE(IsWindow(srv));
  // The window still receives one WM_DESTROY as its task ends.
  EXPECT_EQ(Only(MessagesOf(srv), {WM_DESTROY}), std::vector<UINT>{WM_DESTROY});
}

TEST_F(MessageTest, EndlessNestedSendingIsStopped) {
  ASSERT_TRUE(RegisterTestClass("REC", inst()));
  HWND hwnd = Make("REC");
  gHandler = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // No level returns before the next send, so the nesting grows until the limit throws
    // RunStopped out through all the pending calls.
    if (msg == WM_USER) return SendMessage(h, WM_USER, 0, 0);
    return std::nullopt;
  };
  EXPECT_THROW(SendMessage(hwnd, WM_USER, 0, 0), win16::RunStopped);
  ASSERT_EQ(Events("Stopped").size(), 1u);
  EXPECT_NE(Events("Stopped")[0].find("nested more than 1000 deep"), std::string::npos);
  gHandler = nullptr;
  EXPECT_EQ(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0), 0) << "sending works again";
}

TEST_F(MessageTest, BeginPaintErasesWithTheClassBrush) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = inst();
  wc.hbrBackground = 0x0777;
  wc.lpszClassName = "PAINT";
  ASSERT_TRUE(RegisterClass(&wc));
  std::vector<std::pair<HWND, HBRUSH>> erased;
  int released = 0;
  win16::DcHooks hooks;
  hooks.getDC = [](HWND) -> HDC { return 0x0055; };
  // Counts a release only if it hands back the handle that getDC gave out.
  hooks.releaseDC = [&](HWND, HDC hdc) { released += hdc == 0x0055; };
  hooks.erase = [&](HWND hwnd, HDC, HBRUSH brush) { erased.push_back({hwnd, brush}); };
  win16::SetDcHooks(hooks);
  HWND hwnd = CreateWindow("PAINT", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, inst(), nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  // WM_PAINT is logged first because the erase message is sent from inside its handling, by
  // BeginPaint.
  EXPECT_EQ(Only(MessagesOf(hwnd), {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  ASSERT_EQ(erased.size(), 1u);
  EXPECT_EQ(erased[0].second, 0x0777);
  EXPECT_EQ(released, 1);
  PAINTSTRUCT ps;
  // With the window already validated, BeginPaint still supplies a DC but asks for no erasing.
  EXPECT_EQ(BeginPaint(hwnd, &ps), 0x0055);
  EXPECT_FALSE(ps.fErase);
  // The window is 100 wide and loses 4 on each side, so the client area ends at 92.
  EXPECT_EQ(ps.rcPaint.right, 100 - 2 * 4);
  EndPaint(hwnd, &ps);
  EXPECT_EQ(erased.size(), 1u) << "nothing left to erase";
  // The hooks belong to GDI and outlive a reset of USER.
  win16::ResetUser();
  EXPECT_EQ(GetDC(0), 0x0055);
}

TEST_F(MessageTest, PaintingIsNotRepeatedForAProcedureThatNeverValidates) {
  ASSERT_TRUE(RegisterTestClass("LAZY", inst()));
  HWND hwnd = Make("LAZY", WS_OVERLAPPED | WS_VISIBLE);
  gHandler = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The area stays invalid, which on Windows would bring WM_PAINT back again and again; here the
    // second peek must find nothing.
    if (msg == WM_PAINT) return 0;  // no BeginPaint
    return std::nullopt;
  };
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessage(&msg);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  (void)hwnd;
}

}  // namespace
}  // namespace usertest
