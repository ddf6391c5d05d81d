// The host's view of USER's windows: what the screen, the dialog manager's
// host side and the tests read about a window, the enumeration in Z order, and
// host data attached to a window.
#include "internal.h"

namespace win16 {

using namespace win16::user;

bool GetWindowInfo(HWND hwnd, WindowInfo* info) {
  Window* w = FindWnd(hwnd);
  if (!w || !info) return false;
  State& s = S();
  info->hwnd = hwnd;
  info->className = w->cls->name;
  info->text = w->text;
  info->style = w->style;
  info->rect = ScreenRect(w);
  info->client = ClientScreenRect(w);
  info->parent = (w->style & WS_CHILD) ? w->parent : 0;
  info->owner = w->owner;
  info->id = int16_t(w->id);
  info->hInstance = w->inst;
  info->task = w->task;
  info->visible = IsWindowVisible(hwnd);
  info->enabled = !(w->style & WS_DISABLED);
  info->focus = s.focus == hwnd;
  info->active = s.active == hwnd;
  info->classBrush = w->cls->wc.hbrBackground;
  info->children = w->children;
  return true;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (HWND h : S().topLevel)
    if (FindWnd(h)) out.push_back(h);
  return out;
}

std::vector<HWND> ChildWindows(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  if (!w) return {};
  std::vector<HWND> out;
  for (HWND h : w->children)
    if (FindWnd(h)) out.push_back(h);
  return out;
}

void SetWindowHostData(HWND hwnd, std::shared_ptr<void> data) {
  if (Window* w = FindWnd(hwnd)) w->hostData = std::move(data);
}

std::shared_ptr<void> GetWindowHostData(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w ? w->hostData : nullptr;
}

WNDPROC GetWindowProc(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w ? w->proc : nullptr;
}

}  // namespace win16
