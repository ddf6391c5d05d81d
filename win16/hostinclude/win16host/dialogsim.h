// Host-side (modern C++) interface of the dialog manager: dialogs from template
// bytes, the state of dialogs and controls for the screen and for tests.
// The installer's own code never includes this header.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "win16/controls.h"
#include "win16host/dlgtemplate.h"

namespace win16 {

// Window classes of the dialog manager: the dialog window itself, and the
// predefined controls ("EDIT", "STATIC", "BUTTON").
inline constexpr const char* kDialogClass = "#32770";

// DialogBox on a template held by the caller (the resource route reads the
// same bytes from the running image). -1 when the template is unusable or a
// window cannot be created.
int16_t DialogBoxFromTemplate(HINSTANCE hinst, std::span<const uint8_t> bytes, HWND hwndOwner, DLGPROC dlgprc,
                              const std::string& name = "");

// The dialog units of a template's font in pixels: the average character width
// (of the 52 letters for a variable-pitch font) and the character height.
void TemplateBaseUnits(const DialogTemplate& t, int16_t* cxChar, int16_t* cyChar);

struct DialogState {
  std::string name;    // the template's resource name, when it came from one
  HFONT font = 0;      // the template's font (0: the system font)
  int16_t cxChar = 0;  // base units
  int16_t cyChar = 0;
  int16_t defId = 0;  // identifier of the default push button
  bool ended = false;
  int16_t result = 0;
};
bool GetDialogState(HWND hDlg, DialogState* out);
// The innermost dialog still running (0 when none).
HWND ActiveDialog();

struct EditState {
  uint16_t selStart = 0;  // selection; equal ends: the caret
  uint16_t selEnd = 0;
  uint16_t limit = 0;  // most characters the user may type
  bool modified = false;
};
bool GetEditState(HWND hwnd, EditState* out);

// The control classes (registered on first use; call again after ResetUser).
void RegisterDialogClasses();

// Told by a dialog's control when it receives the focus, however it came (a
// click too): a focused push button shows as the default, else the template's.
void DialogControlFocused(HWND hwnd);

}  // namespace win16
