// Windows: creation and destruction, the Z order, placement and the 640x480
// screen, showing, activation and focus, window text and words, and the default
// window procedure.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace win16::user {

namespace {
// Lies below 0x2000, where window handles start, so no created window can get it. It has no Window
// record: FindWnd returns null for it, and the rectangle functions test for it by hand.
constexpr HWND kDesktop = 0x1FF0;

// Removes the handle from the list that holds it: the parent's children or the top-level list.
void Unlink(Window* w) {
  State& s = S();
  auto drop = [&](std::vector<HWND>& v) { v.erase(std::remove(v.begin(), v.end(), w->hwnd), v.end()); };
  if (w->style & WS_CHILD) {
    if (Window* p = FindWnd(w->parent)) drop(p->children);
  } else {
    drop(s.topLevel);
  }
}

// Returns the live list, front being the top of the Z order. Changes made through the reference
// reorder the windows themselves.
std::vector<HWND>& Siblings(Window* w) {
  if (w->style & WS_CHILD) {
    if (Window* p = FindWnd(w->parent)) return p->children;
  }
  return S().topLevel;
}

// The tests run from the widest claim down. WS_CAPTION contains the bits of both WS_BORDER and
// WS_DLGFRAME, so the masked comparison matches a dialog frame alone; a captioned window without a
// thick or modal frame gets the border width 1.
int16_t FrameOf(const Window* w) {
  if (w->style & WS_THICKFRAME) return kFrameWidth;
  if ((w->exStyle & WS_EX_DLGMODALFRAME) || (w->style & WS_CAPTION) == WS_DLGFRAME) return kDlgFrameWidth;
  if (w->style & WS_BORDER) return 1;
  return 0;
}

RECT ParentClientSize(const Window* w) {
  if (w->style & WS_CHILD) {
    if (Window* p = FindWnd(w->parent)) {
      RECT c = ClientScreenRect(p);
      return RECT{0, 0, int16_t(c.right - c.left), int16_t(c.bottom - c.top)};
    }
  }
  return RECT{0, 0, kScreenWidth, kScreenHeight};
}

// Accepts null, and gives null when a parent on the way up is gone.
Window* TopLevelOf(Window* w) {
  while (w && (w->style & WS_CHILD)) w = FindWnd(w->parent);
  return w;
}

// WM_SIZE, unless only the place changed (SWP_NOSIZE), then WM_MOVE.
void SendSizeMove(Window* w, bool sized = true) {
  HWND hwnd = w->hwnd;
  RECT c = ClientScreenRect(w);
  // A window with both style bits set would be reported as maximised; ShowWindow clears one when
  // it sets the other.
  WPARAM kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
  if (sized) SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  // The WM_SIZE handler may have destroyed the window. The place reported below was still measured
  // before that handler ran.
  if (!(w = FindWnd(hwnd))) return;
  RECT origin = c;
  if (w->style & WS_CHILD)
    if (Window* p = FindWnd(w->parent)) {
      // A child's place is relative to its parent's client area: a client corner at 110,70 in a
      // parent whose client area starts at 100,50 is reported as 10,20.
      RECT pc = ClientScreenRect(p);
      origin.left = int16_t(c.left - pc.left);
      origin.top = int16_t(c.top - pc.top);
    }
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(origin.left, origin.top));
}

// Prefers the visible owner, so closing a dialog returns to the window behind it. Otherwise the
// topmost visible window of the same task is taken; if there is none, nothing is active.
void ActivateNextAfter(Window* gone) {
  State& s = S();
  if (Window* owner = FindWnd(gone->owner))
    if (!owner->destroying && IsWindowVisible(owner->hwnd)) {
      SetActiveWindow(owner->hwnd);
      return;
    }
  for (HWND h : s.topLevel) {
    Window* w = FindWnd(h);
    if (w && w != gone && !w->destroying && w->task == gone->task && IsWindowVisible(h)) {
      SetActiveWindow(h);
      return;
    }
  }
  s.active = 0;
}

// The frame of a maximised window lies just outside its parent's client area
// (the screen), so that only its caption, menu and client area show.
RECT MaximizedRect(const Window* w) {
  // With a border of 1 on the 640x480 screen this gives -1,-1,641,481.
  RECT r = ParentClientSize(w);
  const int16_t b = FrameOf(w);
  return RECT{int16_t(r.left - b), int16_t(r.top - b), int16_t(r.right + b), int16_t(r.bottom + b)};
}

void ApplyRect(Window* w, RECT r, bool sized = true) {
  // An unchanged rectangle causes neither messages nor repainting.
  if (memcmp(&r, &w->rc, sizeof r) == 0) return;
  w->rc = r;
  // Before the first show the rectangle changes silently; ShowWindow then sends the first WM_SIZE
  // and WM_MOVE.
  if (w->everShown) SendSizeMove(w, sized);
  if (Window* again = FindWnd(w->hwnd)) InvalidateTree(again, true);
}
}  // namespace

// Gives null for handles that are unknown or marked dead. The pointer is borrowed, and any message
// sent may destroy the window, so callers keep the handle and look it up again afterwards.
Window* FindWnd(HWND hwnd) {
  auto it = S().windows.find(hwnd);
  return it == S().windows.end() || it->second->dead ? nullptr : it->second.get();
}

// A child's rc is relative to its parent's client area, so the parent's offset is added. This and
// ClientScreenRect call each other up the chain until a top-level window is reached.
RECT ScreenRect(const Window* w) {
  RECT r = w->rc;
  if (w->style & WS_CHILD)
    if (Window* p = FindWnd(w->parent)) {
      RECT pc = ClientScreenRect(p);
      r.left = int16_t(r.left + pc.left);
      r.right = int16_t(r.right + pc.left);
      r.top = int16_t(r.top + pc.top);
      r.bottom = int16_t(r.bottom + pc.top);
    }
  return r;
}

RECT ClientScreenRect(const Window* w) {
  RECT r = ScreenRect(w);
  int16_t b = FrameOf(w);
  r.left = int16_t(r.left + b);
  r.top = int16_t(r.top + b);
  r.right = int16_t(r.right - b);
  r.bottom = int16_t(r.bottom - b);
  // The caption needs all its bits, since a plain border or dialog frame sets only one of them. A
  // menu takes one fixed row, and only on windows that are not children.
  if ((w->style & WS_CAPTION) == WS_CAPTION) r.top = int16_t(r.top + kCaptionHeight);
  if (!(w->style & WS_CHILD) && w->menu) r.top = int16_t(r.top + kMenuHeight);
  // A window smaller than its own frame gets an empty client area, not a negative one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Destroying one window can remove others or create new ones, so the list is scanned afresh each
// round. The last match wins, which is the lowest in the Z order.
void DestroyTaskWindows(HTASK htask) {
  for (;;) {
    HWND victim = 0;
    for (HWND h : S().topLevel)
      if (Window* w = FindWnd(h); w && w->task == htask && !w->destroying) victim = h;
    if (!victim) return;
    DestroyWindow(victim);
    if (Window* w = FindWnd(victim)) w->dead = true;  // a procedure refused to let go
  }
}

// Removes the task's windows without sending anything. All are marked first, because both
// clean-ups below judge by that mark; focus and activation are tested last, once the dead handles
// no longer resolve.
void DropTaskWindows(HTASK htask) {
  State& s = S();
  for (auto& [hwnd, w] : s.windows)
    if (w->task == htask) w->dead = true;
  std::erase_if(s.topLevel, [&](HWND h) { return !FindWnd(h); });
  std::erase_if(s.windows, [](auto& kv) { return kv.second->dead; });
  if (!FindWnd(s.focus)) s.focus = 0;
  if (!FindWnd(s.active)) s.active = 0;
}

std::string ModuleOfInstance(HINSTANCE hinst) {
  for (auto& [_, t] : S().tasks)
    if (t->alive && t->inst == hinst) return t->module;
  // An instance without a live task still gets a distinct name: 0x1000 gives "#4096".
  return "#" + std::to_string(hinst);
}

}  // namespace win16::user

using namespace win16::user;

// Returns 0 for an unknown class, a missing parent, a refusal by the procedure, or a window
// destroyed during its own creation.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int16_t x, int16_t y,
                    int16_t nWidth, int16_t nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* lpvParam) {
  State& s = S();
  std::shared_ptr<WndClass> cls = FindClassFor(lpszClassName, hinst);
  if (!cls) return 0;
  bool child = (dwStyle & WS_CHILD) != 0;
  Window* parent = hwndParent ? FindWnd(hwndParent) : nullptr;
  if (child && !parent) return 0;
  if (hwndParent && !parent) return 0;

  auto w = std::make_shared<Window>();
  // Handles advance by 4 and go back to 0x2000 near the top of the 16-bit range. Those still in
  // use are passed over.
  while (s.windows.count(s.nextHwnd) || s.nextHwnd < 0x2000 || s.nextHwnd == HWND_BROADCAST)
    s.nextHwnd = s.nextHwnd >= 0xFFF0 ? HWND(0x2000) : HWND(s.nextHwnd + 4);
  w->hwnd = s.nextHwnd;
  s.nextHwnd = HWND(s.nextHwnd + 4);
  w->serial = s.nextSerial++;
  w->cls = cls;
  w->text = lpszWindowName ? lpszWindowName : "";
  // WS_VISIBLE is held back so that ShowWindow at the end sees a hidden window and sends the full
  // series of show messages.
  w->style = dwStyle & ~WS_VISIBLE;
  w->exStyle = dwExStyle;
  w->inst = hinst;
  w->task = CurTask()->htask;
  w->proc = cls->wc.lpfnWndProc;
  // The class belongs to another instance, so the task may map the procedure to its own copy. A
  // null result keeps the class's address.
  if (!cls->system && cls->owner != hinst) {
    Task* t = CurTask();
    if (t->relocate)
      if (void* mapped = t->relocate(reinterpret_cast<void*>(w->proc))) w->proc = reinterpret_cast<WNDPROC>(mapped);
  }
  // Extra bytes start as zero, and a negative count is taken as none.
  w->extra.assign(size_t(std::max<int16_t>(cls->wc.cbWndExtra, 0)), 0);
  if (child) {
    w->parent = hwndParent;
    // For a child the menu argument carries its identifier.
    w->id = UINT(hmenu);
  } else {
    w->menu = hmenu;
    // The class's menu, when the program's resources hold one of that name.
    if (!hmenu && cls->wc.lpszMenuName) w->menu = LoadMenu(hinst, cls->wc.lpszMenuName);
    // Ownership goes to a top-level window: if the given parent is a child, its top-level ancestor
    // becomes the owner.
    Window* top = TopLevelOf(parent);
    w->owner = top ? top->hwnd : 0;
  }

  // Default placement: overlapped windows cascade over three quarters of the screen;
  // pop-up and child windows get the origin and no size.
  bool overlapped = !child && !(dwStyle & WS_POPUP);
  int16_t left = x, top = y, width = nWidth, height = nHeight;
  // A default x settles y as well, whatever y holds. The cascade repeats after eight steps, so the
  // ninth window starts at the origin again.
  if (x == CW_USEDEFAULT) {
    if (overlapped) {
      left = top = int16_t((s.cascade++ % 8) * (kCaptionHeight + kFrameWidth));
    } else {
      left = top = 0;
    }
  }
  // On the 640x480 screen an overlapped window gets 480x360. The height argument is ignored in
  // this case.
  if (nWidth == CW_USEDEFAULT) {
    width = overlapped ? int16_t(kScreenWidth * 3 / 4) : 0;
    height = overlapped ? int16_t(kScreenHeight * 3 / 4) : 0;
  }
  w->rc = RECT{left, top, int16_t(left + width), int16_t(top + height)};
  // Saved before maximising, so that a later restore returns to this placement.
  w->normal = w->rc;
  HWND hwnd = w->hwnd;
  // Must be registered before the first message, since the message functions find the window by
  // its handle.
  s.windows[hwnd] = w;
  if (child)
    parent->children.push_back(hwnd);
  else
    s.topLevel.insert(s.topLevel.begin(), hwnd);
  if (dwStyle & WS_MAXIMIZE) w->rc = MaximizedRect(w.get());

  // Carries the resolved position and size, not the CW_USEDEFAULT values passed in. It lives on
  // this stack frame, so it is valid only while the creation messages run.
  CREATESTRUCT cs{lpvParam, hinst, hmenu,         hwndParent,     height,        width,
                  top,      left,  LONG(dwStyle), lpszWindowName, lpszClassName, dwExStyle};
  LPARAM lp = win16::PointerParam(&cs);
  // A refusal here undoes the registration with WM_NCDESTROY alone; WM_DESTROY is not sent because
  // WM_CREATE never was.
  if (SendMessage(hwnd, WM_NCCREATE, 0, lp) == 0) {
    if (Window* gone = FindWnd(hwnd)) {
      SendMessage(hwnd, WM_NCDESTROY, 0, 0);
      Unlink(gone);
      gone->dead = true;
      s.windows.erase(hwnd);
    }
    return 0;
  }
  // The procedure may destroy its own window during either creation message.
  if (!FindWnd(hwnd)) return 0;
  // By now the window counts as created, so -1 takes the full DestroyWindow path.
  if (SendMessage(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (!FindWnd(hwnd)) return 0;
  if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, (dwStyle & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return FindWnd(hwnd) ? hwnd : 0;
}

HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int16_t x, int16_t y, int16_t nWidth,
                  int16_t nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* lpvParam) {
  return CreateWindowEx(0, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth, nHeight, hwndParent, hmenu, hinst,
                        lpvParam);
}

// Returns FALSE for a window already being destroyed, which stops a handler of WM_DESTROY from
// starting the work a second time.
BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  Window* w = FindWnd(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  // Holds the record until the end, so it stays valid even if a handler causes its removal from
  // the map.
  std::shared_ptr<Window> keep = s.windows[hwnd];

  // Owned windows go first, then the window itself, then its children.
  std::vector<HWND> owned;
  // Collected first, because each destruction changes the top-level list.
  for (HWND h : s.topLevel)
    if (Window* o = FindWnd(h); o && o->owner == hwnd) owned.push_back(h);
  for (HWND h : owned) DestroyWindow(h);

  bool wasActive = s.active == hwnd;
  // Hidden before any message goes out, so visibility tests in the handlers already see it as
  // gone.
  w->style &= ~WS_VISIBLE;
  if (s.focus == hwnd || IsChild(hwnd, s.focus)) {
    HWND lost = s.focus;
    // Cleared before WM_KILLFOCUS, so a handler that calls GetFocus gets 0.
    s.focus = 0;
    if (FindWnd(lost)) SendMessage(lost, WM_KILLFOCUS, 0, 0);
  }
  if (wasActive) {
    s.active = 0;
    ActivateNextAfter(w);
  }
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // A copy, since each child unlinks itself from the list. WM_DESTROY thus reaches the parent
  // before its children, and WM_NCDESTROY after them.
  std::vector<HWND> children = keep->children;
  for (HWND c : children) DestroyWindow(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);

  Unlink(keep.get());
  PurgeWindowMessages(hwnd);
  // The menu goes with the window that shows it, so a program must not destroy it again.
  if (keep->menu && !(keep->style & WS_CHILD)) DestroyMenu(keep->menu);
  keep->dead = true;
  keep->hostData.reset();
  s.windows.erase(hwnd);
  // A handler may have given the window focus or activation back during the messages above.
  if (s.focus == hwnd) s.focus = 0;
  if (s.active == hwnd) s.active = 0;
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWnd(hwnd) ? TRUE : FALSE; }

// Each ancestor up to the top-level window must be visible too. A hidden owner does not count.
BOOL IsWindowVisible(HWND hwnd) {
  for (Window* w = FindWnd(hwnd); w; w = (w->style & WS_CHILD) ? FindWnd(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call succeeded.
BOOL EnableWindow(HWND hwnd, BOOL fEnable) {
  State& s = S();
  Window* w = FindWnd(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // No change, no message: enabling an enabled window returns FALSE at once.
  if (bool(fEnable) == !wasDisabled) return wasDisabled;
  if (fEnable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // A disabled window must not keep the keyboard, nor may any window inside it.
    if (s.focus == hwnd || IsChild(hwnd, s.focus)) SetFocus(0);
  }
  SendMessage(hwnd, WM_ENABLE, fEnable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// For a window that is not a child this is the owner, which is 0 if it has none.
HWND GetParent(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// Finds descendants at any depth. A window is not its own child, which is why callers test the
// handle itself separately.
BOOL IsChild(HWND hwndParent, HWND hwnd) {
  Window* w = FindWnd(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == hwndParent) return TRUE;
    w = FindWnd(w->parent);
  }
  return FALSE;
}

HWND GetDesktopWindow(void) { return kDesktop; }

// Returns the topmost match. A null argument matches anything; class names ignore case, while
// titles must be equal to the letter.
HWND FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindow) {
  for (HWND h : S().topLevel) {
    Window* w = FindWnd(h);
    if (!w) continue;
    if (lpszClassName && !EqualNoCase(w->cls->name, lpszClassName)) continue;
    if (lpszWindow && w->text != lpszWindow) continue;
    return h;
  }
  return 0;
}

HWND GetWindow(HWND hwnd, UINT fuRel) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  if (fuRel == GW_OWNER) return w->owner;
  // The children list is in Z order, so its front is the topmost child.
  if (fuRel == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  std::vector<HWND>& sib = Siblings(w);
  auto it = std::find(sib.begin(), sib.end(), hwnd);
  if (it == sib.end()) return 0;
  switch (fuRel) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it + 1 == sib.end() ? 0 : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? 0 : *(it - 1);
  }
  return 0;
}

int16_t GetWindowText(HWND hwnd, LPSTR lpsz, int16_t cbMax) {
  if (!lpsz || cbMax <= 0) return 0;
  // Terminated first, so the buffer holds an empty string if the window is gone or its procedure
  // writes nothing.
  lpsz[0] = '\0';
  if (!FindWnd(hwnd)) return 0;
  // Goes through the procedure, so a control or subclass can supply its own text instead of the
  // stored one.
  return int16_t(SendMessage(hwnd, WM_GETTEXT, WPARAM(cbMax), win16::PointerParam(lpsz)));
}

int16_t GetWindowTextLength(HWND hwnd) {
  if (!FindWnd(hwnd)) return 0;
  return int16_t(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

void SetWindowText(HWND hwnd, LPCSTR lpsz) {
  if (!FindWnd(hwnd)) return;
  SendMessage(hwnd, WM_SETTEXT, 0, win16::PointerParam(lpsz ? lpsz : ""));
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  // Input messages get the first chance. A nonzero result means that r holds the answer.
  if (LRESULT r; DefInputProc(w, msg, wParam, lParam, &r)) return r;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty paint is needed: BeginPaint clears the pending state, without which WM_PAINT
      // would stay due.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->wc.hbrBackground;
      // Returning 0 without a brush makes BeginPaint report fErase as TRUE, leaving the background
      // to the program.
      if (!brush) return 0;
      if (S().dcHooks.erase) S().dcHooks.erase(hwnd, HDC(wParam), brush);
      return 1;
    }
    case WM_SETTEXT: {
      const char* text = static_cast<const char*>(win16::ParamPointer(lParam));
      w->text = text ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = static_cast<char*>(win16::ParamPointer(lParam));
      if (!buf || wParam == 0) return 0;
      // wParam counts the terminator: with 5 and the text "Window" the buffer gets "Wind" and the
      // result is 4.
      size_t n = std::min<size_t>(w->text.size(), size_t(wParam) - 1);
      memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SYSCOMMAND:
      // The low four bits of the command are not part of its code, so they are masked off before
      // the comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_ACTIVATE:
      // Activation alone does not move the keyboard; this default does. A procedure that handles
      // WM_ACTIVATE itself must set the focus.
      if (wParam != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: return TRUE;
  }
  return 0;
}

LRESULT CallWindowProc(WNDPROC wndprcPrev, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (!wndprcPrev) return 0;
  Window* w = FindWnd(hwnd);
  if (!w) return wndprcPrev(hwnd, uMsg, wParam, lParam);
  // The procedure runs as the task that owns the window, whichever task made the call.
  win16::TaskScope scope(w->task);
  return wndprcPrev(hwnd, uMsg, wParam, lParam);
}

// Returns whether the window's own visible bit was set before, without regard to its ancestors.
BOOL ShowWindow(HWND hwnd, int16_t nCmdShow) {
  Window* w = FindWnd(hwnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = nCmdShow != SW_HIDE;
  bool activate =
      !(w->style & WS_CHILD) && (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWMAXIMIZED || nCmdShow == SW_SHOW ||
                                 nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWMINIMIZED);
  if (show != bool(wasVisible)) {
    // Sent before the style changes, so the handler still sees the old state. It may also destroy
    // the window.
    SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!(w = FindWnd(hwnd))) return wasVisible;
  }
  bool firstShow = show && !w->everShown;
  RECT r = w->rc;
  switch (nCmdShow) {
    case SW_HIDE: {
      State& s = S();
      w->style &= ~WS_VISIBLE;
      if (s.focus == hwnd || IsChild(hwnd, s.focus)) SetFocus(0);
      if (s.active == hwnd) {
        s.active = 0;
        // The visible bit is already clear here, so the search for a successor cannot settle on
        // this window.
        ActivateNextAfter(w);
      }
      return wasVisible;
    }
    case SW_SHOWMAXIMIZED:
      // Saved only from the normal state. Going from maximised to minimised therefore keeps the
      // original placement for the restore.
      if (!(w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE)) w->normal = w->rc;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      r = MaximizedRect(w);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!(w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE)) w->normal = w->rc;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      // An icon is a fixed 64x64 square in the lower left corner: 0,416 to 64,480.
      r = RECT{0, int16_t(kScreenHeight - 64), 64, kScreenHeight};
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      // The program's first show keeps the state it was created in (WS_MAXIMIZE).
      if ((nCmdShow == SW_RESTORE || w->everShown) && (w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        r = w->normal;
      }
      break;
    default: break;
  }
  w->style |= WS_VISIBLE;
  // The first show sends WM_SIZE and WM_MOVE even if the rectangle is unchanged, where ApplyRect
  // would send nothing.
  if (firstShow) {
    w->rc = r;
    w->everShown = true;
    SendSizeMove(w);
    if ((w = FindWnd(hwnd))) InvalidateTree(w, true);
  } else if ((w = FindWnd(hwnd))) {
    ApplyRect(w, r);
    // A window that was hidden needs a full repaint even if it comes back in the same place.
    if (!wasVisible && (w = FindWnd(hwnd))) InvalidateTree(w, true);
  }
  // Last, so that the activation handlers find the window visible and in its final size.
  if (activate && FindWnd(hwnd)) SetActiveWindow(hwnd);
  return wasVisible;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

void GetWindowRect(HWND hwnd, RECT* lprc) {
  if (!lprc) return;
  if (hwnd == kDesktop) {
    *lprc = RECT{0, 0, kScreenWidth, kScreenHeight};
    return;
  }
  Window* w = FindWnd(hwnd);
  *lprc = w ? ScreenRect(w) : RECT{0, 0, 0, 0};
}

void GetClientRect(HWND hwnd, RECT* lprc) {
  if (!lprc) return;
  if (hwnd == kDesktop) {
    *lprc = RECT{0, 0, kScreenWidth, kScreenHeight};
    return;
  }
  Window* w = FindWnd(hwnd);
  if (!w) {
    *lprc = RECT{0, 0, 0, 0};
    return;
  }
  RECT c = ClientScreenRect(w);
  *lprc = RECT{0, 0, int16_t(c.right - c.left), int16_t(c.bottom - c.top)};
}

BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT fuFlags) {
  Window* w = FindWnd(hwnd);
  if (!w) return FALSE;
  if (!(fuFlags & SWP_NOZORDER)) {
    std::vector<HWND>& sib = Siblings(w);
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    auto at = sib.begin();
    // 1 means the bottom and 0 the top. Any other value is a sibling to go behind; one not in this
    // list puts the window on top.
    if (hwndInsertAfter == 1) {
      at = sib.end();
    } else if (hwndInsertAfter != 0) {
      auto it = std::find(sib.begin(), sib.end(), hwndInsertAfter);
      at = it == sib.end() ? sib.begin() : it + 1;
    }
    sib.insert(at, hwnd);
  }
  RECT r = w->rc;
  if (!(fuFlags & SWP_NOMOVE)) {
    // The right and bottom edges use the old left and top, so they must be computed before those
    // are overwritten.
    r.right = int16_t(x + (r.right - r.left));
    r.bottom = int16_t(y + (r.bottom - r.top));
    r.left = x;
    r.top = y;
  }
  if (!(fuFlags & SWP_NOSIZE)) {
    // Measured from the left and top after any move, so both changes combine in one call.
    r.right = int16_t(r.left + cx);
    r.bottom = int16_t(r.top + cy);
  }
  ApplyRect(w, r, !(fuFlags & SWP_NOSIZE));
  if (!(w = FindWnd(hwnd))) return TRUE;
  // SW_SHOWNA makes the window visible without activating it.
  if (fuFlags & SWP_SHOWWINDOW) ShowWindow(hwnd, (fuFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (fuFlags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t cx, int16_t cy, BOOL fRepaint) {
  SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (fRepaint ? 0 : SWP_NOREDRAW));
}

int16_t GetSystemMetrics(int16_t nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    // The height left below a caption: the screen less one caption row.
    case SM_CYFULLSCREEN: return int16_t(kScreenHeight - kCaptionHeight);
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDlgFrameWidth;
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrameWidth;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return kMenuHeight;
    case SM_CXSIZE:
    case SM_CYSIZE: return int16_t(kCaptionHeight - 2);
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 27;
  }
  return 0;
}

// Returns the holder from before the call. A null handle takes the focus away, and an unknown one
// changes nothing.
HWND SetFocus(HWND hwnd) {
  State& s = S();
  HWND previous = s.focus;
  if (hwnd == previous) return previous;
  if (hwnd && !FindWnd(hwnd)) return 0;
  if (hwnd) {
    Window* top = TopLevelOf(FindWnd(hwnd));
    if (top && s.active != top->hwnd) {
      // The top-level window must be active first. Its WM_ACTIVATE handler may already set the
      // focus, perhaps to the very window asked for, and then nothing is left to do.
      SetActiveWindow(top->hwnd);
      if (s.focus == hwnd) return previous;
    }
  }
  // Read again, because the activation may have moved the focus; WM_KILLFOCUS must go to the
  // present holder.
  HWND old = s.focus;
  s.focus = hwnd;
  if (old && FindWnd(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window, in which case
  // WM_SETFOCUS would be out of date.
  if (hwnd && FindWnd(hwnd) && s.focus == hwnd) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  return previous;
}

HWND GetFocus(void) { return FindWnd(S().focus) ? S().focus : 0; }

HWND GetActiveWindow(void) { return FindWnd(S().active) ? S().active : 0; }

// Returns the previously active window, and 0 for a child or an unknown handle.
HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  Window* w = FindWnd(hwnd);
  if (!w || (w->style & WS_CHILD)) return 0;
  HWND old = s.active;
  if (old == hwnd) return old;
  Window* ow = FindWnd(old);
  // Set before any message, so a SetFocus from a handler finds this window active and does not
  // start the activation again.
  s.active = hwnd;
  if (ow) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd, 0));
    if ((ow = FindWnd(old)) && ow->task != w->task) SendMessage(old, WM_ACTIVATEAPP, FALSE, 0);
  }
  // A handler of the old window may have destroyed the new one or activated another; that later
  // choice stands.
  if (!FindWnd(hwnd) || s.active != hwnd) return old;
  w = FindWnd(hwnd);
  // WM_ACTIVATEAPP is sent only when activation crosses from one task to another or comes from
  // nowhere.
  if (!ow || ow->task != w->task) SendMessage(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
  // The high word tells the window that it is minimised.
  if ((w = FindWnd(hwnd))) SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, (w->style & WS_MINIMIZE) ? 1 : 0));
  return old;
}

WORD GetWindowWord(HWND hwnd, int16_t nOffset) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  switch (nOffset) {
    case GWW_HINSTANCE: return w->inst;
    case GWW_HWNDPARENT: return GetParent(hwnd);
    case GWW_ID: return WORD(w->id);
  }
  // Both bytes must lie inside the extra bytes: with 4 of them, offset 2 is the last valid one.
  // Named negative offsets were handled above.
  if (nOffset < 0 || size_t(nOffset) + 2 > w->extra.size()) return 0;
  // Low byte first: the bytes 34, 12 in hex read as 0x1234.
  return WORD(w->extra[size_t(nOffset)] | (w->extra[size_t(nOffset) + 1] << 8));
}

WORD SetWindowWord(HWND hwnd, int16_t nOffset, WORD nVal) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  WORD old = GetWindowWord(hwnd, nOffset);
  // The identifier is the one named offset that can be written here; other negative offsets change
  // nothing and return 0.
  if (nOffset == GWW_ID) {
    w->id = nVal;
    return old;
  }
  if (nOffset < 0 || size_t(nOffset) + 2 > w->extra.size()) return 0;
  w->extra[size_t(nOffset)] = BYTE(nVal);
  w->extra[size_t(nOffset) + 1] = BYTE(nVal >> 8);
  return old;
}

LONG GetWindowLong(HWND hwnd, int16_t nOffset) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  if (nOffset == GWL_STYLE) return LONG(w->style);
  if (nOffset == GWL_EXSTYLE) return LONG(w->exStyle);
  if (nOffset < 0 || size_t(nOffset) + 4 > w->extra.size()) return 0;
  // Low word first, the same layout that SetWindowLong writes, so words and longs can address the
  // same bytes.
  return LONG(DWORD(GetWindowWord(hwnd, nOffset)) | (DWORD(GetWindowWord(hwnd, int16_t(nOffset + 2))) << 16));
}

LONG SetWindowLong(HWND hwnd, int16_t nOffset, LONG nVal) {
  Window* w = FindWnd(hwnd);
  if (!w) return 0;
  LONG old = GetWindowLong(hwnd, nOffset);
  if (nOffset == GWL_STYLE) {
    // Replaces the whole style without messages, repainting or a change of lists.
    w->style = DWORD(nVal);
    return old;
  }
  if (nOffset == GWL_EXSTYLE) {
    w->exStyle = DWORD(nVal);
    return old;
  }
  if (nOffset < 0 || size_t(nOffset) + 4 > w->extra.size()) return 0;
  SetWindowWord(hwnd, nOffset, LOWORD(nVal));
  SetWindowWord(hwnd, int16_t(nOffset + 2), HIWORD(nVal));
  return old;
}
