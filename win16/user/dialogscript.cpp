// The scripted user at a dialog: each action becomes the input a user's keys
// and mouse would give the dialog, and with the script used up the user
// presses Enter, then Escape.
#include <memory>
#include <string>

#include "internal.h"
#include "win16/controls.h"
#include "win16host/inputsim.h"

namespace win16::user {

namespace {

constexpr int16_t kIdFileNameField = 0x0480;  // the file-name field of the file dialogs

// A label compared as the user reads it: without the mnemonic marks, in any case.
std::string PlainLabel(const std::string& s) { return text::Upper(text::SplitMnemonic(s).shown); }

// The window whose input the user's keys reach: the focus when it lies in the
// dialog, else the dialog itself.
HWND KeyTarget(HWND hDlg) {
  HWND f = GetFocus();
  if (f && (f == hDlg || IsChild(hDlg, f))) return f;
  return hDlg;
}

HWND FindButtonByLabel(HWND hDlg, const std::string& label) {
  std::string want = PlainLabel(label);
  for (HWND child : ChildWindows(hDlg))
    if (ClassOf(child) == "BUTTON" && CanTakeFocus(child) && PlainLabel(TextOf(child)) == want) return child;
  return 0;
}

HWND FindButtonById(HWND hDlg, int16_t id) {
  HWND ctl = GetDlgItem(hDlg, id);
  return (ctl && ClassOf(ctl) == "BUTTON" && CanTakeFocus(ctl)) ? ctl : 0;
}

// The scripted user's keys, text and clicks take the path of a real user's:
// USER's input queue, then the focus or the window under the pointer, so the
// dialog's own loop and IsDialogMessage see them as they would a person's.
bool TakeAction(HWND hDlg, const ScriptAction& a) {
  switch (a.kind) {
    case ScriptAction::Type: QueueText(a.text); return true;
    case ScriptAction::Key: {
      uint8_t vk = 0;
      bool shift = false, alt = false;
      if (!ParseKeyName(a.text, &vk, &shift, &alt)) return false;
      QueueKeyPress(vk, shift, alt);
      return true;
    }
    case ScriptAction::Click:
    case ScriptAction::Ok:
    case ScriptAction::Cancel: {
      HWND button = a.kind == ScriptAction::Click ? FindButtonByLabel(hDlg, a.text)
                                                  : FindButtonById(hDlg, a.kind == ScriptAction::Ok ? IDOK : IDCANCEL);
      return button && QueueClickAt(button);
    }
    case ScriptAction::Close:
      // Close on the system menu, for a dialog that has one: its Cancel command.
      if (!(StyleOf(hDlg) & WS_SYSMENU)) return false;
      PostMessage(hDlg, WM_CLOSE, 0, 0);
      return true;
    case ScriptAction::Choose: {
      // The file dialogs: the name goes into the file-name field, then OK.
      HWND field = GetDlgItem(hDlg, kIdFileNameField);
      HWND ok = FindButtonById(hDlg, IDOK);
      if (!field || !ok) return false;
      SendMessage(field, WM_SETTEXT, 0, PointerParam(a.text.c_str()));
      return QueueClickAt(ok);
    }
    default: return false;
  }
}

}  // namespace

void AttachDialogUser(HWND hDlg, ModalLoop* loop) {
  loop->onAction = [hDlg](const ScriptAction& a) { return TakeAction(hDlg, a); };
  auto unscripted = std::make_shared<int>(0);
  loop->onScriptEnd = [hDlg, unscripted] {
    PostMessage(KeyTarget(hDlg), WM_KEYDOWN, (*unscripted)++ == 0 ? VK_RETURN : VK_ESCAPE, 1);
  };
}

}  // namespace win16::user
