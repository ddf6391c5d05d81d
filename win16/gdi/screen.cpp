// The screen as Windows 3.1 draws it in its default colours: the desktop,
// overlapped and pop-up windows with frame, caption and menu bar, client areas
// in their class brush, dialog controls, and message boxes with their icon,
// word-wrapped text in the system font and push buttons. Also the hooks that
// give USER its window contexts, and screenshots on USER's screen events.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <system_error>

#include "gdi_internal.h"
#include "win16host/dialogsim.h"
#include "win16host/inputsim.h"
#include "win16host/usersim.h"
#include "win16host/text.h"

namespace win16 {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);        // ActiveTitle, also the selection
constexpr COLORREF kInactiveCaption = RGB(255, 255, 255);  // InactiveTitle
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kRedIcon = RGB(255, 0, 0);
constexpr COLORREF kBlueIcon = RGB(0, 0, 255);
constexpr COLORREF kGreenIcon = RGB(0, 128, 0);

constexpr int kCaption = 20;  // caption bar with its bottom line
constexpr int kFrame = 4;     // thick and dialog frames
constexpr int kButtonHeight = 24;
constexpr int kButtonWidth = 64;
constexpr int kBoxTextWidth = 400;

struct ScreenDc {
  HDC h;
  ScreenDc() : h(CreateScreenDC(0, 0, RECT{0, 0, kScreenWidth, kScreenHeight})) { SetBkMode(h, TRANSPARENT); }
  ~ScreenDc() { ReleaseScreenDC(h); }
};

void Fill(int l, int t, int r, int b, COLORREF c) {
  FillScreenRect(RECT{int16_t(l), int16_t(t), int16_t(r), int16_t(b)}, c);
}

void Frame(int l, int t, int r, int b, COLORREF c) {
  Fill(l, t, r, t + 1, c);
  Fill(l, b - 1, r, b, c);
  Fill(l, t, l + 1, b, c);
  Fill(r - 1, t, r, b, c);
}

// A window's frame `f` pixels wide: outer and inner black lines around the
// border colour.
void WindowFrame(int l, int t, int r, int b, int f, COLORREF border) {
  Fill(l, t, r, b, border);
  Frame(l, t, r, b, kBlack);
  if (f > 1) Frame(l + f - 1, t + f - 1, r - f + 1, b - f + 1, kBlack);
}

int TextWidthOf(HDC hdc, const std::string& s) {
  return LOWORD(GetTextExtent(hdc, s.data(), int16_t(std::min<size_t>(s.size(), 0x7FFF))));
}

void Text(HDC hdc, int x, int y, const std::string& s, COLORREF c) {
  SetTextColor(hdc, c);
  TextOut(hdc, int16_t(x), int16_t(y), s.data(), int16_t(std::min<size_t>(s.size(), 0x7FFF)));
}

// Text centred in a rectangle, on one line.
void CentredText(HDC hdc, int l, int t, int r, int b, const std::string& s, COLORREF c) {
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  Text(hdc, (l + r - TextWidthOf(hdc, s)) / 2, (t + b - tm.tmHeight) / 2, s, c);
}

// A raised silver square as in the caption's buttons.
void RaisedBox(int l, int t, int r, int b) {
  Fill(l, t, r, b, kSilver);
  Fill(l, t, r - 1, t + 1, kWhite);
  Fill(l, t, l + 1, b - 1, kWhite);
  Fill(l, b - 1, r, b, kGrey);
  Fill(r - 1, t, r, b, kGrey);
  Fill(l + 1, b - 2, r, b - 1, kGrey);
  Fill(r - 2, t + 1, r - 1, b, kGrey);
}

void Triangle(int cx, int cy, bool up) {
  for (int row = 0; row < 4; ++row) {
    int half = up ? row : 3 - row;
    Fill(cx - half, cy - 2 + row, cx + half + 1, cy - 1 + row, kBlack);
  }
}

COLORREF TitleColour(bool active) { return active ? kActiveCaption : kInactiveCaption; }

// The caption in the active colours (white text on ActiveTitle) or the
// inactive ones (black text on InactiveTitle).
void Caption(HDC hdc, int l, int t, int r, const std::string& title, DWORD style, bool maximised, bool active) {
  Fill(l, t, r, t + kCaption - 1, TitleColour(active));
  Fill(l, t + kCaption - 1, r, t + kCaption, kBlack);
  int textLeft = l, textRight = r;
  if (style & WS_SYSMENU) {
    // The system-menu box: a silver square with the bar of the space key.
    int s = kCaption - 1;
    Fill(l, t, l + s, t + s, kSilver);
    Fill(l + s, t, l + s + 1, t + s, kBlack);
    Fill(l + 3, t + 8, l + s - 2, t + 11, kBlack);
    Fill(l + 3, t + 8, l + s - 3, t + 10, kWhite);
    textLeft = l + s + 1;
  }
  int x = r;
  if (style & WS_MAXIMIZEBOX) {
    x -= kCaption - 1;
    RaisedBox(x, t, x + kCaption - 1, t + kCaption - 1);
    if (maximised) {
      Triangle(x + 9, t + 5, true);
      Triangle(x + 9, t + 12, false);
    } else {
      Triangle(x + 9, t + 9, true);
    }
    Fill(x - 1, t, x, t + kCaption - 1, kBlack);
    x -= 1;
  }
  if (style & WS_MINIMIZEBOX) {
    x -= kCaption - 1;
    RaisedBox(x, t, x + kCaption - 1, t + kCaption - 1);
    Triangle(x + 9, t + 9, false);
    Fill(x - 1, t, x, t + kCaption - 1, kBlack);
    x -= 1;
  }
  textRight = x;
  CentredText(hdc, textLeft, t, textRight, t + kCaption - 1, title, active ? kWhite : kBlack);
}

// A push button: black outline with cut corners, silver face, white light and
// grey shade; the default button has a second black line. Pushed in, the face
// has a grey line at its top and left and the label moves a pixel down and right.
void PushButton(HDC hdc, int l, int t, int r, int b, const std::string& label, bool isDefault, bool pushed = false) {
  Fill(l + 1, t, r - 1, t + 1, kBlack);
  Fill(l + 1, b - 1, r - 1, b, kBlack);
  Fill(l, t + 1, l + 1, b - 1, kBlack);
  Fill(r - 1, t + 1, r, b - 1, kBlack);
  int in = 1;
  if (isDefault) {
    Frame(l + 1, t + 1, r - 1, b - 1, kBlack);
    in = 2;
  }
  Fill(l + in, t + in, r - in, b - in, kSilver);
  if (pushed) {
    Fill(l + in, t + in, r - in, t + in + 1, kGrey);
    Fill(l + in, t + in, l + in + 1, b - in, kGrey);
    CentredText(hdc, l + 1, t + 1, r + 1, b, label, kBlack);
    return;
  }
  Fill(l + in, t + in, r - in, t + in + 1, kWhite);
  Fill(l + in, t + in, l + in + 1, b - in, kWhite);
  Fill(l + in, b - in - 2, r - in, b - in, kGrey);
  Fill(r - in - 2, t + in, r - in, b - in, kGrey);
  CentredText(hdc, l, t, r, b - 1, label, kBlack);
}

// 32x32 round icons of the message box styles.
void Icon(HDC hdc, int l, int t, UINT iconStyle) {
  COLORREF face = kYellow;
  const char* mark = "!";
  COLORREF markColour = kBlack;
  switch (iconStyle & MB_ICONMASK) {
    case MB_ICONHAND: face = kRedIcon, mark = "STOP", markColour = kWhite; break;
    case MB_ICONQUESTION: face = kGreenIcon, mark = "?", markColour = kWhite; break;
    case MB_ICONASTERISK: face = kBlueIcon, mark = "i", markColour = kWhite; break;
    default: break;
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double dx = x - 15.5, dy = y - 15.5, d = dx * dx + dy * dy;
      if (d <= 15.5 * 15.5) Fill(l + x, t + y, l + x + 1, t + y + 1, d >= 14.0 * 14.0 ? kBlack : face);
    }
  if (mark[0] == '!') {
    Fill(l + 14, t + 6, l + 18, t + 20, kBlack);
    Fill(l + 14, t + 23, l + 18, t + 27, kBlack);
    return;
  }
  CentredText(hdc, l, t, l + 32, t + 32, mark, markColour);
}

// Word-wraps text at blanks to `width`; CR, LF and CR LF end lines.
std::vector<std::string> WrapLines(HDC hdc, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  while (i <= text.size()) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      flush();
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\r' && text[end] != '\n') ++end;
    std::string word = text.substr(i, end - i);
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && TextWidthOf(hdc, candidate) > width) {
      flush();
      candidate = word;
    }
    line = candidate;
    i = end;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

using text::Lower;

// The colour each window's client area was last erased in. A program may delete
// its class brush before its window goes (the installer does, at the end of its
// run); the screen then keeps the colour it last showed, as a real one would.
std::map<HWND, COLORREF>& ClientColours() {
  static std::map<HWND, COLORREF> colours;
  return colours;
}

COLORREF ClientColour(HWND hwnd, HBRUSH hbr) {
  auto& colours = ClientColours();
  gdi::GdiObject* o = gdi::HeldObj(hbr, gdi::ObjType::Brush);
  if (o && !o->hollow) return colours[hwnd] = o->colour;
  auto it = colours.find(hwnd);
  return it != colours.end() ? it->second : kWhite;
}

void DrawControl(HDC hdc, const WindowInfo& c, int16_t defId) {
  const RECT& r = c.rect;
  std::string cls = Lower(c.className);
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  if (cls == "button") {
    bool isDefault = defId ? c.id == defId : (c.style & 0x0F) == BS_DEFPUSHBUTTON;
    PushButton(hdc, r.left, r.top, r.right, r.bottom, c.text, isDefault, IsButtonPushed(c.hwnd));
  } else if (cls == "edit") {
    Fill(r.left, r.top, r.right, r.bottom, kWhite);
    Frame(r.left, r.top, r.right, r.bottom, kBlack);
    const int x = r.left + 3, y = (r.top + r.bottom - tm.tmHeight) / 2;
    EditState edit;
    GetEditState(c.hwnd, &edit);
    size_t from = std::min<size_t>(edit.selStart, c.text.size()), to = std::min<size_t>(edit.selEnd, c.text.size());
    if (from > to) std::swap(from, to);
    if (c.focus && from < to) {
      // The selection in the highlight colours.
      int xs = x + TextWidthOf(hdc, c.text.substr(0, from)), xe = x + TextWidthOf(hdc, c.text.substr(0, to));
      Text(hdc, x, y, c.text, kBlack);
      Fill(xs, y, std::min<int>(xe, r.right - 1), y + tm.tmHeight, kActiveCaption);
      Text(hdc, xs, y, c.text.substr(from, to - from), kWhite);
    } else {
      Text(hdc, x, y, c.text, kBlack);
      if (c.focus) {
        int xc = x + TextWidthOf(hdc, c.text.substr(0, to));
        Fill(xc, y, xc + 1, y + tm.tmHeight, kBlack);
      }
    }
  } else if (cls == "static") {
    int width = std::max(1, r.right - r.left);
    int y = r.top;
    for (const std::string& line : WrapLines(hdc, c.text, width)) {
      Text(hdc, r.left, y, line, kBlack);
      y += tm.tmHeight;
    }
  }
}

void DrawWindow(HDC hdc, HWND hwnd) {
  WindowInfo w;
  if (!GetWindowInfo(hwnd, &w) || !w.visible) return;
  const RECT& r = w.rect;
  const RECT& c = w.client;
  const bool caption = (w.style & WS_CAPTION) == WS_CAPTION;
  const bool maximised = (w.style & WS_MAXIMIZE) != 0;
  // A thick frame is silver; a dialog frame takes the caption colour of the
  // window's state.
  if (c.left > r.left)
    WindowFrame(r.left, r.top, r.right, r.bottom, std::min<int>(kFrame, c.left - r.left),
                (w.style & WS_THICKFRAME) ? kSilver : TitleColour(w.active));
  int top = r.top + std::min<int>(kFrame, std::max(0, c.left - r.left));
  if (caption) {
    Caption(hdc, c.left, top, c.right, w.text, w.style, maximised, w.active);
    top += kCaption;
  }
  if (c.top > top) {
    // The menu bar.
    Fill(c.left, top, c.right, c.top - 1, kWhite);
    Fill(c.left, c.top - 1, c.right, c.top, kBlack);
  }
  // Dialogs and windows without a class brush show the window colour, white.
  Fill(c.left, c.top, c.right, c.bottom, ClientColour(hwnd, w.classBrush));
  DialogState dialog;
  const bool isDialog = GetDialogState(hwnd, &dialog);
  HGDIOBJ oldFont = SelectObject(hdc, isDialog && dialog.font ? dialog.font : GetStockObject(SYSTEM_FONT));
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    WindowInfo child;
    if (GetWindowInfo(*it, &child) && child.visible) DrawControl(hdc, child, isDialog ? dialog.defId : 0);
  }
  SelectObject(hdc, oldFont ? oldFont : GetStockObject(SYSTEM_FONT));
}

// Where a box's parts go: centred on the screen, the text beside the icon, the
// buttons in a row below.
struct BoxLayout {
  std::vector<std::string> lines;
  int l = 0, t = 0, outerWidth = 0, outerHeight = 0, clientWidth = 0, clientHeight = 0;
  int textLeft = 0, textTop = 0, buttonTop = 0, bodyTop = 0;
  std::vector<int> buttonLeft, widths;
};

BoxLayout LayOutBox(HDC hdc, const MessageBoxInfo& box) {
  BoxLayout b;
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  const bool icon = (box.style & MB_ICONMASK) != 0;
  b.lines = WrapLines(hdc, box.text, kBoxTextWidth);
  int textWidth = 0;
  for (const auto& line : b.lines) textWidth = std::max(textWidth, TextWidthOf(hdc, line));
  const int textHeight = int(b.lines.size()) * tm.tmHeight;
  b.textLeft = icon ? 16 + 32 + 16 : 16;

  std::vector<int16_t> buttons = MessageBoxButtons(box.style);
  int buttonsWidth = 0;
  for (int16_t id : buttons) {
    b.widths.push_back(std::max(kButtonWidth, TextWidthOf(hdc, ButtonLabel(id)) + 16));
    buttonsWidth += b.widths.back();
  }
  buttonsWidth += 16 * std::max(0, int(buttons.size()) - 1);

  b.bodyTop = 16;
  const int contentHeight = std::max(icon ? 32 : 0, textHeight);
  b.buttonTop = b.bodyTop + contentHeight + 16;
  b.textTop = b.bodyTop + (contentHeight - textHeight) / 2;
  int clientWidth =
      std::max({b.textLeft + textWidth + 16, buttonsWidth + 32, TextWidthOf(hdc, box.caption) + 2 * kCaption + 16});
  b.clientHeight = b.buttonTop + kButtonHeight + 12;
  b.clientWidth = std::min(clientWidth, kScreenWidth - 2 * kFrame);

  b.outerWidth = b.clientWidth + 2 * kFrame, b.outerHeight = b.clientHeight + 2 * kFrame + kCaption;
  b.l = (kScreenWidth - b.outerWidth) / 2 + box.dx, b.t = (kScreenHeight - b.outerHeight) / 2 + box.dy;
  int x = b.l + kFrame + (b.clientWidth - buttonsWidth) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    b.buttonLeft.push_back(x);
    x += b.widths[i] + 16;
  }
  return b;
}

void DrawMessageBox(HDC hdc, const MessageBoxInfo& box, bool active, bool innermost) {
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  const BoxLayout b = LayOutBox(hdc, box);
  const bool icon = (box.style & MB_ICONMASK) != 0;
  std::vector<int16_t> buttons = MessageBoxButtons(box.style);
  int16_t defaultButton = box.focus ? box.focus : MessageBoxDefault(box.style);
  const int l = b.l, t = b.t;
  WindowFrame(l, t, l + b.outerWidth, t + b.outerHeight, kFrame, TitleColour(active));
  const int cl = l + kFrame, ct = t + kFrame + kCaption;
  Caption(hdc, cl, t + kFrame, cl + b.clientWidth, box.caption, WS_SYSMENU, false, active);
  Fill(cl, ct, cl + b.clientWidth, ct + b.clientHeight, kWhite);
  if (icon) Icon(hdc, cl + 16, ct + b.bodyTop, box.style);
  int y = ct + b.textTop;
  for (const auto& line : b.lines) {
    Text(hdc, cl + b.textLeft, y, line, kBlack);
    y += tm.tmHeight;
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    int x = b.buttonLeft[i];
    PushButton(hdc, x, ct + b.buttonTop, x + b.widths[i], ct + b.buttonTop + kButtonHeight, ButtonLabel(buttons[i]),
               buttons[i] == defaultButton, innermost && PushedBoxButton() == buttons[i]);
  }
}

// The open system menu: a white pop-up with a black outline, the highlighted
// item in the caption colour, greyed items in grey, accelerators right-aligned.
void DrawOpenMenu(HDC hdc, const OpenMenuInfo& menu) {
  const RECT& r = menu.rect;
  Fill(r.left, r.top, r.right, r.bottom, kWhite);
  Frame(r.left, r.top, r.right, r.bottom, kBlack);
  Fill(r.left + 2, r.bottom, r.right + 2, r.bottom + 2, kBlack);  // the shadow
  Fill(r.right, r.top + 2, r.right + 2, r.bottom, kBlack);
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const OpenMenuItem& item = menu.items[i];
    const RECT& ir = item.rect;
    if (item.flags & MF_SEPARATOR) {
      int y = (ir.top + ir.bottom) / 2;
      Fill(ir.left, y, ir.right, y + 1, kBlack);
      continue;
    }
    bool hilite = int(i) == menu.hilite;
    if (hilite) Fill(ir.left, ir.top, ir.right, ir.bottom, kActiveCaption);
    COLORREF colour = (item.flags & (MF_GRAYED | MF_DISABLED)) ? kGrey : hilite ? kWhite : kBlack;
    int y = (ir.top + ir.bottom - tm.tmHeight) / 2;
    const auto [shown, underline] = text::SplitMnemonic(item.text);
    if (item.flags & MF_CHECKED) {
      // The check mark: a short stroke down, a long one up.
      int cx = ir.left + 4, cy = (ir.top + ir.bottom) / 2;
      for (int k = 0; k < 3; ++k) Fill(cx + k, cy + k - 1, cx + k + 1, cy + k + 2, colour);
      for (int k = 0; k < 5; ++k) Fill(cx + 3 + k, cy + 1 - k, cx + 4 + k, cy + 4 - k, colour);
    }
    Text(hdc, ir.left + 15, y, shown, colour);
    if (underline >= 0) {
      int x0 = ir.left + 15 + TextWidthOf(hdc, shown.substr(0, size_t(underline)));
      int x1 = ir.left + 15 + TextWidthOf(hdc, shown.substr(0, size_t(underline) + 1));
      Fill(x0, y + tm.tmAscent + 1, x1, y + tm.tmAscent + 2, colour);
    }
    if (!item.accel.empty()) Text(hdc, ir.right - 16 - TextWidthOf(hdc, item.accel), y, item.accel, colour);
  }
}

// The outline of a frame being moved: a band of the sizing frame's width in
// which every other pixel is inverted, so that it shows on any picture.
void DrawMoveOutline(const RECT& r) {
  auto invert = [](int x, int y) {
    COLORREF c = ScreenPixel(x, y);
    if (c == CLR_INVALID || (x + y) % 2) return;
    Fill(x, y, x + 1, y + 1, RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)));
  };
  for (int y = r.top; y < r.bottom; ++y) {
    const bool across = y < r.top + kFrame || y >= r.bottom - kFrame;
    for (int x = r.left; x < r.right; ++x)
      if (across || x < r.left + kFrame || x >= r.right - kFrame) invert(x, y);
  }
}

struct Shots {
  std::filesystem::path dir;
  std::vector<std::filesystem::path> files;
  std::vector<std::string> failures;
  int counter = 0;
};
Shots& S() {
  static Shots s;
  return s;
}

void TakeScreenshot(const char* what) {
  Shots& s = S();
  if (s.dir.empty()) return;
  RenderScreen();
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%s.png", ++s.counter, what);
  std::string error;
  auto file = s.dir / name;
  if (WriteScreenPng(file, &error))
    s.files.push_back(file);
  else
    s.failures.push_back(error);
}

}  // namespace

void RenderScreen() {
  ResetScreen();
  ScreenDc dc;
  SelectObject(dc.h, GetStockObject(SYSTEM_FONT));
  std::vector<HWND> windows = TopLevelWindows();
  for (auto it = ClientColours().begin(); it != ClientColours().end();)
    it = IsWindow(it->first) ? std::next(it) : ClientColours().erase(it);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) DrawWindow(dc.h, *it);
  // The newest box is the active one, unless a window took the activation
  // from it; the boxes beneath it wait inactive.
  std::vector<MessageBoxInfo> boxes = OpenMessageBoxes();
  for (size_t i = 0; i < boxes.size(); ++i) {
    bool innermost = i + 1 == boxes.size();
    DrawMessageBox(dc.h, boxes[i], innermost && !GetActiveWindow(), innermost);
  }
  OpenMenuInfo menu;
  if (GetOpenMenu(&menu)) DrawOpenMenu(dc.h, menu);
  RECT outline;
  if (GetMoveOutline(&outline)) DrawMoveOutline(outline);
}

void AttachScreen() {
  DcHooks hooks;
  hooks.getDC = [](HWND hwnd) -> HDC {
    if (hwnd == 0) return CreateScreenDC(0, 0, RECT{0, 0, kScreenWidth, kScreenHeight});
    WindowInfo w;
    if (!GetWindowInfo(hwnd, &w)) return 0;
    return CreateScreenDC(w.client.left, w.client.top, w.client);
  };
  hooks.releaseDC = [](HWND, HDC hdc) { ReleaseScreenDC(hdc); };
  hooks.erase = [](HWND hwnd, HDC hdc, HBRUSH hbr) {
    ClientColour(hwnd, hbr);
    int w = 0, h = 0;
    gdi::DeviceContext* dc = gdi::GetDCPtr(hdc);
    if (!dc || !GetDCSize(hdc, &w, &h)) return;
    RECT rc{int16_t(dc->clip.left - dc->originX), int16_t(dc->clip.top - dc->originY),
            int16_t(dc->clip.right - dc->originX), int16_t(dc->clip.bottom - dc->originY)};
    FillRect(hdc, &rc, hbr);
  };
  SetDcHooks(std::move(hooks));
  SetMessageBoxLayoutHook([](const MessageBoxInfo& box, MessageBoxLayout* out) {
    ScreenDc dc;
    SelectObject(dc.h, GetStockObject(SYSTEM_FONT));
    const BoxLayout b = LayOutBox(dc.h, box);
    *out = MessageBoxLayout{};
    out->frame = RECT{int16_t(b.l), int16_t(b.t), int16_t(b.l + b.outerWidth), int16_t(b.t + b.outerHeight)};
    const int cl = b.l + kFrame, ct = b.t + kFrame + kCaption;
    out->sysBox =
        RECT{int16_t(cl), int16_t(b.t + kFrame), int16_t(cl + kCaption - 1), int16_t(b.t + kFrame + kCaption - 1)};
    out->caption = RECT{int16_t(cl), int16_t(b.t + kFrame), int16_t(cl + b.clientWidth), int16_t(ct)};
    std::vector<int16_t> buttons = MessageBoxButtons(box.style);
    for (size_t i = 0; i < buttons.size(); ++i)
      out->buttons.push_back(
          {buttons[i], RECT{int16_t(b.buttonLeft[i]), int16_t(ct + b.buttonTop), int16_t(b.buttonLeft[i] + b.widths[i]),
                            int16_t(ct + b.buttonTop + kButtonHeight)}});
    return true;
  });
  SetScreenHook([](ScreenEvent event, HWND) {
    TakeScreenshot(event == ScreenEvent::MessageBox ? "messagebox" : event == ScreenEvent::Dialog ? "dialog" : "end");
  });
}

bool SetScreenshotDir(const std::filesystem::path& dir, std::string* error) {
  Shots& s = S();
  s.files.clear();
  s.failures.clear();
  s.counter = 0;
  s.dir.clear();
  if (dir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    if (error) *error = dir.string() + ": cannot create the folder: " + text::InSentence(ec.message());
    return false;
  }
  s.dir = dir;
  return true;
}

const std::vector<std::filesystem::path>& Screenshots() { return S().files; }
const std::vector<std::string>& ScreenshotFailures() { return S().failures; }

}  // namespace win16
