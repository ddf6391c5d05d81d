// Menus: items addressed by command identifier (searching pop-ups) or by
// position, with check, enable and highlight state. The operations fail on a
// handle that is not a menu, as the platform's do: -1 for CheckMenuItem and
// EnableMenuItem, FALSE for HiliteMenuItem.
#include <map>

#include "internal.h"
#include "win16/kernel.h"

namespace {

// One entry of a menu. A pop-up entry keeps its submenu's handle in popup and has id 0; other
// entries have popup 0 and are found by id.
struct Item {
  UINT flags;
  UINT id;
  std::string text;
  HMENU popup;
};
struct Menu {
  std::vector<Item> items;
};
struct SysMenu {
  uint32_t serial;  // the window's, so that a reused handle gets a menu of its own
  HMENU menu;
};
// Every menu lives in table, pop-ups and system menus included. The system map only records which
// of them belongs to which window, so an entry there can outlast its menu and has to be checked
// before use.
struct Menus {
  std::map<HMENU, Menu> table;
  HMENU next = 0x3000;
  std::map<HWND, SysMenu> system;
};
Menus& M() {
  static Menus menus;
  return menus;
}

// Finds an item by position or by command, or returns null when the handle or the item does not
// exist. The pointer leads into the menu's vector, so it must not be kept across an append or a
// removal.
Item* FindItem(HMENU hmenu, UINT id, UINT flags, int depth = 0) {
  auto it = M().table.find(hmenu);
  // Levels 0 to 8 are searched and no deeper, which also ends the search in a menu that contains
  // itself.
  if (it == M().table.end() || depth > 8) return nullptr;
  auto& items = it->second.items;
  // A position counts from 0 and applies to this menu only; pop-ups are not entered.
  if (flags & MF_BYPOSITION) return id < items.size() ? &items[id] : nullptr;
  for (Item& item : items) {
    // Pop-ups and separators are passed over because their id is no command: pop-ups are stored
    // with id 0, and a search for command 0 would otherwise stop at one of them.
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id) return &item;
    if (item.flags & MF_POPUP)
      if (Item* inner = FindItem(item.popup, id, flags, depth + 1)) return inner;
  }
  return nullptr;
}

// Hands out handles in steps of two, 0x3000 and then 0x3002, passing over those in use and 0,
// which stands for no menu. The counter moves on past each handle given, so the handle of a menu
// just destroyed does not come back at once.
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
// The counter starts again at 0x3000, so a handle kept from before the reset may later name a
// different menu.
void ResetMenus() {
  M().table.clear();
  M().next = 0x3000;
  M().system.clear();
}

// The items a window's system menu starts with: the full menu for windows
// that can be sized or minimised, Move and Close for dialog frames.
void FillSystemMenu(HMENU hmenu, const Window* w) {
  // Any one of the three styles is enough for the full menu. Items the window cannot use, such as
  // Size without a sizing frame, are still added here and greyed later by UpdateSystemMenu.
  bool full = (w->style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
  if (full) {
    AppendMenu(hmenu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(hmenu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(hmenu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(hmenu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(hmenu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(hmenu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(hmenu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    AppendMenu(hmenu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(hmenu, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
  } else {
    AppendMenu(hmenu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(hmenu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  }
}

// Before the menu opens, the standard commands are greyed as the window's
// state allows them; items the program added, removed or changed stay as they are.
void UpdateSystemMenu(HMENU hmenu, const Window* w) {
  // For a maximised window with a sizing frame and both boxes, Restore and Minimize end up
  // enabled, and Move, Size and Maximize greyed.
  bool max = w->style & WS_MAXIMIZE, min = w->style & WS_MINIMIZE;
  auto set = [&](UINT id, bool enabled) {
    // A command the program has deleted is not found and is skipped. For the others both grey and
    // disabled bits are cleared first, so a state left from the last opening does not linger;
    // check marks and the rest are kept.
    if (Item* item = FindItem(hmenu, id, MF_BYCOMMAND))
      item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enabled ? 0 : MF_GRAYED);
  };
  set(SC_RESTORE, max || min);
  set(SC_MOVE, !max);
  set(SC_SIZE, !max && !min && (w->style & WS_THICKFRAME));
  set(SC_MINIMIZE, !min && (w->style & WS_MINIMIZEBOX));
  set(SC_MAXIMIZE, !max && (w->style & WS_MAXIMIZEBOX));
}

// Returns copies, so the caller can hold the list while the menu changes. A handle that is not a
// menu gives an empty list, the same as an empty menu.
std::vector<MenuItemView> MenuItems(HMENU hmenu) {
  std::vector<MenuItemView> out;
  auto it = M().table.find(hmenu);
  if (it == M().table.end()) return out;
  for (const Item& item : it->second.items) out.push_back({item.flags, item.id, item.text});
  return out;
}
}  // namespace win16::user

using namespace win16::user;

HMENU CreateMenu(void) { return NewMenu(); }
HMENU CreatePopupMenu(void) { return NewMenu(); }

// Pop-ups and system menus count too, since they share the one table.
BOOL IsMenu(HMENU hmenu) { return M().table.count(hmenu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU hmenu) {
  auto it = M().table.find(hmenu);
  if (it == M().table.end()) return FALSE;
  // The submenu handles are gathered first because erasing the menu destroys its items.
  std::vector<HMENU> popups;
  for (Item& item : it->second.items)
    if (item.flags & MF_POPUP) popups.push_back(item.popup);
  // The menu leaves the table before its pop-ups are destroyed, so a chain of pop-ups leading back
  // to it finds nothing there and the recursion ends.
  M().table.erase(it);
  for (HMENU p : popups) DestroyMenu(p);
  // Windows still showing this menu forget it, or they would hold a dead handle. A child window's
  // menu field is left alone.
  for (auto& [_, w] : S().windows)
    if (w->menu == hmenu && !(w->style & WS_CHILD)) w->menu = 0;
  return TRUE;
}

BOOL AppendMenu(HMENU hmenu, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem) {
  auto it = M().table.find(hmenu);
  if (it == M().table.end()) return FALSE;
  // With MF_POPUP the id argument carries the submenu's handle, which must already be a menu.
  if ((fuFlags & MF_POPUP) && !IsMenu(HMENU(idNewItem))) return FALSE;
  Item item{UINT(fuFlags & ~MF_BYPOSITION), UINT((fuFlags & MF_POPUP) ? 0 : idNewItem),
            lpszNewItem && !(fuFlags & MF_SEPARATOR) ? lpszNewItem : "",
            (fuFlags & MF_POPUP) ? HMENU(idNewItem) : HMENU(0)};
  it->second.items.push_back(item);
  return TRUE;
}

UINT GetMenuState(HMENU hmenu, UINT idItem, UINT fuFlags) {
  Item* item = FindItem(hmenu, idItem, fuFlags);
  // All bits set means there is no such item; 0 is a valid answer for a plain enabled item.
  if (!item) return UINT(-1);
  return UINT(item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_POPUP | MF_SEPARATOR));
}

int16_t GetMenuItemCount(HMENU hmenu) {
  auto it = M().table.find(hmenu);
  return it == M().table.end() ? -1 : int16_t(it->second.items.size());
}

BOOL CheckMenuItem(HMENU hmenu, UINT idCheckItem, UINT uCheck) {
  // The one flags argument says both how to find the item (MF_BYPOSITION or by command) and which
  // state to give it.
  Item* item = FindItem(hmenu, idCheckItem, uCheck);
  if (!item) return -1;
  BOOL old = BOOL(item->flags & MF_CHECKED);
  item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable) {
  Item* item = FindItem(hmenu, idEnableItem, uEnable);
  if (!item) return -1;
  // The old state is read before the bits are replaced, since callers get the previous state back
  // and -1 only for a missing item.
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
  // Handle 0 is accepted and takes the menu off the window. The menu replaced is not destroyed and
  // stays valid for the program.
  if (!w || (w->style & WS_CHILD) || (hmenu && !IsMenu(hmenu))) return FALSE;
  w->menu = hmenu;
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL fRevert) {
  Window* w = FindWnd(hwnd);
  if (!w || (w->style & WS_CHILD)) return 0;
  Menus& m = M();
  auto it = m.system.find(hwnd);
  // The entry is stale if the window handle now belongs to a newer window (the serials differ) or
  // if the program destroyed the menu itself. In the first case the old window's menu may still
  // exist and is destroyed as well.
  if (it != m.system.end() && (it->second.serial != w->serial || !IsMenu(it->second.menu))) {
    if (it->second.serial != w->serial) DestroyMenu(it->second.menu);
    m.system.erase(it);
    it = m.system.end();
  }
  // Reverting only drops the window's own copy and returns 0; the next call without fRevert builds
  // a fresh standard menu.
  if (fRevert) {
    if (it != m.system.end()) {
      DestroyMenu(it->second.menu);
      m.system.erase(it);
    }
    return 0;
  }
  if (it != m.system.end()) return it->second.menu;
  HMENU hmenu = NewMenu();
  FillSystemMenu(hmenu, w);
  m.system[hwnd] = SysMenu{w->serial, hmenu};
  return hmenu;
}

namespace {
// The item's place in its menu (searching pop-ups by command), or false.
bool Locate(HMENU hmenu, UINT id, UINT flags, HMENU* owner, size_t* index, int depth = 0) {
  auto it = M().table.find(hmenu);
  if (it == M().table.end() || depth > 8) return false;
  auto& items = it->second.items;
  // By position the owner is always the menu asked about; by command it may be a pop-up further
  // down, which is why the owner is reported along with the index.
  if (flags & MF_BYPOSITION) {
    if (id >= items.size()) return false;
    *owner = hmenu, *index = id;
    return true;
  }
  for (size_t i = 0; i < items.size(); i++) {
    if (!(items[i].flags & (MF_POPUP | MF_SEPARATOR)) && items[i].id == id) {
      *owner = hmenu, *index = i;
      return true;
    }
    if ((items[i].flags & MF_POPUP) && Locate(items[i].popup, id, flags, owner, index, depth + 1)) return true;
  }
  return false;
}
}  // namespace

BOOL RemoveMenu(HMENU hmenu, UINT idItem, UINT fuFlags) {
  HMENU owner;
  size_t index;
  if (!Locate(hmenu, idItem, fuFlags, &owner, &index)) return FALSE;
  // The entry is erased from the menu that holds it. A pop-up it referred to stays in the table
  // and can be attached elsewhere, unlike with DeleteMenu.
  auto& items = M().table[owner].items;
  items.erase(items.begin() + std::ptrdiff_t(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU hmenu, UINT idItem, UINT fuFlags) {
  HMENU owner;
  size_t index;
  if (!Locate(hmenu, idItem, fuFlags, &owner, &index)) return FALSE;
  // A copy is taken because RemoveMenu erases the entry, and its flags and popup are needed
  // afterwards.
  Item item = M().table[owner].items[index];
  RemoveMenu(owner, UINT(index), MF_BYPOSITION);
  if (item.flags & MF_POPUP) DestroyMenu(item.popup);
  return TRUE;
}

BOOL ModifyMenu(HMENU hmenu, UINT idItem, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem) {
  HMENU owner;
  size_t index;
  if (!Locate(hmenu, idItem, fuFlags, &owner, &index)) return FALSE;
  if ((fuFlags & MF_POPUP) && !IsMenu(HMENU(idNewItem))) return FALSE;
  Item& item = M().table[owner].items[index];
  // The flags are replaced, not merged: a check mark or greying is lost unless the caller passes
  // it again.
  item.flags = fuFlags & ~MF_BYPOSITION;
  item.id = (fuFlags & MF_POPUP) ? 0 : idNewItem;
  item.text = lpszNewItem && !(fuFlags & MF_SEPARATOR) ? lpszNewItem : "";
  item.popup = (fuFlags & MF_POPUP) ? HMENU(idNewItem) : HMENU(0);
  return TRUE;
}

HMENU LoadMenu(HINSTANCE hinst, LPCSTR lpszMenuName) {
  // Menu templates are not read: a program's menu resource yields an empty menu.
  if (!lpszMenuName || !FindResource(hinst, lpszMenuName, RT_MENU)) return 0;
  return NewMenu();
}
