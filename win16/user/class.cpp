// Window classes. An application class belongs to the module of the instance
// that registered it: every instance of that module finds it, a second
// registration by the same module fails, and the class goes when the module's
// last instance ends. Global and system classes are found by every instance.
#include <cstring>

#include "internal.h"

namespace win16::user {

namespace {
// Keeps all window classes in one list in the shared State and finds them by name or atom.
// Register adds entries for both RegisterClass and RegisterSystemClass, and FindClassFor picks one
// by scope. Entries are held by shared_ptr, so a window's reference keeps its class alive after
// the list has dropped it.
std::string ClassNameOf(LPCSTR name) {
  if (!name) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(unsigned(uintptr_t(name)));
  return name;
}

bool NameMatches(const WndClass& c, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == ATOM(uintptr_t(name));
  return EqualNoCase(c.name, name);
}

BOOL Register(const WNDCLASS* lpwc, bool system) {
  State& s = S();
  if (!lpwc || !lpwc->lpszClassName || !lpwc->lpfnWndProc) return FALSE;
  if (!IS_INTRESOURCE(lpwc->lpszClassName) && lpwc->lpszClassName[0] == '\0') return FALSE;
  std::string moduleKey = system ? "" : ModuleOfInstance(lpwc->hInstance);
  bool global = system || (lpwc->style & CS_GLOBALCLASS);
  for (auto& c : s.classes) {
    if (!NameMatches(*c, lpwc->lpszClassName)) continue;
    // Global and system classes clash with each other whatever their module. Any other class
    // clashes only within its own module, so it may share its name with another module's global
    // class.
    if (global ? (c->system || (c->wc.style & CS_GLOBALCLASS)) : c->moduleKey == moduleKey) return FALSE;
  }
  auto c = std::make_shared<WndClass>();
  c->name = ClassNameOf(lpwc->lpszClassName);
  c->wc = *lpwc;
  // The stored WNDCLASS must not point into the caller's buffers, so its strings are copied and
  // its pointers aimed at the copies. These stay valid because the WndClass lives on the heap and
  // is not moved. An integer menu name is kept as it is.
  if (lpwc->lpszMenuName && !IS_INTRESOURCE(lpwc->lpszMenuName)) {
    c->menuName = lpwc->lpszMenuName;
    c->wc.lpszMenuName = c->menuName.c_str();
  }
  c->wc.lpszClassName = c->name.c_str();
  c->moduleKey = moduleKey;
  c->owner = lpwc->hInstance;
  c->system = system;
  c->atom = s.nextAtom++;
  s.classes.push_back(c);
  return BOOL(c->atom);
}
}  // namespace

// The order of the three passes sets precedence: the module's own class hides a global one of the
// same name, and a global one hides a system class.
std::shared_ptr<WndClass> FindClassFor(LPCSTR name, HINSTANCE hinst) {
  if (!name) return nullptr;
  State& s = S();
  std::string moduleKey = ModuleOfInstance(hinst);
  for (auto& c : s.classes)
    if (!c->system && !(c->wc.style & CS_GLOBALCLASS) && c->moduleKey == moduleKey && NameMatches(*c, name)) return c;
  for (auto& c : s.classes)
    if (!c->system && (c->wc.style & CS_GLOBALCLASS) && NameMatches(*c, name)) return c;
  for (auto& c : s.classes)
    if (c->system && NameMatches(*c, name)) return c;
  return nullptr;
}

// Takes the module's global classes too and, unlike UnregisterClass, does not look for windows
// still using them.
void DropModuleClasses(const std::string& moduleKey) {
  std::erase_if(S().classes, [&](auto& c) { return !c->system && c->moduleKey == moduleKey; });
}

}  // namespace win16::user

using namespace win16::user;

BOOL RegisterClass(const WNDCLASS* lpwc) { return Register(lpwc, false); }

BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hinst) {
  State& s = S();
  std::string moduleKey = ModuleOfInstance(hinst);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    auto& c = *it;
    if (c->system || c->moduleKey != moduleKey || !NameMatches(*c, lpszClassName)) continue;
    // A window already marked dead does not keep its class registered.
    for (auto& [_, w] : s.windows)
      if (!w->dead && w->cls == c) return FALSE;
    s.classes.erase(it);
    return TRUE;
  }
  return FALSE;
}

// String pointers in the copied structure still point into the class's own strings, so they last
// only as long as the class.
BOOL GetClassInfo(HINSTANCE hinst, LPCSTR lpszClassName, WNDCLASS* lpwc) {
  std::shared_ptr<WndClass> c = FindClassFor(lpszClassName, hinst);
  if (!c || !lpwc) return FALSE;
  if (hinst == 0 && !c->system) return FALSE;
  *lpwc = c->wc;
  return TRUE;
}

int16_t GetClassName(HWND hwnd, LPSTR lpszClassName, int16_t cchClassName) {
  Window* w = FindWnd(hwnd);
  if (!w || !lpszClassName || cchClassName <= 0) return 0;
  // The buffer size counts the terminator: with size 4, "Button" is cut to "But" and 3 is
  // returned.
  size_t n = std::min<size_t>(w->cls->name.size(), size_t(cchClassName - 1));
  memcpy(lpszClassName, w->cls->name.data(), n);
  lpszClassName[n] = '\0';
  return int16_t(n);
}

namespace win16 {
BOOL RegisterSystemClass(const WNDCLASS* lpwc) { return Register(lpwc, true); }
}  // namespace win16
