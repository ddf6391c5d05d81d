// The predefined controls of dialogs: static text, single-line edit and push
// buttons. Text lives in the window (DefWindowProc); each control keeps its
// own state as host data on its window.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"
#include "win16host/dialogsim.h"
#include "win16host/inputsim.h"
#include "win16host/machine.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"

namespace win16 {

namespace {

using user::TextOf;

constexpr uint16_t kDefaultEditLimit = 30000;

struct EditData {
  uint16_t limit = kDefaultEditLimit;
  uint16_t selStart = 0;
  uint16_t selEnd = 0;
  bool caretAtStart = false;  // the caret is the selection's start (a selection made leftwards)
  bool modified = false;
  HFONT font = 0;
};

struct ButtonData {
  bool pressed = false;
  bool focus = false;
  HFONT font = 0;
};

struct StaticData {
  HFONT font = 0;
};

template <typename T>
T* Data(HWND hwnd) {
  std::shared_ptr<void> d = GetWindowHostData(hwnd);
  if (!d) {
    auto fresh = std::make_shared<T>();
    SetWindowHostData(hwnd, fresh);
    return fresh.get();
  }
  return static_cast<T*>(d.get());
}

// Stores text without going through the control's own WM_SETTEXT, which would
// reset the selection.
void StoreText(HWND hwnd, const std::string& s) { DefWindowProc(hwnd, WM_SETTEXT, 0, PointerParam(s.c_str())); }

void Notify(HWND hwnd, uint16_t code) {
  HWND parent = GetParent(hwnd);
  if (parent) SendMessage(parent, WM_COMMAND, WPARAM(GetWindowWord(hwnd, GWW_ID)), MAKELONG(hwnd, code));
}

LRESULT CommonFont(HFONT* font, UINT msg, WPARAM wParam) {
  if (msg == WM_SETFONT) *font = HFONT(wParam);
  return msg == WM_GETFONT ? LRESULT(*font) : 0;
}

// The text starts this many pixels into the control's window, as the screen draws it.
constexpr int kEditTextInset = 3;

// The edit's text against client x coordinate `x`: *target is x in pixels
// from the text's start, (*widths)[i] the width of the text's first i
// characters. False when there is no context to measure with.
bool MeasureAgainst(HWND hwnd, const EditData* e, int16_t x, int* target, std::vector<int>* widths) {
  const std::string s = TextOf(hwnd);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  *target = x + (origin.x - wr.left) - kEditTextInset;
  HDC dc = CreateMemoryDC(8, 8);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, e->font ? HGDIOBJ(e->font) : GetStockObject(SYSTEM_FONT));
  widths->assign(1, 0);
  for (size_t i = 1; i <= s.size(); i++) widths->push_back(LOWORD(GetTextExtent(dc, s.data(), int16_t(i))));
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return true;
}

// The character boundary nearest to a client x coordinate.
uint16_t CharFromX(HWND hwnd, const EditData* e, int16_t x) {
  int target;
  std::vector<int> widths;
  if (!MeasureAgainst(hwnd, e, x, &target, &widths)) return 0;
  size_t best = 0;
  int bestDistance = target < 0 ? -target : target;
  for (size_t i = 1; i < widths.size(); i++) {
    int d = widths[i] > target ? widths[i] - target : target - widths[i];
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return uint16_t(best);
}

// The character whose cell holds a client x coordinate (the text's length past its end).
uint16_t CharAtX(HWND hwnd, const EditData* e, int16_t x) {
  int target;
  std::vector<int> widths;
  if (!MeasureAgainst(hwnd, e, x, &target, &widths) || target < 0) return 0;
  for (size_t i = 1; i < widths.size(); i++)
    if (widths[i] > target) return uint16_t(i - 1);
  return uint16_t(widths.size() - 1);
}

// The word a double click at a character selects: the run of non-blanks it
// lies in, or the run of blanks between two words; past the end, the last word.
void SelectWordAt(HWND hwnd, EditData* e, uint16_t at) {
  std::string s = TextOf(hwnd);
  if (s.empty()) return;
  size_t i = std::min<size_t>(at, s.size() - 1);
  auto blank = [&](size_t k) { return s[k] == ' ' || s[k] == '\t'; };
  const bool kind = blank(i);
  size_t from = i, to = i + 1;
  while (from > 0 && blank(from - 1) == kind) from--;
  while (to < s.size() && blank(to) == kind) to++;
  e->selStart = uint16_t(from);
  e->selEnd = uint16_t(to);
  e->caretAtStart = false;
}

// Moves the caret; with `extend` the selection's other end stays where it was.
void MoveCaret(EditData* e, uint16_t caret, bool extend) {
  uint16_t anchor = e->caretAtStart ? e->selEnd : e->selStart;
  if (!extend) anchor = caret;
  e->selStart = std::min(anchor, caret);
  e->selEnd = std::max(anchor, caret);
  e->caretAtStart = caret < anchor;
}

void EditChanged(HWND hwnd, EditData* e, const std::string& s, size_t caret) {
  StoreText(hwnd, s);
  e->selStart = e->selEnd = uint16_t(caret);
  e->caretAtStart = false;
  e->modified = true;
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditData* e = Data<EditData>(hwnd);
  switch (msg) {
    case WM_SETFONT:
    case WM_GETFONT: return CommonFont(&e->font, msg, wParam);
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      // Text set by the program is not held to the typing limit.
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      e->selStart = e->selEnd = 0;
      e->caretAtStart = false;
      e->modified = false;
      Notify(hwnd, EN_CHANGE);
      return r;
    }
    case EM_LIMITTEXT: e->limit = wParam ? uint16_t(wParam) : uint16_t(0xFFFF); return 0;
    case EM_SETSEL: {
      uint16_t len = uint16_t(TextOf(hwnd).size());
      uint16_t a = LOWORD(lParam), b = HIWORD(lParam);
      if (a == 0xFFFF) {  // no selection: the caret stays where the selection ended
        e->selStart = e->selEnd;
        return 1;
      }
      a = std::min(a, len);
      b = std::min(b, len);
      e->selStart = std::min(a, b);
      e->selEnd = std::max(a, b);
      e->caretAtStart = false;
      return 1;
    }
    case EM_GETSEL: return MAKELONG(e->selStart, e->selEnd);
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wParam != 0; return 0;
    case WM_SETFOCUS:
      DialogControlFocused(hwnd);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: Notify(hwnd, EN_KILLFOCUS); return 0;
    case WM_CHAR: {
      DWORD style = DWORD(GetWindowLong(hwnd, GWL_STYLE));
      if (style & ES_READONLY) return 0;
      std::string s = TextOf(hwnd);
      size_t a = std::min<size_t>(e->selStart, s.size()), b = std::min<size_t>(e->selEnd, s.size());
      BYTE ch = BYTE(wParam);
      if (ch == 0x08) {  // backspace: the selection, else the character before the caret
        if (a == b && a > 0) a--;
        if (a == b) return 0;
        s.erase(a, b - a);
      } else if (ch < 0x20) {
        return 0;  // a single-line edit takes no control characters
      } else {
        if (s.size() - (b - a) + 1 > e->limit) {
          Notify(hwnd, EN_MAXTEXT);
          return 0;
        }
        if (style & ES_UPPERCASE && ch >= 'a' && ch <= 'z') ch = BYTE(ch - 'a' + 'A');
        if (style & ES_LOWERCASE && ch >= 'A' && ch <= 'Z') ch = BYTE(ch - 'A' + 'a');
        s.replace(a, b - a, 1, char(ch));
        a++;
      }
      EditChanged(hwnd, e, s, a);
      return 0;
    }
    case WM_KEYDOWN: {
      std::string s = TextOf(hwnd);
      uint16_t len = uint16_t(s.size());
      uint16_t caret = e->caretAtStart ? e->selStart : e->selEnd;
      bool shift = GetKeyState(VK_SHIFT) < 0;
      switch (wParam) {
        case VK_LEFT:
          // Without Shift a selection collapses to its left end.
          if (!shift && e->selStart != e->selEnd)
            MoveCaret(e, e->selStart, false);
          else
            MoveCaret(e, caret > 0 ? uint16_t(caret - 1) : 0, shift);
          break;
        case VK_RIGHT:
          if (!shift && e->selStart != e->selEnd)
            MoveCaret(e, e->selEnd, false);
          else
            MoveCaret(e, caret < len ? uint16_t(caret + 1) : len, shift);
          break;
        case VK_HOME: MoveCaret(e, 0, shift); break;
        case VK_END: MoveCaret(e, len, shift); break;
        case VK_DELETE: {
          if (DWORD(GetWindowLong(hwnd, GWL_STYLE)) & ES_READONLY) return 0;
          size_t a = std::min<size_t>(e->selStart, len), b = std::min<size_t>(e->selEnd, len);
          if (a == b && b < len) b++;
          if (a == b) return 0;
          s.erase(a, b - a);
          EditChanged(hwnd, e, s, a);
          return 0;
        }
        default: return 0;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // The second press of a double click selects the word under the pointer.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      SelectWordAt(hwnd, e, CharAtX(hwnd, e, int16_t(LOWORD(lParam))));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      // The caret goes where the user pressed; Shift extends the selection.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      MoveCaret(e, CharFromX(hwnd, e, int16_t(LOWORD(lParam))), (wParam & MK_SHIFT) != 0);
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Dragging selects from where the press put the caret.
      if (GetCapture() == hwnd && (wParam & MK_LBUTTON)) {
        MoveCaret(e, CharFromX(hwnd, e, int16_t(LOWORD(lParam))), true);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool IsPushButton(DWORD style) {
  DWORD type = style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void Click(HWND hwnd) {
  Transcript("DialogClick", {{"label", TextOf(hwnd)}, {"id", int(int16_t(GetWindowWord(hwnd, GWW_ID)))}});
  Notify(hwnd, BN_CLICKED);
}

// Whether the client point of a mouse message lies inside the window.
bool PointerOver(HWND hwnd, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int16_t x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonData* b = Data<ButtonData>(hwnd);
  DWORD style = DWORD(GetWindowLong(hwnd, GWL_STYLE));
  switch (msg) {
    case WM_SETFONT:
    case WM_GETFONT: return CommonFont(&b->font, msg, wParam);
    case WM_GETDLGCODE:
      if (!IsPushButton(style)) return DLGC_BUTTON;
      return DLGC_BUTTON | ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
      SetWindowLong(hwnd, GWL_STYLE, LONG((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_GETSTATE: return (b->pressed ? 0x0004 : 0) | (b->focus ? 0x0008 : 0);
    case BM_SETSTATE: b->pressed = wParam != 0; return 0;
    case WM_SETFOCUS:
      b->focus = true;
      DialogControlFocused(hwnd);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      b->pressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The button holds the mouse until it is released, and shows pushed in
      // while the pointer is over it.
      SetFocus(hwnd);
      SetCapture(hwnd);
      b->pressed = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd) {
        bool over = PointerOver(hwnd, lParam);
        if (over != b->pressed) InvalidateRect(hwnd, nullptr, TRUE);
        b->pressed = over;
      }
      return 0;
    case WM_LBUTTONUP: {
      // Released over itself: the click. Released elsewhere: nothing.
      if (GetCapture() == hwnd) ReleaseCapture();
      bool click = b->pressed && PointerOver(hwnd, lParam);
      b->pressed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (click) Click(hwnd);
      return 0;
    }
    case WM_CHAR:
      if (BYTE(wParam) == ' ') Click(hwnd);  // the space bar presses the focused button
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticData* s = Data<StaticData>(hwnd);
  switch (msg) {
    case WM_SETFONT:
    case WM_GETFONT: return CommonFont(&s->font, msg, wParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void Register(const char* name, WNDPROC proc, UINT style = 0) {
  WNDCLASS wc{};
  if (GetClassInfo(0, name, &wc)) return;
  wc.style = CS_GLOBALCLASS | style;
  wc.lpfnWndProc = proc;
  wc.hbrBackground = 0;
  wc.lpszClassName = name;
  RegisterSystemClass(&wc);
}

}  // namespace

LRESULT DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterDialogClasses() {
  Register("EDIT", EditProc, CS_DBLCLKS);
  Register("BUTTON", ButtonProc);
  Register("STATIC", StaticProc);
  Register(kDialogClass, DialogWindowProc);
}

bool IsButtonPushed(HWND hwnd) {
  if (!IsWindow(hwnd) || GetWindowProc(hwnd) != ButtonProc) return false;
  return Data<ButtonData>(hwnd)->pressed;
}

bool GetEditState(HWND hwnd, EditState* out) {
  if (!IsWindow(hwnd) || GetWindowProc(hwnd) != EditProc) return false;
  EditData* e = Data<EditData>(hwnd);
  out->selStart = e->selStart;
  out->selEnd = e->selEnd;
  out->limit = e->limit;
  out->modified = e->modified;
  return true;
}

}  // namespace win16
