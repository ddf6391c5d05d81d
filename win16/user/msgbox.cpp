// Message boxes: modal with their own loop, answered by the scripted user.
// A task-modal box disables the task's top-level windows while it waits, an
// application-modal one its owner's top-level window (a box without an owner
// disables nothing); messages for disabled windows are still dispatched.
#include <algorithm>

#include "internal.h"
#include "win16host/inputsim.h"
#include "win16host/machine.h"

namespace win16 {

std::vector<int16_t> MessageBoxButtons(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
  }
  return {IDOK};
}

int16_t MessageBoxDefault(UINT style) {
  std::vector<int16_t> buttons = MessageBoxButtons(style);
  size_t index = (style & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

const char* ButtonLabel(int16_t id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
  }
  return "";
}

std::vector<MessageBoxInfo> OpenMessageBoxes() { return user::S().boxes; }

}  // namespace win16

namespace {

using win16::ScriptAction;

// The button an action presses, or 0 when the box has no such button.
int16_t ButtonFor(const ScriptAction& a, UINT style) {
  std::vector<int16_t> buttons = win16::MessageBoxButtons(style);
  auto has = [&](int16_t id) { return std::find(buttons.begin(), buttons.end(), id) != buttons.end(); };
  auto pick = [&](int16_t id) -> int16_t { return has(id) ? id : 0; };
  switch (a.kind) {
    case ScriptAction::Ok: return pick(IDOK);
    case ScriptAction::Cancel: return pick(IDCANCEL);
    case ScriptAction::Yes: return pick(IDYES);
    case ScriptAction::No: return pick(IDNO);
    case ScriptAction::Abort: return pick(IDABORT);
    case ScriptAction::Retry: return pick(IDRETRY);
    case ScriptAction::Ignore: return pick(IDIGNORE);
    case ScriptAction::Click:
      for (int16_t id : buttons)
        if (win16::user::EqualNoCase(a.text, win16::ButtonLabel(id))) return id;
      return 0;
    case ScriptAction::Close:
      // Escape and the system menu's Close mean Cancel; a box with only OK takes them as OK.
      if (has(IDCANCEL)) return IDCANCEL;
      return buttons.size() == 1 ? IDOK : 0;
    default: return 0;
  }
}

// The answer of Escape, Alt+F4 and Close on the system menu (0: the box has none).
int16_t CloseAnswer(UINT style) { return ButtonFor(ScriptAction{ScriptAction::Close, ""}, style); }

}  // namespace

namespace win16::user {

// What a key does on a box: the button it answers with (0: none), or a step of
// the focus from button to button (Tab and the arrows, as the dialog manager
// moves through a group; the heavy border goes with the focus).
struct BoxKey {
  int16_t answer = 0;
  int step = 0;
};

BoxKey KeyOnBox(uint8_t vk, bool shift, bool alt, UINT style, int16_t focus) {
  if (alt) return {vk == VK_F4 ? CloseAnswer(style) : int16_t(0), 0};
  switch (vk) {
    case VK_RETURN:
    case VK_SPACE: return {focus ? focus : win16::MessageBoxDefault(style), 0};
    case VK_ESCAPE: return {CloseAnswer(style), 0};
    case VK_TAB: return {0, shift ? -1 : 1};
    case VK_LEFT:
    case VK_UP: return {0, -1};
    case VK_RIGHT:
    case VK_DOWN: return {0, 1};
  }
  return {};
}

void StepBoxFocus(win16::MessageBoxInfo& box, int step) {
  std::vector<int16_t> buttons = win16::MessageBoxButtons(box.style);
  auto at = std::find(buttons.begin(), buttons.end(), box.focus);
  size_t i = at == buttons.end() ? 0 : size_t(at - buttons.begin());
  size_t n = buttons.size();
  box.focus = buttons[size_t((int(i) + step + int(n)) % int(n))];
}

// The innermost box takes the keys and the pointer over it; a button acts when
// the mouse is released over the button it was pressed on, and a press on the
// caption moves the box.
bool MessageBoxInput(const win16::InputEvent& e, UINT style, int16_t* answer) {
  using win16::InputEvent;
  State& s = S();
  switch (e.kind) {
    case InputEvent::KeyDown: {
      if (s.boxes.empty()) return true;
      win16::MessageBoxInfo& box = s.boxes.back();
      if (e.alt && e.vk == VK_SPACE) {
        OpenBoxMenu(CloseAnswer(style) != 0, true);
        return true;
      }
      BoxKey k = KeyOnBox(e.vk, e.shift, e.alt, style, box.focus);
      if (k.step) StepBoxFocus(box, k.step);
      if (k.answer) *answer = k.answer;
      return true;
    }
    case InputEvent::KeyUp:
    case InputEvent::Char: return true;
    case InputEvent::EndSession: return false;
    default: break;
  }
  win16::MessageBoxLayout layout;
  if (s.boxes.empty() || !win16::LayOutMessageBox(s.boxes.back(), &layout)) return false;
  int16_t under = 0;
  for (auto& [id, r] : layout.buttons)
    if (Inside(r, e.x, e.y)) under = id;
  switch (e.kind) {
    case InputEvent::Down:
      if (Inside(layout.sysBox, e.x, e.y)) {
        OpenBoxMenu(CloseAnswer(style) != 0, false);
        return true;
      }
      if (Inside(layout.caption, e.x, e.y)) {
        StartBoxMove(e.x, e.y);
        return true;
      }
      // The pressed button takes the focus, and keeps it if the press is taken back.
      if (under) s.boxes.back().focus = under;
      s.boxTracked = s.boxPushed = under;
      return Inside(layout.frame, e.x, e.y);
    case InputEvent::Move:
      if (s.boxTracked) s.boxPushed = under == s.boxTracked ? under : 0;
      return s.boxTracked || Inside(layout.frame, e.x, e.y);
    case InputEvent::Up: {
      bool tracked = s.boxTracked != 0;
      if (tracked && under == s.boxTracked) *answer = under;
      s.boxTracked = s.boxPushed = 0;
      return tracked || Inside(layout.frame, e.x, e.y);
    }
    default: return false;
  }
}

}  // namespace win16::user

using namespace win16::user;

int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
  State& s = S();
  Task* t = CurTask();
  win16::MessageBoxInfo info{
      hwndParent, lpszTitle ? lpszTitle : "Error", lpszText ? lpszText : "", fuStyle, t->htask, 0, 0, 0};
  info.focus = win16::MessageBoxDefault(fuStyle);

  // The box takes the activation, then the focus, before any window is
  // disabled: the window that was active is told while its focus is still in
  // it (a dialog remembers that control), and gets both back when the box closes.
  HWND wasActive = GetActiveWindow();
  if (wasActive && FindWnd(wasActive) && s.active == wasActive) {
    s.active = 0;
    SendMessage(wasActive, WM_NCACTIVATE, FALSE, 0);
    SendMessage(wasActive, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  if (HWND focus = GetFocus()) {
    s.focus = 0;
    SendMessage(focus, WM_KILLFOCUS, 0, 0);
  }
  std::vector<HWND> disabled;
  auto disable = [&](HWND h) {
    if (IsWindowEnabled(h)) {
      EnableWindow(h, FALSE);
      disabled.push_back(h);
    }
  };
  if (fuStyle & (MB_TASKMODAL | MB_SYSTEMMODAL)) {
    for (HWND h : win16::TopLevelWindows())
      if (Window* w = FindWnd(h); w && w->task == t->htask) disable(h);
  } else if (Window* owner = FindWnd(hwndParent)) {
    while (owner && (owner->style & WS_CHILD)) owner = FindWnd(owner->parent);
    if (owner) disable(owner->hwnd);
  }
  s.boxes.push_back(info);
  int16_t answer = 0;
  struct Restore {
    std::vector<HWND>& disabled;
    HWND wasActive;
    ~Restore() {
      S().boxes.pop_back();
      BoxClosed();
      S().boxTracked = S().boxPushed = 0;
      for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
        if (IsWindow(*it)) EnableWindow(*it, TRUE);
      if (wasActive && IsWindow(wasActive) && !GetActiveWindow()) SetActiveWindow(wasActive);
    }
  } restore{disabled, wasActive};

  win16::NotifyScreen(win16::ScreenEvent::MessageBox, 0);
  win16::ModalLoop loop;
  loop.done = [&] {
    // Close on the box's system menu (offered only when the box has an answer for it).
    if (s.boxClose) {
      s.boxClose = false;
      answer = CloseAnswer(fuStyle);
    }
    return answer != 0;
  };
  loop.onAction = [&](const ScriptAction& a) {
    // A scripted key is pressed as a person's would be; a key the box does
    // nothing with (Escape on a box with neither Cancel nor only OK) is ignored.
    if (a.kind == ScriptAction::Key) {
      uint8_t vk = 0;
      bool shift = false, alt = false;
      if (!win16::ParseKeyName(a.text, &vk, &shift, &alt)) return false;
      BoxKey k = KeyOnBox(vk, shift, alt, fuStyle, s.boxes.back().focus);
      if (!k.answer && !k.step) return false;
      QueueKeyPress(vk, shift, alt);
      return true;
    }
    // A scripted click presses at the button's centre, as a person would;
    // without the screen's layout the box answers at once.
    int16_t id = ButtonFor(a, fuStyle);
    win16::MessageBoxLayout layout;
    if (a.kind == ScriptAction::Click && id && win16::LayOutMessageBox(s.boxes.back(), &layout))
      for (auto& [button, r] : layout.buttons)
        if (button == id) {
          win16::InputEvent e;
          e.x = int16_t((r.left + r.right) / 2);
          e.y = int16_t((r.top + r.bottom) / 2);
          e.kind = win16::InputEvent::Down;
          win16::QueueInput(e);
          e.kind = win16::InputEvent::Up;
          win16::QueueInput(e);
          return true;
        }
    answer = id;
    return answer != 0;
  };
  loop.onScriptEnd = [&] { answer = win16::MessageBoxDefault(fuStyle); };
  loop.onInput = [&](const win16::InputEvent& e) { return MessageBoxInput(e, fuStyle, &answer); };
  auto record = [&](int16_t given) {
    win16::Transcript(
        "MessageBox",
        {{"caption", info.caption}, {"text", info.text}, {"style", unsigned(fuStyle)}, {"answer", int(given)}});
  };
  try {
    win16::RunModalLoop(loop);
  } catch (const win16::SessionEnded&) {
    record(0);  // shown, and never answered: the session ended under the box
    throw;
  }
  if (answer == 0) answer = win16::MessageBoxDefault(fuStyle);  // the task went away under the box
  record(answer);
  return answer;
}
