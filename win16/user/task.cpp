// Tasks and the cooperative scheduler: the running task's loop, the service
// tasks emptied whenever it waits, idle steps that hand control to the scripted
// user, and the guards that stop a run that would never end.
#include <algorithm>
#include <cctype>
#include <vector>

#include "internal.h"
#include "win16host/dialogsim.h"
#include "win16/kernel.h"
#include "win16host/inputsim.h"
#include "win16host/machine.h"

namespace win16::user {

namespace {
// Messages handled without the machine ever becoming idle before a run is taken
// for a busy loop.
constexpr long kBusyLimit = 5'000'000;

// Ended tasks keep their entry in s.tasks, so their handles are not given out again until
// ResetUser clears the map. Zero is skipped because it means no task.
HTASK AllocTaskHandle() {
  State& s = S();
  while (s.tasks.count(s.nextTask) || s.nextTask == 0) s.nextTask = HTASK(s.nextTask + 0x20);
  HTASK h = s.nextTask;
  s.nextTask = HTASK(s.nextTask + 0x20);
  return h;
}

// Unlike task handles, an instance value can return once its task has ended, because only live
// tasks are checked.
HINSTANCE AllocInstance() {
  State& s = S();
  for (;;) {
    HINSTANCE h = s.nextInst;
    s.nextInst = HINSTANCE(s.nextInst + 0x10);
    if (h == 0) continue;
    bool used = false;
    for (auto& [_, t] : s.tasks)
      if (t->alive && t->inst == h) used = true;
    if (!used) return h;
  }
}

// The map owns the task; the returned pointer is borrowed. The module name is stored in upper
// case, which RunWinMain relies on when it compares names.
Task* NewTask(const TaskStart& start, bool service) {
  State& s = S();
  auto t = std::make_shared<Task>();
  t->htask = AllocTaskHandle();
  t->inst = start.hInstance ? start.hInstance : AllocInstance();
  t->module = Upper(start.module);
  t->service = service;
  t->relocate = start.relocate;
  s.tasks[t->htask] = t;
  return t.get();
}

// A program that only yields still counts as busy, so a loop around a yield also reaches
// kBusyLimit.
void EnsureYieldHook() {
  SetYieldHook([] {
    CountBusy();
    ServiceOtherTasks(CurTask());
  });
}

// Marks the record dead but leaves it in the map. alive is cleared first so that the search below
// does not count this task; the module's classes go only with its last live task. The idle count
// restarts for whoever runs next.
void EndTaskRecord(Task* t) {
  State& s = S();
  t->alive = false;
  t->queue.clear();
  bool moduleLives = false;
  for (auto& [_, o] : s.tasks)
    if (o->alive && o->module == t->module) moduleLives = true;
  if (!moduleLives) DropModuleClasses(t->module);
  s.idleSteps = 0;
}
}  // namespace

State& S() {
  static State state;
  return state;
}

// Does not return. The transcript entry and the RunEnd notice come before the throw, while the
// windows of the run still exist for observers to look at.
void StopRun(const std::string& reason) {
  Transcript("Stopped", {{"reason", reason}});
  NotifyScreen(ScreenEvent::RunEnd, 0);
  throw RunStopped(reason);
}

Task* FindTask(HTASK htask) {
  auto it = S().tasks.find(htask);
  return it == S().tasks.end() || !it->second->alive ? nullptr : it->second.get();
}

// Does not return null: if the current handle names no live task, an anonymous one is created and
// made current.
Task* CurTask() {
  State& s = S();
  if (Task* t = FindTask(s.current)) return t;
  // The host itself (a test calling the platform directly) runs as an anonymous task.
  TaskStart start;
  start.module = "";
  s.current = NewTask(start, false)->htask;
  return FindTask(s.current);
}

void CountBusy() {
  // IdleStep sets the count back to zero, so the limit applies to messages handled between two
  // idle steps.
  if (++S().busySteps > kBusyLimit)
    StopRun("the program handled " + std::to_string(kBusyLimit) + " messages without waiting for the user");
}

// Repeats until a full pass handles nothing, since one service task may post to another that was
// already emptied. Returns whether any message was handled, so that the caller looks at its own
// queue again before idling.
bool ServiceOtherTasks(Task* self) {
  State& s = S();
  bool any = false;
  for (bool progress = true; progress;) {
    progress = false;
    // Handlers may start or end tasks, so the pass walks a copy. The shared pointers keep each
    // record valid, and alive is tested again before each message.
    std::vector<std::shared_ptr<Task>> tasks;
    for (auto& [_, t] : s.tasks)
      if (t->alive && t->service && t.get() != self) tasks.push_back(t);
    for (auto& t : tasks) {
      MSG msg;
      while (t->alive && RetrieveMessage(t.get(), &msg, 0, 0, 0, true, true)) {
        any = progress = true;
        CountBusy();
        if (msg.message == WM_QUIT) {
          EndTask(t->htask);
          break;
        }
        // Makes the service task current for this one message; the scope restores the caller's
        // task even if a handler throws.
        TaskScope scope(t->htask);
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  return any;
}

namespace {
// A message box is checked first, so it wins over a dialog that is active at the same time.
const char* WaitingIn() {
  if (!S().boxes.empty()) return "messagebox";
  return ActiveDialog() ? "dialog" : "loop";
}
}  // namespace

// Performs at most one thing per call, in a fixed order: queued input, idle observers, the next
// scripted action, then the live person or onScriptEnd. The caller goes back to its message loop
// in between, so the effects of each step are handled before the next.
void IdleStep(const std::function<bool(const ScriptAction&)>& onAction, const std::function<void()>& onScriptEnd,
              const std::function<bool(const InputEvent&)>& onInput) {
  State& s = S();
  // Queued input is the user acting, not the machine idling.
  if (!s.input.empty()) {
    InputEvent e = s.input.front();
    s.input.pop_front();
    s.busySteps = 0;
    RouteInput(e, onInput);
    return;
  }
  // A live person may leave the program idle for any length of time, so the limit applies only to
  // unattended runs.
  if (s.idleSteps >= kIdleStepLimit && !s.live)
    StopRun("the program did not end after " + std::to_string(kIdleStepLimit) + " idle steps");
  ++s.idleSteps;
  s.busySteps = 0;
  // Copied because an observer may remove itself or add others while the list is walked.
  std::vector<std::function<bool()>> observers;
  for (auto& [_, o] : s.idleObservers) observers.push_back(o);
  bool acted = false;
  // The call stands on the left of || so that every observer runs, even after one has reported
  // that it acted.
  for (auto& o : observers) acted = o() || acted;
  if (acted) return;
  ScriptAction a;
  if (!NextScriptAction(&a)) {
    // A person at the machine answers for themselves: the program waits.
    if (s.live) {
      InputEvent e;
      if (!s.live(WaitingIn(), &e)) StopRun("the person's session ended before the program did");
      RouteInput(e, onInput);
      return;
    }
    if (onScriptEnd) onScriptEnd();
    return;
  }
  std::string word = a.ToString();
  // Keeps the action name alone: click "Save" becomes click. The text is logged as a field of its
  // own.
  word = word.substr(0, word.find(' '));
  if (a.kind == ScriptAction::Type || a.kind == ScriptAction::Key || a.kind == ScriptAction::Click ||
      a.kind == ScriptAction::Choose)
    Transcript("Input", {{"action", word}, {"text", a.text}});
  else
    Transcript("Input", {{"action", word}});
  // Wait has used up this idle step, and that is its whole effect.
  if (a.kind == ScriptAction::Wait) return;
  if (a.kind == ScriptAction::EndSession) {
    DeliverEndSession();
    return;
  }
  // An action that nothing accepts is still consumed. It is logged as ignored and not tried again.
  if (!onAction || !onAction(a)) Transcript("InputIgnored", {{"action", a.ToString()}});
}

void ProgramLoopIdle(HTASK htask) {
  // The user may close the main window through its system menu.
  auto close = [htask] {
    // Posted, not sent, so the close runs from the program's own message loop. A disabled main
    // window, as under a modal dialog, or a hidden one refuses it.
    HWND main = win16::TaskMainWindow(htask);
    if (!main || !IsWindowEnabled(main) || !IsWindowVisible(main)) return false;
    PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  };
  // Keys and text go to the focus, or the active window, as a person's would.
  auto keys = [](const win16::ScriptAction& a) {
    if (!GetFocus() && !GetActiveWindow()) return false;
    if (a.kind == win16::ScriptAction::Type) {
      QueueText(a.text);
      return true;
    }
    uint8_t vk = 0;
    bool shift = false, alt = false;
    if (!win16::ParseKeyName(a.text, &vk, &shift, &alt)) return false;
    QueueKeyPress(vk, shift, alt);
    return true;
  };
  IdleStep(
      [&](const win16::ScriptAction& a) {
        if (a.kind == win16::ScriptAction::Close) return close();
        if (a.kind == win16::ScriptAction::Key || a.kind == win16::ScriptAction::Type) return keys(a);
        return false;
      },
      [&] { close(); });
}

// Asks the windows in turn and stops at the first refusal. Those asked, the refusing one included,
// then hear the result: if A agrees and B refuses, both get WM_ENDSESSION with FALSE and C hears
// nothing. Returns only on refusal; agreement leaves by exception.
bool DeliverEndSession() {
  std::vector<HWND> asked;
  bool agreed = true;
  for (HWND hwnd : TopLevelWindows()) {
    // An earlier window's handler may have destroyed this one.
    if (!IsWindow(hwnd)) continue;
    asked.push_back(hwnd);
    if (SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0) == 0) {
      agreed = false;
      break;
    }
  }
  for (HWND hwnd : asked)
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_ENDSESSION, agreed ? TRUE : FALSE, 0);
  Transcript("EndSession", {{"agreed", agreed}});
  if (agreed) {
    // Windows ends here: the tasks go as they stand, from inside whatever
    // loop they wait in.
    S().sessionEnded = true;
    throw SessionEnded();
  }
  return agreed;
}

}  // namespace win16::user

namespace win16 {

using namespace win16::user;

// Returns the state to its starting values, including the first handles, so that runs after a
// reset number their windows and tasks alike. The screen hook and the DC hooks are not cleared
// here.
void ResetUser() {
  State& s = S();
  s.windows.clear();
  s.topLevel.clear();
  // System classes (controls, the dialog class) are part of the platform and stay.
  std::erase_if(s.classes, [](auto& c) { return !c->system; });
  s.tasks.clear();
  s.current = 0;
  s.nextHwnd = 0x2000;
  s.nextTask = 0x0A00;
  s.nextInst = 0x1000;
  s.focus = s.active = 0;
  s.cascade = 0;
  s.nextSerial = 1;
  s.messageTime = 0;
  s.sendDepth = s.runDepth = s.procDepth = 0;
  s.idleSteps = 0;
  s.busySteps = 0;
  s.sessionEnded = false;
  s.boxes.clear();
  s.screenObservers.clear();
  s.idleObservers.clear();
  ResetScript();
  ResetCursors();
  ResetMenus();
  ResetInput();
  ResetPointerParams();
  EnsureYieldHook();
}

// Runs a program to its end and returns its exit code. Runs can nest, and runDepth tells the
// outermost one, which resets the guards and reports RunEnd.
int16_t RunWinMain(WinMainProc winMain, const TaskStart& start) {
  State& s = S();
  EnsureYieldHook();
  bool outermost = s.runDepth == 0;
  if (outermost) {
    s.idleSteps = 0;
    s.busySteps = 0;
    s.sessionEnded = false;
  }
  // Must be looked up before NewTask, or the new task would find itself as its own previous
  // instance. An unnamed module gets 0.
  HINSTANCE prev = 0;
  {
    std::string module = Upper(start.module);
    for (auto& [_, t] : s.tasks)
      if (t->alive && t->module == module && !module.empty()) prev = t->inst;
  }
  Task* t = NewTask(start, false);
  HTASK htask = t->htask;
  HINSTANCE inst = t->inst;
  // WinMain receives a writable, zero-terminated copy, which lives until this call returns.
  std::vector<char> cmdLine(start.cmdLine.begin(), start.cmdLine.end());
  cmdLine.push_back('\0');
  int16_t rc = 0;
  {
    TaskScope scope(htask);
    ++s.runDepth;
    try {
      rc = winMain(inst, prev, cmdLine.data(), start.nCmdShow);
    } catch (const SessionEnded&) {
      --s.runDepth;
      if (outermost) NotifyScreen(ScreenEvent::RunEnd, 0);
      // The session is over, so the windows vanish without messages. A nested run rethrows so that
      // each outer program ends too; the outermost returns 0.
      DropTaskWindows(htask);
      if (start.recordQuit) Transcript("TaskEnded", {{"reason", "the session ended"}});
      if (Task* dead = FindTask(htask)) EndTaskRecord(dead);
      if (!outermost) throw;
      return 0;
    } catch (...) {
      // Any other exception, RunStopped among them, passes on to the caller at every depth after
      // the same silent clean-up. StopRun has already sent RunEnd.
      --s.runDepth;
      DropTaskWindows(htask);
      if (Task* dead = FindTask(htask)) EndTaskRecord(dead);
      throw;
    }
    --s.runDepth;
    if (outermost) NotifyScreen(ScreenEvent::RunEnd, 0);
    // A normal end destroys the remaining windows with their messages, still inside the task's
    // scope.
    DestroyTaskWindows(htask);
  }
  if (start.recordQuit) Transcript("Quit", {{"code", int(rc)}});
  if (Task* done = FindTask(htask)) EndTaskRecord(done);
  return rc;
}

HTASK StartServiceTask(const TaskStart& start) {
  EnsureYieldHook();
  return NewTask(start, true)->htask;
}

// The task is looked up again after its windows are destroyed, because their handlers may have
// ended it already.
void EndTask(HTASK htask) {
  Task* t = FindTask(htask);
  if (!t) return;
  {
    TaskScope scope(htask);
    DestroyTaskWindows(htask);
  }
  if ((t = FindTask(htask))) EndTaskRecord(t);
}

// A handle that names no live task leaves the current task as it is; the destructor restores the
// saved one in either case.
TaskScope::TaskScope(HTASK htask) : saved_(S().current) {
  if (FindTask(htask)) S().current = htask;
}

TaskScope::~TaskScope() { S().current = saved_; }

HTASK CurrentTask() { return CurTask()->htask; }

bool SessionHasEnded() { return S().sessionEnded; }

HINSTANCE TaskInstance(HTASK htask) {
  Task* t = FindTask(htask);
  return t ? t->inst : 0;
}

bool IsTaskAlive(HTASK htask) { return FindTask(htask) != nullptr; }

// The lowest serial wins, so this is the oldest surviving window that is not a child, whatever its
// place in the Z order or its visibility.
HWND TaskMainWindow(HTASK htask) {
  const Window* best = nullptr;
  for (auto& [hwnd, w] : S().windows)
    if (!w->dead && w->task == htask && !(w->style & WS_CHILD) && (!best || w->serial < best->serial)) best = w.get();
  return best ? best->hwnd : 0;
}

// Own messages come first, then the service tasks, and only when both are empty an idle step.
// Without a done callback it runs until the task is gone or an exception leaves it.
void RunModalLoop(const ModalLoop& given) {
  // A copy, so that AttachDialogUser can work on the loop without changing the caller's.
  ModalLoop loop = given;
  if (loop.dialog && !loop.onAction) AttachDialogUser(loop.dialog, &loop);
  Task* self = CurTask();
  HTASK htask = self->htask;
  while (!loop.done || !loop.done()) {
    // A message handled in the last round may have ended the task.
    self = FindTask(htask);
    if (!self) return;
    MSG msg;
    if (RetrieveMessage(self, &msg, 0, 0, 0, true, false)) {
      CountBusy();
      // True means that the message was consumed, as for dialog keys, so it is neither translated
      // nor dispatched.
      if (loop.preDispatch && loop.preDispatch(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      continue;
    }
    if (ServiceOtherTasks(self)) continue;
    IdleStep(loop.onAction, loop.onScriptEnd, loop.onInput);
  }
}

}  // namespace win16
