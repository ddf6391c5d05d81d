// USER's private state, shared by the files of win16/user/.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win16host/inputsim.h"
#include "win16host/usersim.h"
#include "win16host/text.h"

namespace win16::user {

inline constexpr int16_t kScreenWidth = 640;
inline constexpr int16_t kScreenHeight = 480;
inline constexpr int16_t kCaptionHeight = 20;
inline constexpr int16_t kFrameWidth = 4;     // thick (sizing) frame
inline constexpr int16_t kDlgFrameWidth = 4;  // dialog frame
inline constexpr int16_t kMenuHeight = 18;
inline constexpr int kProcDepthLimit = 1000;

struct WndClass {
  std::string name;
  std::string menuName;
  WNDCLASS wc{};          // lpszClassName and lpszMenuName point into the strings above
  std::string moduleKey;  // upper-case module of the registering instance; "" for system classes
  HINSTANCE owner = 0;
  bool system = false;
  ATOM atom = 0;
};

struct Window {
  HWND hwnd = 0;
  uint32_t serial = 0;  // creation order
  std::shared_ptr<WndClass> cls;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rc{};      // relative to the parent's client area; screen coordinates at top level
  RECT normal{};  // the restored rectangle of a maximised or minimised window
  HWND parent = 0;
  HWND owner = 0;
  UINT id = 0;
  HMENU menu = 0;
  HINSTANCE inst = 0;
  HTASK task = 0;
  WNDPROC proc = nullptr;
  std::vector<BYTE> extra;
  std::vector<HWND> children;  // top of the Z order first (creation order)
  bool destroying = false;
  bool dead = false;
  bool updatePending = false;
  bool erasePending = false;
  bool everShown = false;
  std::shared_ptr<void> hostData;
};

struct Task {
  HTASK htask = 0;
  HINSTANCE inst = 0;
  std::string module;  // upper case
  bool service = false;
  bool alive = true;
  std::deque<MSG> queue;
  bool quit = false;
  int16_t quitCode = 0;
  std::function<void*(void*)> relocate;
};

struct State {
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // top of the Z order first
  std::vector<std::shared_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  std::map<HTASK, std::shared_ptr<Task>> tasks;
  HTASK current = 0;
  HWND nextHwnd = 0x2000;
  HTASK nextTask = 0x0A00;
  HINSTANCE nextInst = 0x1000;
  HWND focus = 0;
  HWND active = 0;
  int cascade = 0;
  uint32_t nextSerial = 1;
  DWORD messageTime = 0;
  int sendDepth = 0;
  int procDepth = 0;
  int runDepth = 0;
  bool sessionEnded = false;  // an agreed end of session ended the tasks

  // Scheduler guards.
  int idleSteps = 0;
  long busySteps = 0;

  // The scripted user.
  std::vector<ScriptAction> script;
  size_t scriptNext = 0;

  std::vector<MessageBoxInfo> boxes;
  DcHooks dcHooks;
  std::function<void(ScreenEvent, HWND)> screenHook;
  std::map<int, std::function<void(ScreenEvent, HWND)>> screenObservers;
  std::map<int, std::function<bool()>> idleObservers;
  int nextObserver = 1;

  HCURSOR cursor = 0;

  // Input: the queue of pointer and key events, the capture, the keys held,
  // the last press (for double clicks), the open system menu, and the live source.
  std::deque<InputEvent> input;
  LiveInputSource live;
  HWND capture = 0;
  bool shiftDown = false;
  bool buttonDown = false;
  struct {
    uint64_t time = 0;
    HWND hwnd = 0;
    int16_t code = 0, x = 0, y = 0;
  } lastPress;
  struct {
    HWND hwnd = 0;
    bool box = false;  // the innermost message box's menu (its own, destroyed on closing)
    HMENU menu = 0;
    int hilite = -1;
    RECT rect{};
    std::vector<RECT> items;
  } menu;
  bool boxClose = false;  // Close chosen on the innermost box's system menu
  struct {
    HWND hwnd = 0;
    int16_t code = 0;
  } ncPress;  // a caption button pressed and not yet released
  // The move loop (a caption dragged, or the system menu's Move): the window
  // or the innermost message box moved, the frame it started at and the dotted
  // outline shown now; the pointer's last place, once known (a move begun from
  // the keyboard learns it from the first pointer event).
  struct {
    HWND hwnd = 0;
    bool box = false;
    bool keyboard = false;
    bool havePointer = false;
    int16_t px = 0, py = 0;
    RECT start{}, outline{};
  } move;
  int16_t boxTracked = 0;  // the message box button pressed with the mouse
  int16_t boxPushed = 0;   // ... and shown pushed (the pointer is over it)
  MessageBoxLayoutHook boxLayout;
};

State& S();

// Windows.
Window* FindWnd(HWND hwnd);  // null for a handle that is not (or no longer) a window
LRESULT CallProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
RECT ScreenRect(const Window* w);
RECT ClientScreenRect(const Window* w);
void DestroyTaskWindows(HTASK htask);
void DropTaskWindows(HTASK htask);  // without messages (a stopped run)
std::string ModuleOfInstance(HINSTANCE hinst);

// Classes.
std::shared_ptr<WndClass> FindClassFor(LPCSTR name, HINSTANCE hinst);
void DropModuleClasses(const std::string& moduleKey);

// Tasks and messages.
Task* CurTask();
Task* FindTask(HTASK htask);
bool RetrieveMessage(Task* t, MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove, bool allowQuit);
void PurgeWindowMessages(HWND hwnd);
bool ServiceOtherTasks(Task* self);
void CountBusy();
// Records the reason, shows the screen, and throws RunStopped.
[[noreturn]] void StopRun(const std::string& reason);
// One idle step: the scripted user's next action, or onScriptEnd.
// With input queued, one event is taken instead (onInput sees it first).
void IdleStep(const std::function<bool(const ScriptAction&)>& onAction, const std::function<void()>& onScriptEnd,
              const std::function<bool(const InputEvent&)>& onInput = {});
// Input: one queued event turned into messages; DefWindowProc's share of input
// (hit testing, the non-client buttons, the system keys and commands); the
// input state forgotten on reset.
void RouteInput(const InputEvent& e, const std::function<bool(const InputEvent&)>& modal);
bool DefInputProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
void ResetInput();
// A message box's share: pointer and keys on the innermost box.
bool MessageBoxInput(const InputEvent& e, UINT style, int16_t* answer);
// The scripted user's keys and text, queued as a person's would be.
void QueueKeyPress(uint8_t vk, bool shift, bool alt);
void QueueText(const std::string& text);
// The move loop for the innermost box: from a press on its caption at (x, y),
// or from its system menu's Move.
void StartBoxMove(int16_t x, int16_t y, bool keyboard = false);
// Opens the innermost box's system menu (Move, and Close when the box has an
// answer for it) below its system-menu box; from the keyboard (Alt+Space)
// with its first item lit.
void OpenBoxMenu(bool closable, bool fromKeyboard);
// The innermost box has gone: its menu, its move and a Close chosen go with it.
void BoxClosed();
bool DeliverEndSession();
// An idle step while the task waits in its own loop (GetMessage, WaitMessage).
void ProgramLoopIdle(HTASK htask);
bool NextScriptAction(ScriptAction* a);
void ResetScript();

// Painting.
void InvalidateTree(Window* w, bool erase);
void ResetCursors();
void ResetMenus();
struct MenuItemView {
  UINT flags;
  UINT id;
  std::string text;
};
std::vector<MenuItemView> MenuItems(HMENU hmenu);
void UpdateSystemMenu(HMENU hmenu, const Window* w);
void ResetPointerParams();

using text::EqualNoCase;
using text::Upper;

// Dialogs (dialog.cpp): a window's text, its class name in upper case and its
// style, and whether the dialog manager may give it the focus (its own style
// decides, so that a dialog can be set up while it is still hidden).
std::string TextOf(HWND hwnd);

// Whether a screen point lies in r (right and bottom edges outside).
inline bool Inside(const RECT& r, int16_t x, int16_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
std::string ClassOf(HWND hwnd);
DWORD StyleOf(HWND hwnd);
bool CanTakeFocus(HWND hwnd);

// The scripted user at a dialog (dialogscript.cpp): fills in the loop's
// onAction and onScriptEnd for the dialog the loop runs.
void AttachDialogUser(HWND hDlg, ModalLoop* loop);

}  // namespace win16::user
