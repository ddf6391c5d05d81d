// Host-side (modern C++) interface of the simulated USER: tasks and the
// scheduler, the scripted user, modal loops for message boxes and dialogs,
// window enumeration for the screen renderer, and the hooks through which GDI
// plugs in. The installer's own code never includes this header.
//
// The simulation is single-threaded and cooperative, as Windows 3.1 is. A task
// is a message queue plus the windows created while it is current. A task
// started with RunWinMain runs its own message loop on the caller's stack; a
// service task (StartServiceTask) has no loop of its own: its queue is emptied,
// message by message, whenever the running task waits (GetMessage with an empty
// queue, Yield, a modal loop). When no queue that can run holds anything, the
// machine is idle and the scripted user takes its next action.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "win16/user.h"

namespace win16 {

// --- Reset --------------------------------------------------------------------
// Forgets every task, window, application class, menu, cursor, queue and the
// script: USER as at power-on, with one anonymous task current (so a test may
// call the platform directly). Installs the kernel's yield hook. System classes
// and the GDI and screen hooks belong to the other layers and stay.
void ResetUser();

// --- Tasks --------------------------------------------------------------------
using WinMainProc = int16_t (*)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t nCmdShow);

struct TaskStart {
  std::string module = "INSTALL";  // module name; instances of one module share classes
  HINSTANCE hInstance = 0;         // 0: USER assigns a fresh instance handle
  std::string cmdLine;
  int16_t nCmdShow = SW_SHOWNORMAL;
  // When the same module's code is loaded more than once on the host (one copy
  // per instance), a window procedure registered by another instance is passed
  // through this to find the same procedure in this instance's copy, as Windows
  // would run it with this instance's data. Empty: procedures are used as they are.
  std::function<void*(void*)> relocate;
  // Record the Quit {code} event when WinMain returns.
  bool recordQuit = true;
};

// Runs `winMain` as a new task: a new instance (distinct HINSTANCE), the
// previous instance handle of a running task of the same module (0 for the
// first), the command line and show command. Returns WinMain's result. After it
// returns, the screen hook sees RunEnd (for the outermost run), the task's
// remaining windows are destroyed (their procedures get WM_DESTROY, as when a
// Windows task ends), Quit {code} is recorded, and the module's classes go when
// its last instance has ended. May be called from inside another task: a
// second copy started while the first waits in a message box, for instance from
// an AddScreenObserver callback on ScreenEvent::MessageBox. The second copy gets
// the first one's instance as hPrevInstance and finds the class it registered.
// Its globals must be its own: either the module's code is loaded twice (a
// shared object copied to two names and opened with dlopen, the platform staying
// in the main program; `relocate` then maps a procedure of one copy to the
// other, e.g. by dladdr and dlsym), or the caller saves and restores them
// around the inner run. Throws RunStopped.
int16_t RunWinMain(WinMainProc winMain, const TaskStart& start = TaskStart());

// An event-driven task (a simulated program with no loop of its own). Windows
// are created in it inside a TaskScope.
HTASK StartServiceTask(const TaskStart& start);
// Destroys the task's windows and drops its queue.
void EndTask(HTASK htask);

// Makes a task current for the lifetime of the scope.
class TaskScope {
 public:
  explicit TaskScope(HTASK htask);
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

 private:
  HTASK saved_;
};

HTASK CurrentTask();
HINSTANCE TaskInstance(HTASK htask);
bool IsTaskAlive(HTASK htask);
// The task's main window: its first top-level window that still exists.
HWND TaskMainWindow(HTASK htask);

// Called each time the machine is idle, before the scripted user acts: a
// simulated program that answers late (after the user's next action, say) does
// its work here. Returning true means it sent or posted something: the loop
// looks at the queues again and the user does not act this time. The idle
// step counts towards the limit either way. ResetUser drops observers.
int AddIdleObserver(std::function<bool()> observer);
void RemoveIdleObserver(int id);

// Thrown out of GetMessage or a modal loop when the program has neither quit
// nor finished after 1,000 idle steps in a row (scripted waits included), when
// it has processed 5,000,000 messages without ever waiting, or when window
// procedures are nested more than 1,000 deep (sending to each other endlessly).
// The screen hook sees RunEnd and a Stopped event is recorded before it is thrown.
class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(const std::string& what) : std::runtime_error(what) {}
};
inline constexpr int kIdleStepLimit = 1000;

// The session's end was agreed: every window asked has had WM_ENDSESSION with
// TRUE, and Windows now ends the tasks as they stand. Thrown from the idle step
// that delivered it and caught by RunWinMain, which ends each task on the way
// out (its windows dropped without another message, TaskEnded recorded) and
// returns 0 from the outermost run. From then until ResetUser or the next
// outermost RunWinMain no window procedure runs: nothing of a program runs
// after its WM_ENDSESSION. A host that waits in GetMessage itself, outside
// RunWinMain, sees the exception.
class SessionEnded : public std::runtime_error {
 public:
  SessionEnded() : std::runtime_error("the Windows session ended") {}
};
// True once an agreed end of session has ended the tasks.
bool SessionHasEnded();

// --- The scripted user ---------------------------------------------------------
// Script: actions separated by ';', blanks around them ignored, words in any
// case. Arguments are a word or double-quoted text ("" inside quotes is one
// quote; a backslash is an ordinary character):
//   ok | cancel | yes | no | abort | retry | ignore   answer a message box
//   close                 idle: the main window's system-menu Close; box: Escape
//   endsession            Windows ends: WM_QUERYENDSESSION to every top-level
//                         window, then WM_ENDSESSION (also from inside a box)
//   wait                  one idle step passes
//   type TEXT             type the text into the focus (not on a box)
//   key NAME              press the key (ParseKeyName's names: "enter",
//                         "shift+tab", "alt+f4", ...), as a person's would
//   click LABEL           dialogs and boxes: press the button with this text
//                         (an unquoted label runs to the ';')
//   choose DOSPATH        open-file dialog: choose this file (or directory)
struct ScriptAction {
  enum Kind { Ok, Cancel, Yes, No, Abort, Retry, Ignore, Close, EndSession, Wait, Type, Key, Click, Choose };
  Kind kind;
  std::string text;  // Type: the text; Key: the key's name, lower case; Click: the label
  std::string ToString() const;
};

// Parses `script` into the actions; false with a reason in *error (and nothing
// changed) when it does not parse.
bool ParseScript(std::string_view script, std::vector<ScriptAction>* out, std::string* error);
// Replaces the script (the tool's --input). False with a reason on a parse error.
bool SetScript(std::string_view script, std::string* error);
// Sets the script from machine.ini [Input] Script= (none: an empty script).
bool LoadMachineScript(std::string* error);
// Actions not yet taken.
std::vector<ScriptAction> RemainingScript();

// --- Modal loops ---------------------------------------------------------------
// A message box's or dialog's own loop. It dispatches the current task's sent
// and posted messages (and runs the service tasks) until done() holds; when the
// machine is idle the scripted user acts: wait and endsession are handled here,
// every other action goes to onAction, which returns false when it does not
// apply (recorded as ignored); with the script used up, onScriptEnd runs.
struct ModalLoop {
  std::function<bool()> done;
  // Sees each retrieved message before dispatch; true: handled, do not dispatch.
  std::function<bool(MSG&)> preDispatch;
  std::function<bool(const ScriptAction&)> onAction;
  std::function<void()> onScriptEnd;
  // A dialog's loop: with no onAction of its own, the scripted user works this
  // dialog as a user at its keyboard and mouse would (typing, keys, buttons,
  // the file dialogs' choose); unscripted, it presses Enter, then Escape.
  HWND dialog = 0;
  // Sees each event of USER's input queue first (a message box, which is no
  // window, takes its pointer and keys here); true: taken.
  std::function<bool(const struct InputEvent&)> onInput;
};
void RunModalLoop(const ModalLoop& loop);

// The message boxes on screen, innermost last.
struct MessageBoxInfo {
  HWND owner;
  std::string caption;
  std::string text;
  UINT style;
  HTASK task;
  int16_t focus;   // the button with the focus, which shows as the default
  int16_t dx, dy;  // how far the person moved the box from the screen's centre
};
std::vector<MessageBoxInfo> OpenMessageBoxes();
// The buttons of a box style in order (IDOK, IDCANCEL, ...), and the default one.
std::vector<int16_t> MessageBoxButtons(UINT style);
int16_t MessageBoxDefault(UINT style);
const char* ButtonLabel(int16_t id);  // "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"

// --- Windows for dialogs and the screen -------------------------------------------
struct WindowInfo {
  HWND hwnd = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  RECT rect{};      // window rectangle, screen coordinates
  RECT client{};    // client area, screen coordinates
  HWND parent = 0;  // WS_CHILD windows
  HWND owner = 0;   // owned pop-up and overlapped windows
  int16_t id = 0;   // child windows' identifier
  HINSTANCE hInstance = 0;
  HTASK task = 0;
  bool visible = false;  // WS_VISIBLE here and on every parent
  bool enabled = false;
  bool focus = false;
  bool active = false;
  HBRUSH classBrush = 0;
  std::vector<HWND> children;  // top of the Z order first
};
bool GetWindowInfo(HWND hwnd, WindowInfo* info);
std::vector<HWND> TopLevelWindows();  // top of the Z order first
std::vector<HWND> ChildWindows(HWND hwnd);

// A class usable by every instance (system controls, the dialog class).
BOOL RegisterSystemClass(const WNDCLASS* lpwc);

// Host-side data attached to a window, released when the window is destroyed.
void SetWindowHostData(HWND hwnd, std::shared_ptr<void> data);
std::shared_ptr<void> GetWindowHostData(HWND hwnd);
WNDPROC GetWindowProc(HWND hwnd);

// Pointers in a 32-bit lParam (WM_CREATE, WM_SETTEXT, WM_GETTEXT, ...): the
// host's pointers are wider, so they travel as tokens that stay valid for the
// rest of the session. PointerParam(nullptr) is 0.
LPARAM PointerParam(const void* p);
void* ParamPointer(LPARAM lParam);

// --- Hooks for GDI and the screen ------------------------------------------------
struct DcHooks {
  std::function<HDC(HWND)> getDC;  // a DC for the window's client area
  std::function<void(HWND, HDC)> releaseDC;
  std::function<void(HWND, HDC, HBRUSH)> erase;  // fill the client area with the brush
};
void SetDcHooks(DcHooks hooks);

enum class ScreenEvent { MessageBox, Dialog, RunEnd };
// Called when a message box or dialog has appeared (hwnd: the dialog, 0 for a
// box; the box is the last of OpenMessageBoxes) and when a run ends.
void SetScreenHook(std::function<void(ScreenEvent, HWND)> hook);
// Further observers of the same events (tests that act when a box appears),
// called after the screen hook. Remove with the returned id; ResetUser drops them.
int AddScreenObserver(std::function<void(ScreenEvent, HWND)> observer);
void RemoveScreenObserver(int id);
void NotifyScreen(ScreenEvent event, HWND hwnd);

// --- Cursor --------------------------------------------------------------------
// The name of the cursor in force ("IDC_ARROW", "IDC_WAIT", ... ; "NULL" for none).
std::string CurrentCursorName();

}  // namespace win16
