// Message queues: posting, sending (direct calls, nested, across tasks, and the
// 0xFFFF broadcast), retrieval in the platform's order (posted messages, then
// the quit message, then paint), dispatch, and pointer-carrying lParams.
#include <algorithm>
#include <unordered_map>

#include "internal.h"

namespace win16::user {

namespace {
// Pointers passed as lParams, looked up both ways. Token n belongs to byToken[n - 1], and
// byPointer gives the same n with the tag added; the two must be changed together.
struct PointerTable {
  std::vector<const void*> byToken;
  std::unordered_map<const void*, LPARAM> byPointer;
};
PointerTable& Pointers() {
  static PointerTable table;
  return table;
}
// The top byte marks an lParam as a token and the low 24 bits hold its number, so the first
// pointer registered becomes 0x5A000001.
constexpr LPARAM kPointerTag = 0x5A000000;
constexpr LPARAM kPointerMask = 0x00FFFFFF;

// Two zeros mean no filter; otherwise both ends are included.
bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool MatchesWindow(HWND filter, HWND hwnd) { return filter == 0 || filter == hwnd || IsChild(filter, hwnd); }

Window* PaintCandidate(Task* t, HWND filter) {
  // Parents paint before their children, older windows before newer ones.
  Window* best = nullptr;
  // The map is ordered by handle, not by age, so all windows are looked at to find the lowest
  // serial.
  for (auto& [hwnd, w] : S().windows) {
    if (w->dead || w->task != t->htask || !w->updatePending || !MatchesWindow(filter, hwnd)) continue;
    if (!IsWindowVisible(hwnd)) continue;
    if (!best || w->serial < best->serial) best = w.get();
  }
  return best;
}
}  // namespace

// Tokens given out earlier no longer lead to their pointers after this.
void ResetPointerParams() {
  Pointers().byToken.clear();
  Pointers().byPointer.clear();
}

bool RetrieveMessage(Task* t, MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove, bool allowQuit) {
  for (auto it = t->queue.begin(); it != t->queue.end(); ++it) {
    if (!MatchesWindow(hwnd, it->hwnd)) continue;
    if (!InRange(it->message, lo, hi)) continue;
    *msg = *it;
    // Erasing invalidates the iterator, which is harmless only because the function returns
    // straight away.
    if (remove) t->queue.erase(it);
    return true;
  }
  // Quit is a flag and not a queue entry, so it waits until no posted message passes the filters.
  // The window and range filters do not apply to it, and a peek without removal leaves it set.
  if (allowQuit && t->quit) {
    *msg = MSG{0, WM_QUIT, WPARAM(t->quitCode), 0, ++S().messageTime, {0, 0}};
    if (remove) t->quit = false;
    return true;
  }
  // Paint messages are made up on the spot from updatePending. The remove argument has no effect
  // on them: the same window is offered again until its update is cleared, as DispatchMessage does
  // after the call.
  if (InRange(WM_PAINT, lo, hi)) {
    if (Window* w = PaintCandidate(t, hwnd)) {
      *msg = MSG{w->hwnd, WM_PAINT, 0, 0, ++S().messageTime, {0, 0}};
      return true;
    }
  }
  return false;
}

// Goes through the queues of all tasks, keeping the order of the messages that remain.
void PurgeWindowMessages(HWND hwnd) {
  for (auto& [_, t] : S().tasks) {
    auto& q = t->queue;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), q.end());
  }
}

LRESULT CallProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The window may be destroyed by its own procedure: keep it alive for the call.
  std::shared_ptr<Window> keep = S().windows.count(w->hwnd) ? S().windows[w->hwnd] : nullptr;
  // After the session has ended no procedure runs any more, and every call answers 0.
  WNDPROC proc = w->proc;
  if (!proc || S().sessionEnded) return 0;
  // Procedures that keep sending to each other would overflow the host's stack.
  struct Depth {
    // The count goes up before it is checked, so the 1000th nested call still runs and the 1001st
    // stops the run. The destructor takes it down again even when an exception passes through.
    int& n;
    explicit Depth(int& d) : n(++d) {}
    ~Depth() { --n; }
  } depth(S().procDepth);
  if (depth.n > kProcDepthLimit)
    StopRun("window procedures were nested more than " + std::to_string(kProcDepthLimit) + " deep");
  TaskScope scope(w->task);
  return proc(w->hwnd, msg, wParam, lParam);
}

}  // namespace win16::user

using namespace win16::user;

namespace win16 {

LPARAM PointerParam(const void* p) {
  if (!p) return 0;
  PointerTable& table = Pointers();
  // A pointer registered before gets its old token back, so repeated sends do not fill the table.
  auto it = table.byPointer.find(p);
  if (it != table.byPointer.end()) return it->second;
  if (table.byToken.size() >= size_t(kPointerMask)) table.byToken.clear(), table.byPointer.clear();
  table.byToken.push_back(p);
  // The number is taken after the push, so it starts at 1 and a token with number 0 is never
  // issued.
  LPARAM token = kPointerTag | LPARAM(table.byToken.size());
  table.byPointer[p] = token;
  return token;
}

void* ParamPointer(LPARAM lParam) {
  // An ordinary lParam without the tag, such as 0x00100020, gives null.
  if ((lParam & ~kPointerMask) != kPointerTag) return nullptr;
  size_t index = size_t(lParam & kPointerMask);
  PointerTable& table = Pointers();
  if (index == 0 || index > table.byToken.size()) return nullptr;
  return const_cast<void*>(table.byToken[index - 1]);
}

}  // namespace win16

BOOL GetMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax) {
  Task* self = CurTask();
  HTASK htask = self->htask;
  for (;;) {
    // The task is looked up again on each round, because other tasks' work or an idle step may
    // have ended it and left the pointer dangling.
    self = FindTask(htask);
    if (!self) {
      *lpmsg = MSG{0, WM_QUIT, 0, 0, 0, {0, 0}};
      return FALSE;
    }
    if (RetrieveMessage(self, lpmsg, hwnd, uMsgFilterMin, uMsgFilterMax, true, true)) {
      CountBusy();
      return lpmsg->message == WM_QUIT ? FALSE : TRUE;
    }
    // Other tasks get their turn first; an idle step is taken only when they had nothing to do.
    if (ServiceOtherTasks(self)) continue;
    ProgramLoopIdle(htask);
  }
}

BOOL PeekMessage(MSG* lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove) {
  Task* self = CurTask();
  bool remove = (fuRemove & PM_REMOVE) != 0;
  // Counted on every call, found or not, so that a program polling in a loop is noticed too.
  CountBusy();
  if (RetrieveMessage(self, lpmsg, hwnd, uFilterFirst, uFilterLast, remove, true)) return TRUE;
  if (fuRemove & PM_NOYIELD) return FALSE;
  HTASK htask = self->htask;
  if (!ServiceOtherTasks(self)) return FALSE;
  // The other tasks may have posted something here or ended this task, so it is looked up again
  // and its queue tried once more.
  self = FindTask(htask);
  return self && RetrieveMessage(self, lpmsg, hwnd, uFilterFirst, uFilterLast, remove, true) ? TRUE : FALSE;
}

BOOL WaitMessage(void) {
  Task* self = CurTask();
  HTASK htask = self->htask;
  for (;;) {
    self = FindTask(htask);
    MSG msg;
    // Only peeks, leaving the message for the GetMessage that follows. A pending quit or paint
    // ends the wait as well.
    if (!self || RetrieveMessage(self, &msg, 0, 0, 0, false, true)) return TRUE;
    if (ServiceOtherTasks(self)) continue;
    ProgramLoopIdle(htask);
  }
}

BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Each top-level window gets its own queue entry. The result is TRUE whatever the single posts
    // return.
    for (HWND top : win16::TopLevelWindows()) PostMessage(top, uMsg, wParam, lParam);
    return TRUE;
  }
  Task* t = nullptr;
  // Without a window the message goes to the calling task's own queue.
  if (hwnd == 0) {
    t = CurTask();
  } else {
    Window* w = FindWnd(hwnd);
    if (!w) return FALSE;
    t = FindTask(w->task);
  }
  if (!t) return FALSE;
  t->queue.push_back(MSG{hwnd, uMsg, wParam, lParam, ++S().messageTime, {0, 0}});
  return TRUE;
}

BOOL PostAppMessage(HTASK htask, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Task* t = FindTask(htask);
  if (!t) return FALSE;
  // The message has no window, so DispatchMessage ignores it and the receiving task must handle it
  // in its own loop.
  t->queue.push_back(MSG{0, uMsg, wParam, lParam, ++S().messageTime, {0, 0}});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  if (hwnd == HWND_BROADCAST) {
    // A procedure called here may destroy windows later in the list, so each is checked just
    // before its turn.
    for (HWND top : win16::TopLevelWindows())
      if (IsWindow(top)) SendMessage(top, uMsg, wParam, lParam);
    return 0;
  }
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  // Worked out before the call, since the window may be gone afterwards and the count must go down
  // exactly when it went up.
  bool interTask = w->task != s.current;
  if (interTask) ++s.sendDepth;
  LRESULT r;
  try {
    r = CallProc(w, uMsg, wParam, lParam);
  } catch (...) {
    // A stopped run leaves by exception; without this InSendMessage would go on answering TRUE.
    if (interTask) --s.sendDepth;
    throw;
  }
  if (interTask) --s.sendDepth;
  return r;
}

BOOL InSendMessage(void) { return S().sendDepth > 0 ? TRUE : FALSE; }

LONG DispatchMessage(const MSG* lpmsg) {
  if (!lpmsg || lpmsg->hwnd == 0) return 0;
  Window* w = FindWnd(lpmsg->hwnd);
  if (!w) return 0;
  // The handle is copied because the procedure may destroy the window, and it is looked up afresh
  // after the call.
  HWND hwnd = w->hwnd;
  LRESULT r = CallProc(w, lpmsg->message, lpmsg->wParam, lpmsg->lParam);
  // A procedure that never validates would otherwise be painted forever.
  if (lpmsg->message == WM_PAINT)
    if (Window* after = FindWnd(hwnd)) after->updatePending = after->erasePending = false;
  return r;
}

BOOL TranslateMessage(const MSG* lpmsg) {
  if (!lpmsg || lpmsg->message != WM_KEYDOWN) return FALSE;
  char c = 0;
  switch (lpmsg->wParam) {
    case VK_RETURN: c = '\r'; break;
    case VK_ESCAPE: c = 0x1B; break;
    case VK_TAB: c = '\t'; break;
    case 0x08: c = 0x08; break;
    case 0x20: c = ' '; break;
    default:
      // Digits pass unchanged and letters become lower case: key 0x41 gives the character 0x61.
      if ((lpmsg->wParam >= '0' && lpmsg->wParam <= '9'))
        c = char(lpmsg->wParam);
      else if (lpmsg->wParam >= 'A' && lpmsg->wParam <= 'Z')
        c = char(lpmsg->wParam - 'A' + 'a');
  }
  // Keys without a character, such as the arrows, queue nothing.
  if (!c) return FALSE;
  Window* w = FindWnd(lpmsg->hwnd);
  Task* t = w ? FindTask(w->task) : CurTask();
  if (!t) return FALSE;
  // The character comes next, ahead of anything queued after the key.
  t->queue.push_front(MSG{lpmsg->hwnd, WM_CHAR, WPARAM(BYTE(c)), lpmsg->lParam, ++S().messageTime, {0, 0}});
  return TRUE;
}

void PostQuitMessage(int16_t nExitCode) {
  Task* t = CurTask();
  // Sets the flag that RetrieveMessage turns into WM_QUIT once posted messages are used up. A
  // second call before then replaces the exit code.
  t->quit = true;
  t->quitCode = nExitCode;
}

HTASK GetWindowTask(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w ? w->task : 0;
}
