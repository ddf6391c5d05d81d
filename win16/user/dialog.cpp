// The dialog manager: modal dialogs from dialog-template resources, dialog
// units, the keyboard interface (Tab, Enter, Escape), and the dialog item calls.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"
#include "win16/gdi.h"
#include "win16/kernel.h"
#include "win16host/dialogsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"

namespace win16 {

using user::CanTakeFocus;
using user::ClassOf;
using user::StyleOf;

LRESULT DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr int16_t kLogPixelsY = 96;
constexpr int16_t kSystemCxChar = 8;  // the VGA system font, when no font can be measured
constexpr int16_t kSystemCyChar = 16;

// Held by the window as its host data from CreateDialogWindow on. EndDialog writes state.ended and
// state.result, and the modal loop in DialogBoxFromTemplate reads them.
struct DialogData {
  DLGPROC proc = nullptr;
  DialogState state;
  HWND origDefault = 0;  // the template's default push button
  HWND focusSave = 0;    // the control that has the focus while the dialog is active
};

// Innermost dialog last. DialogBoxFromTemplate pushes, EndDialogWindow removes by handle, and
// ActiveDialog drops entries whose window is gone.
std::vector<HWND>& RunningDialogs() {
  static std::vector<HWND> stack;
  return stack;
}

// Host data is untyped, so the window procedure is checked before the cast. The result is null for
// a destroyed window, for another kind of window, and while CreateWindowEx is still running,
// before the data is attached. Fetch it again after sending messages that may destroy the dialog.
DialogData* DataOf(HWND hDlg) {
  if (!IsWindow(hDlg) || GetWindowProc(hDlg) != DialogWindowProc) return nullptr;
  return static_cast<DialogData*>(GetWindowHostData(hDlg).get());
}

// Rounds to nearest, halves away from zero, by adding half the divisor before the truncating
// division: 5 * 7 / 4 gives (35 + 2) / 4 = 9, and -5 * 7 / 4 gives -9. A positive divisor is
// assumed; zero yields -1.
int16_t RoundMulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int32_t p = a * b;
  int32_t r = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return int16_t(r);
}

bool IsPushButtonWindow(HWND hwnd) {
  if (ClassOf(hwnd) != "BUTTON") return false;
  DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The push button that shows as the default: the focused push button, else the
// template's default. Windows moves the heavy border the same way.
void UpdateDefaultButton(HWND hDlg, HWND focus) {
  DialogData* d = DataOf(hDlg);
  if (!d) return;
  // Focus on anything but a direct child push button, an edit for instance, gives the border back
  // to origDefault. If that is 0, no button matches and they all become plain.
  HWND want = (focus && GetParent(focus) == hDlg && IsPushButtonWindow(focus)) ? focus : d->origDefault;
  for (HWND child : ChildWindows(hDlg)) {
    if (!IsPushButtonWindow(child)) continue;
    bool isDefault = (StyleOf(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Only buttons whose style is out of step get the message, because BM_SETSTYLE with TRUE also
    // repaints.
    if (isDefault != (child == want))
      SendMessage(child, BM_SETSTYLE, WPARAM(child == want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), TRUE);
  }
}

// The dialog manager's focus change: an edit control that receives the focus
// this way has all its text selected, so typing replaces it.
void DlgSetFocus(HWND hDlg, HWND hwnd) {
  if (!hwnd) return;
  // EM_SETSEL clamps both ends to the text length, so 0x7FFF reaches the end of shorter text:
  // "hello" ends up selected from 0 to 5.
  if (SendMessage(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(hwnd, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
  if (DialogData* d = DataOf(hDlg)) d->focusSave = hwnd;
  SetFocus(hwnd);
  // Edits and buttons already report their focus through DialogControlFocused; this call covers
  // controls that do not, such as statics.
  UpdateDefaultButton(hDlg, hwnd);
}

HWND FirstTabStop(HWND hDlg) {
  for (HWND child : ChildWindows(hDlg))
    if ((StyleOf(child) & WS_TABSTOP) && CanTakeFocus(child)) return child;
  return 0;
}

// Asks by message rather than reading defId, so the dialog procedure can supply its own answer.
// The DC_HASDEFID mark in the high word tells a real id from a plain 0, which falls back to IDOK.
int16_t DefaultId(HWND hDlg) {
  LRESULT r = SendMessage(hDlg, DM_GETDEFID, 0, 0);
  if (HIWORD(r) == DC_HASDEFID) return int16_t(LOWORD(r));
  return IDOK;
}

// A missing control does not stop the command: Escape sends IDCANCEL with a zero handle even in a
// dialog that has no Cancel button.
void SendCommand(HWND hDlg, int16_t id) {
  HWND ctl = GetDlgItem(hDlg, id);
  if (ctl && !IsWindowEnabled(ctl)) return;  // a disabled button is not pressed
  SendMessage(hDlg, WM_COMMAND, WPARAM(id), MAKELONG(ctl, BN_CLICKED));
}

// The negative height asks for character height without internal leading. 8 points at 96 pixels
// per inch is 768 / 72, rounded to 11, so the height is -11. A result of 0 means the template
// names no font, and the callers then measure with the system font. The caller owns the font.
HFONT CreateTemplateFont(const DialogTemplate& t) {
  if (!t.hasFont) return 0;
  // The platform's dialogs show their template font in bold.
  int16_t height = int16_t(-RoundMulDiv(t.pointSize, kLogPixelsY, 72));
  return CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, t.faceName.c_str());
}

void MeasureFont(HFONT font, int16_t* cx, int16_t* cy) {
  *cx = kSystemCxChar;
  *cy = kSystemCyChar;
  // A throwaway memory context is enough to measure with. If there is none, the 8 by 16 defaults
  // set above stand.
  HDC dc = CreateMemoryDC(8, 8);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm)) {
    *cy = tm.tmHeight;
    *cx = tm.tmAveCharWidth;
    // This bit is set for variable-pitch fonts, despite its SDK name. Their width is the average
    // over the 52 letters, rounded: an extent of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7
    // for a true average of 6.5.
    if (tm.tmPitchAndFamily & 1) {
      static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
      DWORD extent = GetTextExtent(dc, kLetters, 52);
      *cx = int16_t((LOWORD(extent) / 26 + 1) / 2);
    }
    if (*cx <= 0) *cx = 1;
    if (*cy <= 0) *cy = 1;
  }
  // The font has to leave the context before a caller deletes it.
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

// Horizontal units are quarters of the character width, vertical units eighths of its height. The
// size is rounded apart from the position, so equal controls stay equal wherever they stand. With
// a 7-pixel width, x = 5 and cx = 50 give left 9 and width 88, hence right 97, where rounding the
// sum 55 would give 96.
RECT MapUnits(int16_t x, int16_t y, int16_t cx, int16_t cy, int16_t cxChar, int16_t cyChar) {
  RECT r;
  r.left = RoundMulDiv(x, cxChar, 4);
  r.top = RoundMulDiv(y, cyChar, 8);
  r.right = int16_t(r.left + RoundMulDiv(cx, cxChar, 4));
  r.bottom = int16_t(r.top + RoundMulDiv(cy, cyChar, 8));
  return r;
}

void EndDialogWindow(HWND hDlg, HWND owner, bool ownerWasEnabled) {
  // The owner is enabled before the dialog goes, since a disabled window cannot take over the
  // activation. An owner that was already disabled before the dialog opened stays disabled.
  if (owner && IsWindow(owner) && ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(hDlg)) DestroyWindow(hDlg);
  auto& stack = RunningDialogs();
  stack.erase(std::remove(stack.begin(), stack.end(), hDlg), stack.end());
}

// Builds the dialog and its controls but leaves it hidden, so that WM_INITDIALOG can run before
// anything shows. Returns 0 if the dialog or a single control cannot be created.
HWND CreateDialogWindow(HINSTANCE hinst, const DialogTemplate& t, HWND owner, DLGPROC proc, const std::string& name) {
  RegisterDialogClasses();
  HFONT font = CreateTemplateFont(t);
  int16_t cxChar, cyChar;
  MeasureFont(font, &cxChar, &cyChar);

  std::string cls = t.className.isOrdinal || t.className.text.empty() ? std::string(kDialogClass) : t.className.text;
  DWORD style = (t.style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
  RECT client = MapUnits(t.x, t.y, t.cx, t.cy, cxChar, cyChar);
  // DS_MODALFRAME asks for the dialog frame around the caption, as the
  // platform gives a window with WS_EX_DLGMODALFRAME.
  DWORD exStyle = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
  // The client size serves as a provisional window size here; the frame can be measured only once
  // the window exists.
  HWND hDlg = CreateWindowEx(exStyle, cls.c_str(), t.caption.c_str(), style, 0, 0, int16_t(client.right - client.left),
                             int16_t(client.bottom - client.top), owner, 0, hinst, nullptr);
  if (!hDlg) {
    if (font) DeleteObject(font);
    return 0;
  }
  auto data = std::make_shared<DialogData>();
  data->proc = proc;
  data->state.name = name;
  data->state.font = font;
  data->state.cxChar = cxChar;
  data->state.cyChar = cyChar;
  // From here on the program's procedure sees the dialog's messages, including those sent while
  // the controls are being created, ahead of WM_INITDIALOG.
  SetWindowHostData(hDlg, data);

  // The template gives the client area, placed from the owner's client area
  // (from the screen with DS_ABSALIGN); the frame and caption come around it.
  RECT wr, cr;
  GetWindowRect(hDlg, &wr);
  GetClientRect(hDlg, &cr);
  // If a window created 200 wide has a client area of 194, the frame takes 6 and the final width
  // is 206.
  int16_t frameW = int16_t((wr.right - wr.left) - (cr.right - cr.left));
  int16_t frameH = int16_t((wr.bottom - wr.top) - (cr.bottom - cr.top));
  int16_t w = int16_t(client.right - client.left + frameW), h = int16_t(client.bottom - client.top + frameH);
  WindowInfo info;
  int16_t ox = 0, oy = 0;
  if (!(t.style & DS_ABSALIGN) && owner && GetWindowInfo(owner, &info)) {
    ox = info.client.left;
    oy = info.client.top;
  }
  WindowInfo dlgInfo;
  GetWindowInfo(hDlg, &dlgInfo);
  // Steps back by the frame's inset so that the client corner, not the window corner, lands on the
  // template position. With the owner's client area at 100, a template left of 20 and an inset of
  // 3, x is 117 and the client area starts at 120.
  int16_t x = int16_t(ox + client.left - (dlgInfo.client.left - dlgInfo.rect.left));
  int16_t y = int16_t(oy + client.top - (dlgInfo.client.top - dlgInfo.rect.top));
  int16_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // The lower bound is applied last, so a dialog larger than the screen keeps its top left corner,
  // and with it the caption, in view.
  x = std::max<int16_t>(0, std::min<int16_t>(x, int16_t(sw - w)));
  y = std::max<int16_t>(0, std::min<int16_t>(y, int16_t(sh - h)));
  SetWindowPos(hDlg, 0, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);

  for (const DialogItemTemplate& item : t.items) {
    RECT r = MapUnits(item.x, item.y, item.cx, item.cy, cxChar, cyChar);
    std::string text = item.text.isOrdinal ? std::string() : item.text.text;
    HWND ctl = CreateWindow(item.className.c_str(), text.c_str(), (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top,
                            int16_t(r.right - r.left), int16_t(r.bottom - r.top), hDlg, HMENU(item.id), hinst, nullptr);
    if (!ctl) {
      DestroyWindow(hDlg);
      if (font) DeleteObject(font);
      return 0;
    }
    if (font) SendMessage(ctl, WM_SETFONT, WPARAM(font), 0);
    // The first default push button in template order wins; later ones do not replace it.
    if (!data->origDefault && IsPushButtonWindow(ctl) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      data->origDefault = ctl;
      data->state.defId = int16_t(item.id);
    }
  }
  return hDlg;
}

void RestoreFocus(HWND hDlg) {
  DialogData* d = DataOf(hDlg);
  if (!d) return;
  HWND f = GetFocus();
  // Focus already inside the dialog is left alone, so a choice made by the procedure in
  // WM_INITDIALOG survives the activation.
  if (f && IsChild(hDlg, f)) return;
  // As the dialog manager does on reactivation, an edit control gets its
  // whole text selected again.
  if (d->focusSave && IsWindow(d->focusSave) && IsChild(hDlg, d->focusSave) && CanTakeFocus(d->focusSave))
    DlgSetFocus(hDlg, d->focusSave);
  else if (HWND first = FirstTabStop(hDlg))
    DlgSetFocus(hDlg, first);
}

}  // namespace

LRESULT DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogData* d = DataOf(hwnd);
  if (d && d->proc) {
    BOOL handled = d->proc(hwnd, msg, wParam, lParam);
    // The answer to WM_INITDIALOG is passed on even when it is FALSE, because FALSE tells the
    // caller that the procedure has set the focus itself.
    if (msg == WM_INITDIALOG) return handled;
    // For other messages a nonzero answer is both "handled" and the message's result; zero lets
    // the default handling below run.
    if (handled) return handled;
  }
  switch (msg) {
    case DM_GETDEFID:
      if (d && d->state.defId) return MAKELONG(d->state.defId, DC_HASDEFID);
      return 0;
    case DM_SETDEFID:
      if (d) {
        // The id is kept even if no push button carries it: Enter then still sends that id, while
        // no button shows as the default.
        d->state.defId = int16_t(wParam);
        HWND ctl = GetDlgItem(hwnd, int16_t(wParam));
        d->origDefault = (ctl && IsPushButtonWindow(ctl)) ? ctl : 0;
        UpdateDefaultButton(hwnd, GetFocus());
      }
      return TRUE;
    case WM_ACTIVATE:
      // The focus leaves with the activation and comes back to the same control.
      if (!d) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(hwnd, f)) d->focusSave = f;
      } else {
        RestoreFocus(hwnd);
      }
      return 0;
    case WM_SETFOCUS: RestoreFocus(hwnd); return 0;
    case WM_CLOSE:
      // Closing a dialog is its Cancel command.
      SendCommand(hwnd, IDCANCEL);
      // The window is not destroyed here. It stays open until the procedure answers the command
      // with EndDialog, and a disabled Cancel button blocks closing.
      return 0;
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lParam makes wParam the control's handle; otherwise wParam is a
      // direction, nonzero for the previous tab stop.
      HWND target = LOWORD(lParam) ? HWND(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      DlgSetFocus(hwnd, target);
      return 0;
    }
    case WM_DESTROY:
      if (d && d->state.font) {
        DeleteObject(d->state.font);
        d->state.font = 0;
      }
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace win16

using namespace win16;

HWND GetNextDlgTabItem(HWND hDlg, HWND hwndCtl, BOOL fPrevious) {
  std::vector<HWND> stops;
  for (HWND child : ChildWindows(hDlg))
    if ((StyleOf(child) & WS_TABSTOP) && CanTakeFocus(child)) stops.push_back(child);
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), hwndCtl);
  // A control that is not a tab stop, or no focus at all, enters the ring at its near end: the
  // first stop going forward, the last going back.
  if (it == stops.end()) return fPrevious ? stops.back() : stops.front();
  size_t i = size_t(it - stops.begin());
  size_t n = stops.size();
  // Adding n keeps the unsigned index from going below zero: from stop 0 of 3 backwards, (0 + 3 -
  // 1) % 3 is 2.
  return stops[fPrevious ? (i + n - 1) % n : (i + 1) % n];
}

BOOL IsDialogMessage(HWND hDlg, MSG* msg) {
  if (!IsWindow(hDlg) || !msg) return FALSE;
  if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, 0, 0);
    if (!(code & DLGC_WANTALLKEYS)) {
      switch (msg->wParam) {
        case VK_TAB:
          // A control that wants Tab gets it as an ordinary key through the dispatch below.
          if (code & DLGC_WANTTAB) break;
          DlgSetFocus(hDlg, GetNextDlgTabItem(hDlg, GetFocus(), GetKeyState(VK_SHIFT) < 0));  // Shift+Tab goes back
          return TRUE;
        case VK_RETURN: {
          HWND f = GetFocus();
          // A focused push button answers Enter with its own id, without the procedure being asked
          // for a default.
          int16_t id =
              (f && IsChild(hDlg, f) && IsPushButtonWindow(f)) ? int16_t(GetWindowWord(f, GWW_ID)) : DefaultId(hDlg);
          SendCommand(hDlg, id);
          return TRUE;
        }
        case VK_ESCAPE: SendCommand(hDlg, IDCANCEL); return TRUE;
      }
    }
  }
  // Ordinary messages are dispatched here too, so the caller must not dispatch a message again
  // after TRUE.
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

LRESULT DefDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogWindowProc(hDlg, msg, wParam, lParam);
}

namespace win16 {

int16_t DialogBoxFromTemplate(HINSTANCE hinst, std::span<const uint8_t> bytes, HWND owner, DLGPROC dlgprc,
                              const std::string& name) {
  DialogTemplate t;
  std::string error;
  if (!ParseDialogTemplate(bytes, &t, &error)) {
    Transcript("DialogFailed", {{"name", name}, {"reason", error}});
    return -1;
  }
  HWND hDlg = CreateDialogWindow(hinst, t, owner, dlgprc, name);
  if (!hDlg) {
    Transcript("DialogFailed", {{"name", name}, {"reason", "a window could not be created"}});
    return -1;
  }
  RunningDialogs().push_back(hDlg);
  // Taken before the owner is disabled, so that EndDialogWindow can put back the state it had.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, FALSE);

  HWND first = FirstTabStop(hDlg);
  // A nonzero answer leaves the focus to the dialog manager, which gives it to the first tab stop.
  if (SendMessage(hDlg, WM_INITDIALOG, WPARAM(first), 0) && first) DlgSetFocus(hDlg, first);
  DialogData* d = DataOf(hDlg);
  if (!d) {  // the procedure destroyed its own dialog
    EndDialogWindow(hDlg, owner, ownerWasEnabled);
    return -1;
  }
  // A procedure may call EndDialog during WM_INITDIALOG; the dialog is then never shown and its
  // result is returned directly.
  if (!d->state.ended) {
    ShowWindow(hDlg, SW_SHOWNORMAL);
    RestoreFocus(hDlg);
    UpdateWindow(hDlg);
    WindowInfo info;
    GetWindowInfo(hDlg, &info);
    Transcript("Dialog", {{"name", name},
                          {"caption", t.caption},
                          {"x", int(info.rect.left)},
                          {"y", int(info.rect.top)},
                          {"width", int(info.rect.right - info.rect.left)},
                          {"height", int(info.rect.bottom - info.rect.top)}});
    NotifyScreen(ScreenEvent::Dialog, hDlg);
    ModalLoop loop;
    // Captures the handle, not the data, so the loop also ends when the window is destroyed
    // without EndDialog.
    loop.done = [hDlg] {
      DialogData* dd = DataOf(hDlg);
      return !dd || dd->state.ended;
    };
    loop.preDispatch = [hDlg](MSG& m) { return IsDialogMessage(hDlg, &m) != FALSE; };
    loop.dialog = hDlg;
    RunModalLoop(loop);
  }
  // The result is read before EndDialogWindow destroys the window that holds it. A dialog
  // destroyed during the loop yields -1.
  d = DataOf(hDlg);
  int16_t result = d ? d->state.result : -1;
  Transcript("DialogEnd", {{"name", name}, {"caption", t.caption}, {"result", int(result)}});
  EndDialogWindow(hDlg, owner, ownerWasEnabled);
  return result;
}

void TemplateBaseUnits(const DialogTemplate& t, int16_t* cxChar, int16_t* cyChar) {
  HFONT font = CreateTemplateFont(t);
  MeasureFont(font, cxChar, cyChar);
  if (font) DeleteObject(font);
}

// Called by the edit and button procedures on WM_SETFOCUS, which also covers focus moved by mouse
// or by the program. It does nothing for controls whose parent is not a dialog.
void DialogControlFocused(HWND hwnd) {
  HWND hDlg = GetParent(hwnd);
  if (DataOf(hDlg)) UpdateDefaultButton(hDlg, hwnd);
}

// On failure *out is left as it was. The font handle in the copy still belongs to the dialog.
bool GetDialogState(HWND hDlg, DialogState* out) {
  DialogData* d = DataOf(hDlg);
  if (!d) return false;
  *out = d->state;
  return true;
}

HWND ActiveDialog() {
  auto& stack = RunningDialogs();
  while (!stack.empty() && !DataOf(stack.back())) stack.pop_back();
  return stack.empty() ? 0 : stack.back();
}

}  // namespace win16

// --- The Win16 calls -----------------------------------------------------------

int16_t DialogBox(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc) {
  std::string name = IS_INTRESOURCE(lpszDlgTemp) ? "#" + std::to_string(uintptr_t(lpszDlgTemp))
                                                 : std::string(lpszDlgTemp ? lpszDlgTemp : "");
  HRSRC hrsrc = FindResource(hinst, lpszDlgTemp, RT_DIALOG);
  HGLOBAL hres = hrsrc ? LoadResource(hinst, hrsrc) : 0;
  const uint8_t* p = hres ? static_cast<const uint8_t*>(LockResource(hres)) : nullptr;
  if (!p) {
    if (hres) FreeResource(hres);
    Transcript("DialogFailed", {{"name", name}, {"reason", "no such dialog resource"}});
    return -1;
  }
  // A private copy: the dialog outlives no resource, and the procedure may
  // reenter the resource calls.
  std::vector<uint8_t> bytes(p, p + SizeofResource(hinst, hrsrc));
  GlobalUnlock(hres);
  FreeResource(hres);
  return DialogBoxFromTemplate(hinst, bytes, hwndOwner, dlgprc, name);
}

// Only marks the dialog as ended. The window lives on until the modal loop sees the flag, so the
// procedure can go on using it after this call; a second call replaces the result.
void EndDialog(HWND hDlg, int16_t nResult) {
  DialogData* d = DataOf(hDlg);
  if (!d) return;
  d->state.ended = true;
  d->state.result = nResult;
}

HWND GetDlgItem(HWND hDlg, int16_t id) {
  if (!IsWindow(hDlg)) return 0;
  // Ids compare as signed 16-bit values, so -1 finds a control created with 0xFFFF. With duplicate
  // ids the first child wins.
  for (HWND child : ChildWindows(hDlg))
    if (int16_t(GetWindowWord(child, GWW_ID)) == id) return child;
  return 0;
}

void SetDlgItemText(HWND hDlg, int16_t id, LPCSTR lpsz) {
  HWND ctl = GetDlgItem(hDlg, id);
  if (ctl) SendMessage(ctl, WM_SETTEXT, 0, PointerParam(lpsz ? lpsz : ""));
}

int16_t GetDlgItemText(HWND hDlg, int16_t id, LPSTR lpsz, int16_t cbMax) {
  HWND ctl = GetDlgItem(hDlg, id);
  if (!ctl) {
    // A missing control still leaves the caller a terminated, empty string.
    if (lpsz && cbMax > 0) lpsz[0] = 0;
    return 0;
  }
  return int16_t(SendMessage(ctl, WM_GETTEXT, WPARAM(cbMax), PointerParam(lpsz)));
}

LRESULT SendDlgItemMessage(HWND hDlg, int16_t id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND ctl = GetDlgItem(hDlg, id);
  return ctl ? SendMessage(ctl, msg, wParam, lParam) : 0;
}

LONG GetDialogBaseUnits(void) {
  DialogTemplate none;
  int16_t cx, cy;
  TemplateBaseUnits(none, &cx, &cy);
  return MAKELONG(cx, cy);
}

void MapDialogRect(HWND hDlg, RECT* lprc) {
  DialogState st;
  // Uses the base units saved when this dialog was created, so it follows the dialog's own font.
  // For anything but a dialog the rectangle stays unchanged.
  if (!lprc || !GetDialogState(hDlg, &st)) return;
  RECT r = *lprc;
  lprc->left = RoundMulDiv(r.left, st.cxChar, 4);
  lprc->right = RoundMulDiv(r.right, st.cxChar, 4);
  lprc->top = RoundMulDiv(r.top, st.cyChar, 8);
  lprc->bottom = RoundMulDiv(r.bottom, st.cyChar, 8);
}

namespace win16::user {

std::string TextOf(HWND hwnd) {
  int16_t len = GetWindowTextLength(hwnd);
  // One byte more than the text, for the terminator GetWindowText writes; the final resize cuts
  // the string to the characters actually copied.
  std::string s(size_t(len < 0 ? 0 : len) + 1, '\0');
  int16_t got = GetWindowText(hwnd, s.data(), int16_t(s.size()));
  s.resize(size_t(got < 0 ? 0 : got));
  return s;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {0};
  GetClassName(hwnd, name, int16_t(sizeof name));
  return Upper(name);
}

DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLong(hwnd, GWL_STYLE)); }

// Looks at the control's own style bits and not at its parents, so tab stops are found while the
// dialog itself is still hidden, as during WM_INITDIALOG.
bool CanTakeFocus(HWND hwnd) {
  DWORD style = StyleOf(hwnd);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

}  // namespace win16::user
