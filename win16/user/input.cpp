// Pointer and keyboard input: the input queue, the window under a point and
// its hit-test code, the capture, keys to the focus, double clicks, the system
// keys (Alt+F4, Alt+Space) and the system menu while it is open.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "internal.h"
#include "win16host/dialogsim.h"
#include "win16/kernel.h"
#include "win16host/screen.h"

namespace win16::user {

namespace {

constexpr int16_t kMenuItemHeight = 18;
constexpr int16_t kMenuSeparatorHeight = 9;
constexpr int16_t kDoubleClickDistance = 4;

// Climbs from child to parent until a window without WS_CHILD; the result is null when a parent on
// the way no longer exists.
Window* TopOf(Window* w) {
  while (w && (w->style & WS_CHILD)) w = FindWnd(w->parent);
  return w;
}

// The caption band and its boxes, as the screen draws them.
struct CaptionParts {
  // A box the window's style does not ask for keeps an all-zero rectangle.
  RECT caption{}, sysBox{}, minBox{}, maxBox{};
  bool has = false;
};

CaptionParts CaptionOf(const Window* w) {
  CaptionParts p;
  // WS_CAPTION is made of two style bits, so both must be set; a plain border shares one of them
  // and has no caption.
  if ((w->style & WS_CAPTION) != WS_CAPTION) return p;
  RECT r = ScreenRect(w), c = ClientScreenRect(w);
  // The side inset of the client area stands for the frame's thickness, capped at kFrameWidth.
  // With an inset of 1 the band starts one pixel below the window's top edge.
  int16_t top = int16_t(r.top + std::min<int>(kFrameWidth, std::max(0, c.left - r.left)));
  p.has = true;
  p.caption = RECT{c.left, top, c.right, int16_t(top + kCaptionHeight)};
  // One pixel less than the band leaves its bottom row free of the boxes.
  const int16_t box = kCaptionHeight - 1;
  if (w->style & WS_SYSMENU) p.sysBox = RECT{c.left, top, int16_t(c.left + box), int16_t(top + box)};
  // The boxes are laid from the right edge inwards. The minimise box sits one pixel left of the
  // maximise box, or takes the right edge itself when there is no maximise box.
  int16_t x = c.right;
  if (w->style & WS_MAXIMIZEBOX) {
    p.maxBox = RECT{int16_t(x - box), top, x, int16_t(top + box)};
    x = int16_t(x - box - 1);
  }
  if (w->style & WS_MINIMIZEBOX) p.minBox = RECT{int16_t(x - box), top, x, int16_t(top + box)};
  return p;
}

// Tests from the inside out: client area, caption, menu bar, then frame. The first match wins, so
// the later tests may assume that the point lies outside the earlier areas.
int16_t NonClientHit(const Window* w, int16_t x, int16_t y) {
  RECT r = ScreenRect(w), c = ClientScreenRect(w);
  if (!Inside(r, x, y)) return HTNOWHERE;
  if (Inside(c, x, y)) return HTCLIENT;
  CaptionParts p = CaptionOf(w);
  if (p.has && Inside(p.caption, x, y)) {
    if (Inside(p.sysBox, x, y)) return HTSYSMENU;
    if (Inside(p.maxBox, x, y)) return HTMAXBUTTON;
    if (Inside(p.minBox, x, y)) return HTMINBUTTON;
    return HTCAPTION;
  }
  // The menu bar is whatever lies between the caption's bottom, or the window's top when it has no
  // caption, and the client area.
  if (x >= c.left && x < c.right && y < c.top && y >= (p.has ? p.caption.bottom : r.top) && !(w->style & WS_CHILD) &&
      w->menu)
    return HTMENU;
  // Without a sizing frame no edge may answer with a sizing code, so the rest of the window counts
  // as plain border.
  if (!(w->style & WS_THICKFRAME)) return HTBORDER;
  // The sizing frame: corners reach a caption's height along each side.
  bool left = x < c.left, right = x >= c.right, top = y < r.top + kFrameWidth, bottom = y >= c.bottom;
  bool nearTop = y < r.top + kCaptionHeight, nearBottom = y >= r.bottom - kCaptionHeight;
  bool nearLeft = x < r.left + kCaptionHeight, nearRight = x >= r.right - kCaptionHeight;
  // Corners are tested before sides, so the side codes are left for the middle stretches. A point
  // on the top frame 5 pixels from the left edge is a corner as long as a caption is taller than
  // that.
  if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
  if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
  if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
  if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTBORDER;
}

bool Visible(const Window* w) { return IsWindowVisible(w->hwnd) != FALSE; }

// The deepest visible, enabled child of `w` under the point (w itself when none).
Window* ChildAt(Window* w, int16_t x, int16_t y) {
  // Goes down one level for each turn. Among overlapping siblings the first in the child list
  // wins, and a point on a child's frame stops the descent at that child.
  for (;;) {
    if (!Inside(ClientScreenRect(w), x, y)) return w;
    Window* next = nullptr;
    for (HWND h : w->children) {
      Window* c = FindWnd(h);
      if (c && Visible(c) && !(c->style & WS_DISABLED) && Inside(ScreenRect(c), x, y)) {
        next = c;
        break;
      }
    }
    if (!next) return w;
    w = next;
  }
}

// The casts to WORD keep negative coordinates intact in 16 bits: -1 travels as 0xFFFF and reads
// back as -1 through int16_t.
LPARAM PointParam(int16_t x, int16_t y) { return MAKELONG(WORD(x), WORD(y)); }

// Destroys only a message box's menu, which OpenBoxMenu created for this one showing. A window's
// menu came from GetSystemMenu and stays for the next opening.
void CloseMenu() {
  State& s = S();
  if (s.menu.box && IsMenu(s.menu.menu)) DestroyMenu(s.menu.menu);
  s.menu = {};
}

// Whether a system menu is open, for a window that still shows or for the box
// it was opened on; a menu whose owner went is closed.
bool MenuOpen() {
  State& s = S();
  // With neither owner set there is no menu. PlaceMenu leaves both unset, so its callers must name
  // the owner before anything asks here.
  if (!s.menu.hwnd && !s.menu.box) return false;
  Window* w = FindWnd(s.menu.hwnd);
  bool open = IsMenu(s.menu.menu) && (s.menu.box ? !s.boxes.empty() : w && Visible(w));
  // The query also tidies up, so a caller that gets false finds the menu state already cleared.
  if (!open) CloseMenu();
  return open;
}

// The system-menu box of the menu's owner.
RECT OwnerSysBox() {
  State& s = S();
  if (s.menu.box) {
    // The layout is asked for anew, so the answer follows a box that has been moved.
    MessageBoxLayout layout;
    return !s.boxes.empty() && LayOutMessageBox(s.boxes.back(), &layout) ? layout.sysBox : RECT{};
  }
  Window* w = FindWnd(s.menu.hwnd);
  return w ? CaptionOf(w).sysBox : RECT{};
}

// A command of the system menu: WM_SYSCOMMAND to its window; a box's own
// Move and Close are carried out here.
void SystemMenuCommand(bool box, HWND hwnd, UINT id) {
  if (!box) {
    PostMessage(hwnd, WM_SYSCOMMAND, WPARAM(id), 0);
    return;
  }
  // A box has no window to post to. Move starts in keyboard mode, with no pointer position yet,
  // and Close only raises a flag.
  if (id == SC_MOVE) StartBoxMove(0, 0, true);
  if (id == SC_CLOSE) S().boxClose = true;
}

// The rectangles were pushed by PlaceMenu in the order of MenuItems, so one index serves both
// lists. A point on the menu's border gives -1.
int MenuItemAt(int16_t x, int16_t y) {
  const auto& items = S().menu.items;
  for (size_t i = 0; i < items.size(); i++)
    if (Inside(items[i], x, y)) return int(i);
  return -1;
}

// Separators, grayed or disabled items and items that open a submenu cannot be chosen.
bool Choosable(const MenuItemView& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)); }

// An index out of range or an item that cannot be chosen leaves the menu open.
void ChooseMenuItem(int index) {
  State& s = S();
  // The items and the owner are copied first, because CloseMenu clears the state and may destroy
  // the menu they came from.
  std::vector<MenuItemView> items = MenuItems(s.menu.menu);
  HWND hwnd = s.menu.hwnd;
  bool box = s.menu.box;
  if (index < 0 || size_t(index) >= items.size() || !Choosable(items[size_t(index)])) return;
  // The menu closes before its command runs, so a move started by the command does not compete
  // with an open menu for input.
  CloseMenu();
  SystemMenuCommand(box, hwnd, items[size_t(index)].id);
}

// Skips separators but stops on grayed items, which can be highlighted though not chosen.
void MoveHilite(int step) {
  State& s = S();
  std::vector<MenuItemView> items = MenuItems(s.menu.menu);
  int n = int(items.size());
  if (n == 0) return;
  int at = s.menu.hilite;
  // At most one full round, so a menu made only of separators ends the loop with the highlight
  // unchanged.
  for (int tries = 0; tries < n; tries++) {
    // A negative highlight means none: going down starts at the first item, going up at the last.
    // Otherwise the index wraps: with 3 items, up from 0 gives (0 - 1 + 3) % 3 = 2.
    at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    if (!(items[size_t(at)].flags & MF_SEPARATOR)) {
      s.menu.hilite = at;
      return;
    }
  }
}

// The mnemonic of a menu text: the character after a single '&'.
char Mnemonic(const std::string& text) {
  // Stopping one short of the end ignores a trailing '&' that marks nothing.
  for (size_t i = 0; i + 1 < text.size(); i++) {
    if (text[i] != '&') continue;
    // A doubled '&' is a literal one, so both are passed over: "A&&B&c" gives 'C'.
    if (text[i + 1] == '&') {
      i++;
      continue;
    }
    return char(std::toupper(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

// Opens a system menu at (left, top), as wide as its longest text and
// accelerator and kept on the screen; the caller names its owner.
void PlaceMenu(HMENU hmenu, int left, int top) {
  State& s = S();
  if (s.menu.hwnd || s.menu.box) CloseMenu();
  std::vector<MenuItemView> items = MenuItems(hmenu);

  // The pop-up hangs below the box, as wide as its longest text and accelerator.
  int textWidth = 0, accelWidth = 0;
  // This context exists only to measure text. If it cannot be made, each character counts as 8
  // pixels.
  HDC dc = CreateMemoryDC(8, 8);
  HGDIOBJ old = dc ? SelectObject(dc, GetStockObject(SYSTEM_FONT)) : 0;
  for (const MenuItemView& item : items) {
    std::string text = item.text, accel;
    // What follows the tab is the accelerator, measured as a column of its own.
    if (size_t tab = text.find('\t'); tab != std::string::npos) accel = text.substr(tab + 1), text.resize(tab);
    // The mnemonic marks are taken out so that they add no width.
    std::erase(text, '&');
    auto width = [&](const std::string& t) {
      return dc ? int(LOWORD(GetTextExtent(dc, t.data(), int16_t(t.size())))) : int(t.size()) * 8;
    };
    textWidth = std::max(textWidth, width(text));
    accelWidth = std::max(accelWidth, width(accel));
  }
  if (dc) {
    // The earlier font goes back in before the context is deleted.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  // A margin of 16 on either side, and a gap of 24 only when some item has an accelerator. A text
  // of 50 and an accelerator of 40 make 16 + 50 + 64 + 16 = 146.
  int width = 16 + textWidth + (accelWidth ? 24 + accelWidth : 0) + 16;
  // The 2 covers a one-pixel border above and below the items. Two plain items and a separator
  // give 2 + 36 + 9 = 47.
  int height = 2;
  for (const MenuItemView& item : items) height += (item.flags & MF_SEPARATOR) ? kMenuSeparatorHeight : kMenuItemHeight;
  // The lower limit is applied last, so a menu larger than the screen starts at 0 and runs off the
  // far side.
  left = std::max(0, std::min(left, kScreenWidth - width));
  top = std::max(0, std::min(top, kScreenHeight - height));
  // Clears the owner as well as the old highlight, so callers set the owner after this call, not
  // before.
  s.menu = {};
  s.menu.menu = hmenu;
  s.menu.rect = RECT{int16_t(left), int16_t(top), int16_t(left + width), int16_t(top + height)};
  int y = top + 1;
  for (const MenuItemView& item : items) {
    int h = (item.flags & MF_SEPARATOR) ? kMenuSeparatorHeight : kMenuItemHeight;
    // Each rectangle is inset by the border, and they follow each other without gaps; hit tests
    // and the drawn menu share them.
    s.menu.items.push_back(RECT{int16_t(left + 1), int16_t(y), int16_t(left + width - 1), int16_t(y + h)});
    y += h;
  }
}

// Input while the system menu is open: the menu takes it all.
bool MenuInput(const InputEvent& e, bool doubleClick) {
  State& s = S();
  if (!MenuOpen()) return false;
  switch (e.kind) {
    case InputEvent::Move:
      // Without the button held the highlight stays put, so moving the pointer does not disturb a
      // choice made with the keys.
      if (s.buttonDown) s.menu.hilite = MenuItemAt(e.x, e.y);
      return true;
    case InputEvent::Down: {
      s.buttonDown = true;
      if (Inside(s.menu.rect, e.x, e.y)) {
        s.menu.hilite = MenuItemAt(e.x, e.y);
        return true;
      }
      // A second click on the box closes the window, as a double click does.
      bool onBox = Inside(OwnerSysBox(), e.x, e.y);
      // The owner, and whether Close can be chosen, are read before CloseMenu, which clears the
      // one and may destroy the other.
      HWND hwnd = s.menu.hwnd;
      bool box = s.menu.box;
      bool closable = false;
      for (const MenuItemView& item : MenuItems(s.menu.menu))
        if (item.id == SC_CLOSE) closable = Choosable(item);
      CloseMenu();
      // Only a message box is held to its Close item here; a window is sent the command whatever
      // its item says.
      if (onBox && doubleClick && (!box || closable)) SystemMenuCommand(box, hwnd, SC_CLOSE);
      return true;
    }
    case InputEvent::Up:
      s.buttonDown = false;
      // A release outside the menu leaves it open. Otherwise the release of the very click that
      // opened it from the caption box would close it at once.
      if (Inside(s.menu.rect, e.x, e.y)) ChooseMenuItem(MenuItemAt(e.x, e.y));
      return true;
    case InputEvent::KeyDown: {
      std::vector<MenuItemView> items = MenuItems(s.menu.menu);
      switch (e.vk) {
        case VK_UP: MoveHilite(-1); break;
        case VK_DOWN: MoveHilite(+1); break;
        case VK_RETURN: ChooseMenuItem(s.menu.hilite); break;
        case VK_ESCAPE:
        case VK_MENU: CloseMenu(); break;
        default:
          // The virtual key of a letter is its capital's character code, which is why Mnemonic
          // returns capitals. The first choosable match is taken, and the loop ends there because
          // the menu is now closed.
          for (size_t i = 0; i < items.size(); i++)
            if (Mnemonic(items[i].text) == char(e.vk) && Choosable(items[i])) {
              ChooseMenuItem(int(i));
              break;
            }
      }
      return true;
    }
    case InputEvent::KeyUp:
    case InputEvent::Char: return true;
    // The menu goes, but false lets RouteInput carry on and deliver the end of the session.
    case InputEvent::EndSession: CloseMenu(); return false;
  }
  return false;
}

// --- The move loop -------------------------------------------------------------------
// A drag of the caption or the system menu's Move: the outline of the frame
// follows the pointer (kept on the screen, so the caption stays in reach) or
// the arrow keys; release or Enter moves the window there, Escape leaves it.
constexpr int16_t kMoveKeyStep = 8;

// A move belongs either to a window or to a message box; with neither set there is none.
bool Moving() {
  const State& s = S();
  return s.move.hwnd || s.move.box;
}

void ShiftOutline(int dx, int dy) {
  RECT& r = S().move.outline;
  // The size is taken before the rectangle is replaced, so shifting does not change it.
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The caption's band stays on the screen, whatever the keys ask for.
  int left = std::clamp(r.left + dx, kCaptionHeight * 2 - w, kScreenWidth - kCaptionHeight * 2);
  // The top edge stays between 0 and one caption height above the bottom. Sideways, at least two
  // caption heights of the frame's width remain on the screen.
  int top = std::clamp(r.top + dy, 0, kScreenHeight - kCaptionHeight);
  r = RECT{int16_t(left), int16_t(top), int16_t(left + w), int16_t(top + h)};
}

void FollowPointer(int16_t x, int16_t y) {
  auto& m = S().move;
  // The pointer is held to the screen first, so a position outside it drags the outline no further
  // than the edge would.
  x = std::clamp<int16_t>(x, 0, kScreenWidth - 1);
  y = std::clamp<int16_t>(y, 0, kScreenHeight - 1);
  // The first position is only a reference; later ones shift the outline by the difference. From x
  // 100 to 110, a left edge at 40 goes to 50. A keyboard move therefore does not jump when the
  // pointer first appears.
  if (m.havePointer) {
    RECT& r = m.outline;
    r = RECT{int16_t(r.left + x - m.px), int16_t(r.top + y - m.py), int16_t(r.right + x - m.px),
             int16_t(r.bottom + y - m.py)};
  }
  m.px = x, m.py = y, m.havePointer = true;
}

void EndMove(bool apply) {
  State& s = S();
  // Works on a copy and clears the state first, so messages sent while the window is being placed
  // find no move under way.
  auto m = s.move;
  s.move = {};
  const int16_t dx = int16_t(m.outline.left - m.start.left), dy = int16_t(m.outline.top - m.start.top);
  if (!apply || (dx == 0 && dy == 0)) return;
  if (m.box) {
    if (!s.boxes.empty()) {
      // A box has no window to place, so the distance is added to its offset: a move of 10
      // followed by one of 5 leaves 15.
      s.boxes.back().dx = int16_t(s.boxes.back().dx + dx);
      s.boxes.back().dy = int16_t(s.boxes.back().dy + dy);
    }
    return;
  }
  if (FindWnd(m.hwnd))
    SetWindowPos(m.hwnd, 0, m.outline.left, m.outline.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Input while a move is under way: the move takes it all.
bool MoveInput(const InputEvent& e) {
  State& s = S();
  if (!Moving()) return false;
  // When the window has gone or been hidden, or no box is left, the move is dropped and the event
  // takes its normal way.
  if ((s.move.hwnd && !(FindWnd(s.move.hwnd) && Visible(FindWnd(s.move.hwnd)))) || (s.move.box && s.boxes.empty())) {
    s.move = {};
    return false;
  }
  switch (e.kind) {
    case InputEvent::Move: FollowPointer(e.x, e.y); return true;
    case InputEvent::Down:
      // A move begun from the keyboard ends with a click, as with Enter.
      s.buttonDown = true;
      // A move begun with the mouse already has its reference point from StartMove, so only a
      // keyboard move needs the press.
      if (s.move.keyboard) FollowPointer(e.x, e.y);
      return true;
    case InputEvent::Up:
      s.buttonDown = false;
      // The release position counts too, since no Move event need have come just before it.
      FollowPointer(e.x, e.y);
      EndMove(true);
      return true;
    case InputEvent::KeyDown:
      switch (e.vk) {
        case VK_LEFT: ShiftOutline(-kMoveKeyStep, 0); break;
        case VK_RIGHT: ShiftOutline(kMoveKeyStep, 0); break;
        case VK_UP: ShiftOutline(0, -kMoveKeyStep); break;
        case VK_DOWN: ShiftOutline(0, kMoveKeyStep); break;
        case VK_RETURN: EndMove(true); break;
        case VK_ESCAPE: EndMove(false); break;
      }
      return true;
    case InputEvent::KeyUp:
    case InputEvent::Char: return true;
    // The window stays where it was, and false lets the end of the session go on to its delivery.
    case InputEvent::EndSession: EndMove(false); return false;
  }
  return false;
}

// Starts moving a top-level window that is neither maximised nor minimised,
// from the pointer's press at (x, y) or, from the keyboard, with no pointer yet.
void StartMove(Window* w, bool keyboard, int16_t x, int16_t y) {
  State& s = S();
  // A second request while a move is under way is ignored, so the first one keeps its starting
  // point.
  if ((w->style & (WS_CHILD | WS_MAXIMIZE | WS_MINIMIZE)) || !Visible(w) || Moving()) return;
  s.move = {};
  s.move.hwnd = w->hwnd;
  s.move.keyboard = keyboard;
  // Both rectangles start equal; EndMove takes their difference as the distance moved.
  s.move.start = s.move.outline = ScreenRect(w);
  // The press becomes the reference point, so the frame keeps its place under the pointer.
  if (!keyboard) FollowPointer(x, y);
}

// Turns one pointer event into a posted message for the target. The hit code chooses between
// client and non-client messages; under capture the caller passes HTCLIENT wherever the pointer
// is.
void PointerInput(const InputEvent& e, HWND target, int16_t code, bool doubleClick) {
  State& s = S();
  // The button state is recorded before any return below, so GetKeyState stays right even when no
  // window gets the event.
  if (e.kind == InputEvent::Down) s.buttonDown = true;
  if (e.kind == InputEvent::Up) s.buttonDown = false;
  Window* w = FindWnd(target);
  if (!w) return;
  // A disabled window (the main window under a task-modal box) gets nothing.
  if (!s.capture && !IsWindowEnabled(target)) return;
  // A press activates the top-level window before the message is posted, so the button message is
  // handled in a window that is already active.
  if (e.kind == InputEvent::Down)
    if (Window* top = TopOf(w); top && top->hwnd != s.active && IsWindowEnabled(top->hwnd)) {
      SetActiveWindow(top->hwnd);
      // Activation can run the program's own code, which may destroy the target, so the pointer is
      // looked up again.
      if (!(w = FindWnd(target))) return;
    }
  WPARAM keys = (s.buttonDown ? MK_LBUTTON : 0) | (e.shift ? MK_SHIFT : 0);
  if (code == HTCLIENT) {
    // Client messages carry coordinates relative to the client area; the non-client ones below
    // keep screen coordinates and put the hit code in wParam.
    POINT pt{e.x, e.y};
    ScreenToClient(target, &pt);
    // Only a class with CS_DBLCLKS gets the double-click message here; others see a second plain
    // press. The non-client message does not depend on the class.
    UINT msg = e.kind == InputEvent::Down
                   ? ((doubleClick && (w->cls->wc.style & CS_DBLCLKS)) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
               : e.kind == InputEvent::Up ? WM_LBUTTONUP
                                          : WM_MOUSEMOVE;
    PostMessage(target, msg, keys, PointParam(pt.x, pt.y));
    return;
  }
  if (code == HTNOWHERE || code == HTERROR || code == HTTRANSPARENT) return;
  UINT msg = e.kind == InputEvent::Down ? (doubleClick ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN)
             : e.kind == InputEvent::Up ? WM_NCLBUTTONUP
                                        : WM_NCMOUSEMOVE;
  PostMessage(target, msg, WPARAM(code), PointParam(e.x, e.y));
}

void KeyInput(const InputEvent& e) {
  State& s = S();
  // The Shift state comes with each key press and is dropped at the next key release, including
  // the releases that reach no window.
  if (e.kind == InputEvent::KeyDown) s.shiftDown = e.shift;
  HWND target = GetFocus();
  // Without a focus, keys go to the active window, so Alt+F4 still works there.
  if (!target) target = GetActiveWindow();
  if (!target || !IsWindowEnabled(target)) {
    if (e.kind == InputEvent::KeyUp) s.shiftDown = false;
    return;
  }
  if (e.kind == InputEvent::Char) {
    PostMessage(target, WM_CHAR, WPARAM(e.ch), 1);
    return;
  }
  bool down = e.kind == InputEvent::KeyDown;
  UINT msg = e.alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // The low word is a repeat count of 1, 0x20000000 marks Alt as held, and the two top bits mark a
  // release. Pressing Alt+F4 gives 0x20000001.
  LPARAM lp = 1 | (e.alt ? 0x20000000 : 0) | (down ? 0 : LPARAM(0xC0000000));
  PostMessage(target, msg, WPARAM(e.vk), lp);
  if (!down) s.shiftDown = false;
}

}  // namespace

// Forgets the state without destroying an open menu or moving a window. The live source and the
// message box layout hook are kept.
void ResetInput() {
  State& s = S();
  s.input.clear();
  s.capture = 0;
  s.shiftDown = s.buttonDown = false;
  s.lastPress = {};
  s.menu = {};
  s.boxClose = false;
  s.ncPress = {};
  s.boxTracked = s.boxPushed = 0;
  s.move = {};
}

// Offers each event in a fixed order: the open menu, a move under way, the modal handler, then the
// windows. The first to accept it ends the routing.
void RouteInput(const InputEvent& e, const std::function<bool(const InputEvent&)>& modal) {
  State& s = S();
  bool pointer = e.kind == InputEvent::Down || e.kind == InputEvent::Up || e.kind == InputEvent::Move;
  HitInfo hit;
  // Under capture no hit test is made, so no window is sent WM_NCHITTEST and the hit stays at its
  // defaults.
  if (pointer && !(s.capture && FindWnd(s.capture))) hit = HitTestPoint(e.x, e.y);
  bool doubleClick = false;
  if (e.kind == InputEvent::Down) {
    auto& last = s.lastPress;
    UINT speed = GetProfileInt("windows", "DoubleClickSpeed", 452);
    // A press without a time does not pair up. With the default speed, presses at 1000 and 1300
    // do, as 300 is within 452, provided that the window and hit code match and neither coordinate
    // differs by more than 4.
    doubleClick = e.time && last.time && e.time >= last.time && e.time - last.time <= speed && last.hwnd == hit.hwnd &&
                  last.code == hit.code && std::abs(e.x - last.x) <= kDoubleClickDistance &&
                  std::abs(e.y - last.y) <= kDoubleClickDistance;
    // A third press starts a new pair.
    last = doubleClick ? decltype(s.lastPress){} : decltype(s.lastPress){e.time, hit.hwnd, hit.code, e.x, e.y};
  }
  // The double click is worked out before this call because the menu needs it for a second press
  // on the system-menu box.
  if (MenuInput(e, doubleClick)) return;
  if (MoveInput(e)) return;
  if (modal && modal(e)) return;
  switch (e.kind) {
    case InputEvent::Down:
    case InputEvent::Up:
    case InputEvent::Move:
      if (s.capture && FindWnd(s.capture))
        PointerInput(e, s.capture, HTCLIENT, doubleClick);
      else
        PointerInput(e, hit.hwnd, hit.code, doubleClick);
      return;
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
    case InputEvent::Char: KeyInput(e); return;
    case InputEvent::EndSession: DeliverEndSession(); return;
  }
}

// Default handling of input messages. True means that the message is finished with its result in
// *result; false leaves it to the caller, with the result already set to 0.
bool DefInputProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  State& s = S();
  HWND hwnd = w->hwnd;
  *result = 0;
  switch (msg) {
    case WM_NCHITTEST: *result = NonClientHit(w, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))); return true;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTSYSMENU) {
        OpenSystemMenu(hwnd);
      } else if (wParam == HTMINBUTTON || wParam == HTMAXBUTTON) {
        // Only remembers the button; the command waits for the release.
        s.ncPress = {hwnd, int16_t(wParam)};
      } else if (wParam == HTCAPTION) {
        // A press on the caption is the system command Move, by the mouse.
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      }
      return true;
    case WM_NCLBUTTONUP: {
      // A caption button acts when released over itself.
      bool same = s.ncPress.hwnd == hwnd && s.ncPress.code == int16_t(wParam);
      // Cleared whether or not it matched, so sliding off the button and letting go cancels the
      // press.
      s.ncPress = {};
      if (same && wParam == HTMINBUTTON) PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      if (same && wParam == HTMAXBUTTON)
        PostMessage(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, 0);
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTSYSMENU) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      // A double click on the caption maximises a window that has the box for it, or restores it.
      if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        PostMessage(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, 0);
      return true;
    case WM_SYSKEYDOWN: {
      // Alt+F4 closes the active window; Alt+Space opens its system menu.
      Window* top = TopOf(w);
      // Without a system menu neither key does anything, but the message still counts as handled.
      if (!top || !(top->style & WS_SYSMENU)) return true;
      if (wParam == VK_F4) PostMessage(top->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      // Opened from the keyboard, the menu starts with its first item highlighted so that Enter
      // and the arrows have a place to begin.
      if (wParam == VK_SPACE && OpenSystemMenu(top->hwnd)) MoveHilite(+1);
      return true;
    }
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return true;
    case WM_SYSCOMMAND:
      // The low four bits can carry a hit code, so they are masked off: SC_MOVE | HTCAPTION is
      // 0xF012 and still matches 0xF010.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return true;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return true;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return true;
        case SC_MOVE:
          // HTCAPTION in the low bits means a mouse drag from the point in lParam. The menu's
          // plain SC_MOVE lacks it and starts a keyboard move.
          StartMove(w, (wParam & 0x000F) != HTCAPTION, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
          return true;
      }
      // Other commands, SC_CLOSE among them, are left to the caller.
      return false;
  }
  return false;
}

}  // namespace win16::user

using namespace win16::user;

namespace win16 {

void QueueInput(const InputEvent& e) { S().input.push_back(e); }

size_t PendingInput() { return S().input.size(); }

// Queues a press and a release at the middle of the window: edges at 10 and 50 give 30. The target
// is found only when the events are routed, so a window covering that point by then gets the
// click.
bool QueueClickAt(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  if (!w) return false;
  RECT r = ScreenRect(w);
  InputEvent e;
  e.x = int16_t((r.left + r.right) / 2);
  e.y = int16_t((r.top + r.bottom) / 2);
  e.kind = InputEvent::Down;
  QueueInput(e);
  e.kind = InputEvent::Up;
  QueueInput(e);
  return true;
}

HitInfo HitTestPoint(int16_t x, int16_t y) {
  HitInfo hit;
  hit.hwnd = WindowFromPoint(POINT{x, y});
  // The window itself is asked, so a program that answers WM_NCHITTEST decides the code;
  // NonClientHit is only the default answer.
  if (hit.hwnd) hit.code = int16_t(SendMessage(hit.hwnd, WM_NCHITTEST, 0, MAKELONG(WORD(x), WORD(y))));
  return hit;
}

void SetLiveInput(LiveInputSource source) { S().live = std::move(source); }

// Returns false, with no new menu shown, for a child, a hidden window or one without WS_SYSMENU.
bool OpenSystemMenu(HWND hwnd) {
  State& s = S();
  Window* w = FindWnd(hwnd);
  if (!w || (w->style & WS_CHILD) || !(w->style & WS_SYSMENU) || !Visible(w)) return false;
  HMENU hmenu = GetSystemMenu(hwnd, FALSE);
  if (!hmenu) return false;
  UpdateSystemMenu(hmenu, w);
  SendMessage(hwnd, WM_INITMENU, WPARAM(hmenu), 0);
  // The WM_INITMENU handler may destroy the window or the menu, so both are checked again before
  // they are used.
  if (!(w = FindWnd(hwnd)) || !IsMenu(hmenu)) return false;
  CaptionParts p = CaptionOf(w);
  PlaceMenu(hmenu, p.has ? p.sysBox.left : ScreenRect(w).left, p.has ? p.caption.bottom : ScreenRect(w).top);
  // Set after PlaceMenu, which clears the owner.
  s.menu.hwnd = hwnd;
  return true;
}

// Drops what belonged to the box that has closed, so its menu, move or close request cannot carry
// over to a box beneath it.
void user::BoxClosed() {
  State& s = S();
  if (s.menu.box) CloseMenu();
  if (s.move.box) s.move = {};
  s.boxClose = false;
}

// Builds a fresh menu each time, which CloseMenu destroys. Without a box or a layout nothing
// opens.
void user::OpenBoxMenu(bool closable, bool fromKeyboard) {
  State& s = S();
  MessageBoxLayout layout;
  if (s.boxes.empty() || !LayOutMessageBox(s.boxes.back(), &layout)) return;
  HMENU hmenu = CreatePopupMenu();
  AppendMenu(hmenu, MF_STRING, SC_MOVE, "&Move");
  // A grayed Close is refused by ChooseMenuItem and by the double click on the box.
  AppendMenu(hmenu, MF_STRING | (closable ? 0 : MF_GRAYED), SC_CLOSE, "&Close\tAlt+F4");
  PlaceMenu(hmenu, layout.sysBox.left, layout.caption.bottom);
  s.menu.box = true;
  if (fromKeyboard) MoveHilite(+1);
}

bool GetOpenMenu(OpenMenuInfo* out) {
  State& s = S();
  if (!MenuOpen()) return false;
  // A null pointer asks only whether a menu is open.
  if (!out) return true;
  OpenMenuInfo info;
  info.hwnd = s.menu.hwnd;
  info.rect = s.menu.rect;
  info.hilite = s.menu.hilite;
  std::vector<MenuItemView> items = MenuItems(s.menu.menu);
  // Bounded by both lists, as the menu's items may have changed since PlaceMenu laid out the
  // rectangles.
  for (size_t i = 0; i < items.size() && i < s.menu.items.size(); i++) {
    OpenMenuItem item;
    item.text = items[i].text;
    // "&Close\tAlt+F4" becomes the text "&Close", with its mark kept, and the accelerator
    // "Alt+F4".
    if (size_t tab = item.text.find('\t'); tab != std::string::npos)
      item.accel = item.text.substr(tab + 1), item.text.resize(tab);
    item.id = items[i].id;
    item.flags = items[i].flags;
    item.rect = s.menu.items[i];
    info.items.push_back(std::move(item));
  }
  *out = std::move(info);
  return true;
}

void SetMessageBoxLayoutHook(MessageBoxLayoutHook hook) { S().boxLayout = std::move(hook); }

// Without a hook this is false, and then a box can neither open its menu nor be moved.
bool LayOutMessageBox(const MessageBoxInfo& box, MessageBoxLayout* out) {
  return S().boxLayout && S().boxLayout(box, out);
}

int16_t PushedBoxButton() { return S().boxPushed; }

// The release repeats the key with the same Shift and Alt, so KeyInput sends it as a system key
// too when Alt was held.
void user::QueueKeyPress(uint8_t vk, bool shift, bool alt) {
  InputEvent e;
  e.kind = InputEvent::KeyDown;
  e.vk = vk, e.shift = shift, e.alt = alt;
  QueueInput(e);
  e.kind = InputEvent::KeyUp;
  QueueInput(e);
}

// Queues one character event for each byte, with no key presses around it, so the target sees
// WM_CHAR alone.
void user::QueueText(const std::string& text) {
  for (char c : text) {
    InputEvent e;
    e.kind = InputEvent::Char;
    e.ch = uint8_t(c);
    QueueInput(e);
  }
}

bool GetMoveOutline(RECT* out) {
  if (!Moving()) return false;
  if (out) *out = S().move.outline;
  return true;
}

// The message box's counterpart of StartMove, with the outline taken from the layout's frame. It
// does nothing while another move is under way.
void user::StartBoxMove(int16_t x, int16_t y, bool keyboard) {
  State& s = S();
  MessageBoxLayout layout;
  if (Moving() || s.boxes.empty() || !LayOutMessageBox(s.boxes.back(), &layout)) return;
  s.move = {};
  s.move.box = true;
  s.move.keyboard = keyboard;
  s.move.start = s.move.outline = layout.frame;
  if (!keyboard) FollowPointer(x, y);
}

// Case does not matter. The outputs are written only on a match, and a null one is skipped.
bool ParseKeyName(std::string_view name, uint8_t* vk, bool* shift, bool* alt) {
  struct KeyName {
    const char* name;
    uint8_t vk;
  };
  static constexpr KeyName kKeys[] = {
      {"enter", VK_RETURN},  {"escape", VK_ESCAPE}, {"tab", VK_TAB},     {"space", VK_SPACE}, {"backspace", VK_BACK},
      {"delete", VK_DELETE}, {"left", VK_LEFT},     {"right", VK_RIGHT}, {"home", VK_HOME},   {"end", VK_END},
      {"f4", VK_F4},         {"up", VK_UP},         {"down", VK_DOWN}};
  bool s = false, a = false;
  std::string rest = text::Lower(std::string(name));
  // Takes the prefixes in either order but each once: "Alt+Shift+Tab" sets both, while
  // "shift+shift+tab" leaves "shift+tab", which matches no key.
  for (;;) {
    if (rest.starts_with("shift+") && !s) {
      s = true, rest.erase(0, 6);
    } else if (rest.starts_with("alt+") && !a) {
      a = true, rest.erase(0, 4);
    } else {
      break;
    }
  }
  for (const KeyName& k : kKeys)
    if (rest == k.name) {
      if (vk) *vk = k.vk;
      if (shift) *shift = s;
      if (alt) *alt = a;
      return true;
    }
  return false;
}

}  // namespace win16

HWND WindowFromPoint(POINT pt) {
  // The first visible window in the list that holds the point wins, so the order of the list
  // decides between overlapping windows.
  for (HWND h : S().topLevel) {
    Window* w = FindWnd(h);
    if (!w || !Visible(w) || !Inside(ScreenRect(w), pt.x, pt.y)) continue;
    // Its children are not searched, so none of them can take input while their top-level window
    // is disabled.
    if (w->style & WS_DISABLED) return h;  // found, but it takes no input
    return ChildAt(w, pt.x, pt.y)->hwnd;
  }
  return 0;
}

// Looks at direct children only and, unlike ChildAt, also finds hidden and disabled ones. A point
// in the parent but on no child gives the parent; one outside gives 0.
HWND ChildWindowFromPoint(HWND hwndParent, POINT pt) {
  Window* w = FindWnd(hwndParent);
  if (!w) return 0;
  POINT screen = pt;
  ClientToScreen(hwndParent, &screen);
  if (!Inside(ScreenRect(w), screen.x, screen.y)) return 0;
  for (HWND h : w->children) {
    Window* c = FindWnd(h);
    if (c && Inside(ScreenRect(c), screen.x, screen.y)) return h;
  }
  return hwndParent;
}

// With the client area's left edge at 100, a screen x of 130 becomes 30. An unknown window leaves
// the point unchanged.
void ScreenToClient(HWND hwnd, POINT* lppt) {
  Window* w = FindWnd(hwnd);
  if (!w || !lppt) return;
  RECT c = ClientScreenRect(w);
  lppt->x = int16_t(lppt->x - c.left);
  lppt->y = int16_t(lppt->y - c.top);
}

void ClientToScreen(HWND hwnd, POINT* lppt) {
  Window* w = FindWnd(hwnd);
  if (!w || !lppt) return;
  RECT c = ClientScreenRect(w);
  lppt->x = int16_t(lppt->x + c.left);
  lppt->y = int16_t(lppt->y + c.top);
}

// Returns the previous holder. A handle that names no window releases the capture instead of
// storing it.
HWND SetCapture(HWND hwnd) {
  HWND old = GetCapture();
  S().capture = FindWnd(hwnd) ? hwnd : 0;
  return old;
}

void ReleaseCapture(void) { S().capture = 0; }

HWND GetCapture(void) {
  State& s = S();
  // A destroyed window's capture is dropped at the first query, so callers do not get a stale
  // handle.
  if (s.capture && !FindWnd(s.capture)) s.capture = 0;
  return s.capture;
}

// A held key sets the top bit, which makes the result negative. Only Shift and the left button are
// tracked; other keys read as up.
int16_t GetKeyState(int16_t nVirtKey) {
  State& s = S();
  if (nVirtKey == VK_SHIFT) return s.shiftDown ? int16_t(0x8000) : 0;
  if (nVirtKey == 0x01) return s.buttonDown ? int16_t(0x8000) : 0;  // the left button
  return 0;
}
