// Menus: items addressed by command identifier (searching pop-ups) or by
// position, with check, enable and highlight state. The operations fail on a
// handle that is not a menu, as the platform's do: -1 for CheckMenuItem and
// EnableMenuItem, FALSE for HiliteMenuItem.
#include <map>

#include "internal.h"
#include "win16/kernel.h"

namespace {

struct Item {
  UINT flags;
  UINT id;
  std::string text;
  HMENU popup;
};
struct Menu {
  std::vector<Item> items;
};
struct Menus {
  std::map<HMENU, Menu> table;
  HMENU next = 0x3000;
};
Menus& M() {
  static Menus menus;
  return menus;
}

Item* FindItem(HMENU hmenu, UINT id, UINT flags, int depth = 0) {
  auto it = M().table.find(hmenu);
  if (it == M().table.end() || depth > 8) return nullptr;
  auto& items = it->second.items;
  if (flags & MF_BYPOSITION) return id < items.size() ? &items[id] : nullptr;
  for (Item& item : items) {
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id) return &item;
    if (item.flags & MF_POPUP)
      if (Item* inner = FindItem(item.popup, id, flags, depth + 1)) return inner;
  }
  return nullptr;
}

HMENU NewMenu() {
  Menus& m = M();
  while (m.table.count(m.next) || m.next == 0) m.next = HMENU(m.next + 2);
  HMENU h = m.next;
  m.next = HMENU(m.next + 2);
  m.table[h] = Menu{};
  return h;
}

}  // namespace

namespace win16::user {
void ResetMenus() {
  M().table.clear();
  M().next = 0x3000;
}
}  // namespace win16::user

using namespace win16::user;

HMENU CreateMenu(void) { return NewMenu(); }
HMENU CreatePopupMenu(void) { return NewMenu(); }

BOOL IsMenu(HMENU hmenu) { return M().table.count(hmenu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU hmenu) {
  auto it = M().table.find(hmenu);
  if (it == M().table.end()) return FALSE;
  std::vector<HMENU> popups;
  for (Item& item : it->second.items)
    if (item.flags & MF_POPUP) popups.push_back(item.popup);
  M().table.erase(it);
  for (HMENU p : popups) DestroyMenu(p);
  for (auto& [_, w] : S().windows)
    if (w->menu == hmenu && !(w->style & WS_CHILD)) w->menu = 0;
  return TRUE;
}

BOOL AppendMenu(HMENU hmenu, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem) {
  auto it = M().table.find(hmenu);
  if (it == M().table.end()) return FALSE;
  if ((fuFlags & MF_POPUP) && !IsMenu(HMENU(idNewItem))) return FALSE;
  Item item{UINT(fuFlags & ~MF_BYPOSITION), UINT((fuFlags & MF_POPUP) ? 0 : idNewItem),
            lpszNewItem && !(fuFlags & MF_SEPARATOR) ? lpszNewItem : "",
            (fuFlags & MF_POPUP) ? HMENU(idNewItem) : HMENU(0)};
  it->second.items.push_back(item);
  return TRUE;
}

UINT GetMenuState(HMENU hmenu, UINT idItem, UINT fuFlags) {
  Item* item = FindItem(hmenu, idItem, fuFlags);
  if (!item) return UINT(-1);
  return UINT(item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_POPUP | MF_SEPARATOR));
}

int16_t GetMenuItemCount(HMENU hmenu) {
  auto it = M().table.find(hmenu);
  return it == M().table.end() ? -1 : int16_t(it->second.items.size());
}

BOOL CheckMenuItem(HMENU hmenu, UINT idCheckItem, UINT uCheck) {
  Item* item = FindItem(hmenu, idCheckItem, uCheck);
  if (!item) return -1;
  BOOL old = BOOL(item->flags & MF_CHECKED);
  item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable) {
  Item* item = FindItem(hmenu, idEnableItem, uEnable);
  if (!item) return -1;
  BOOL old = BOOL(item->flags & (MF_GRAYED | MF_DISABLED));
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return old;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU hmenu, UINT idHiliteItem, UINT fuHilite) {
  if (!IsWindow(hwnd)) return FALSE;
  Item* item = FindItem(hmenu, idHiliteItem, fuHilite);
  if (!item) return FALSE;
  item->flags = (item->flags & ~MF_HILITE) | (fuHilite & MF_HILITE);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  return w && !(w->style & WS_CHILD) ? w->menu : 0;
}

BOOL SetMenu(HWND hwnd, HMENU hmenu) {
  Window* w = FindWnd(hwnd);
  if (!w || (w->style & WS_CHILD) || (hmenu && !IsMenu(hmenu))) return FALSE;
  w->menu = hmenu;
  return TRUE;
}

HMENU LoadMenu(HINSTANCE hinst, LPCSTR lpszMenuName) {
  // Menu templates are not read: a program's menu resource yields an empty menu.
  if (!lpszMenuName || !FindResource(hinst, lpszMenuName, RT_MENU)) return 0;
  return NewMenu();
}
