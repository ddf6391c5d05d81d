// Cursors and icons. The system's cursors and icons have fixed handles; the
// cursor in force starts as the arrow, and every SetCursor is recorded in the
// transcript by the cursor's IDC_ name.
#include <map>

#include "internal.h"
#include "win16/kernel.h"
#include "win16host/machine.h"

namespace {

struct Stock {
  WORD id;
  const char* name;
};
constexpr Stock kCursors[] = {
    {32512, "IDC_ARROW"},    {32513, "IDC_IBEAM"},  {32514, "IDC_WAIT"},   {32515, "IDC_CROSS"},
    {32516, "IDC_UPARROW"},  {32640, "IDC_SIZE"},   {32641, "IDC_ICON"},   {32642, "IDC_SIZENWSE"},
    {32643, "IDC_SIZENESW"}, {32644, "IDC_SIZEWE"}, {32645, "IDC_SIZENS"},
};
constexpr Stock kIcons[] = {
    {32512, "IDI_APPLICATION"}, {32513, "IDI_HAND"},     {32514, "IDI_QUESTION"},
    {32515, "IDI_EXCLAMATION"}, {32516, "IDI_ASTERISK"},
};
constexpr HCURSOR kCursorBase = 0x0C00;
constexpr HICON kIconBase = 0x0D00;
constexpr HICON kAppIconBase = 0x0E00;

// Icons loaded from a program's resources: one handle per instance and name.
std::map<std::pair<HINSTANCE, std::string>, HICON>& AppIcons() {
  static std::map<std::pair<HINSTANCE, std::string>, HICON> icons;
  return icons;
}

template <size_t N>
int StockIndex(const Stock (&table)[N], LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return -1;
  for (size_t i = 0; i < N; ++i)
    if (table[i].id == WORD(uintptr_t(name))) return int(i);
  return -1;
}

}  // namespace

namespace win16::user {
void ResetCursors() {
  S().cursor = HCURSOR(kCursorBase + 0);
  AppIcons().clear();
}
}  // namespace win16::user

using namespace win16::user;

HCURSOR LoadCursor(HINSTANCE hinst, LPCSTR lpszCursor) {
  // Programs here carry no cursor resources of their own.
  if (hinst != 0) return 0;
  int i = StockIndex(kCursors, lpszCursor);
  return i < 0 ? 0 : HCURSOR(kCursorBase + i);
}

HCURSOR SetCursor(HCURSOR hcur) {
  State& s = S();
  HCURSOR old = s.cursor;
  s.cursor = hcur;
  win16::Transcript("Cursor", {{"cursor", win16::CurrentCursorName()}});
  return old;
}

HCURSOR GetCursor(void) { return S().cursor; }

BOOL DestroyCursor(HCURSOR) { return TRUE; }
BOOL DestroyIcon(HICON) { return TRUE; }

HICON LoadIcon(HINSTANCE hinst, LPCSTR lpszIcon) {
  if (hinst == 0) {
    int i = StockIndex(kIcons, lpszIcon);
    return i < 0 ? 0 : HICON(kIconBase + i);
  }
  if (!lpszIcon) return 0;
  if (!FindResource(hinst, lpszIcon, RT_GROUP_ICON)) return 0;
  std::string key = IS_INTRESOURCE(lpszIcon) ? "#" + std::to_string(unsigned(uintptr_t(lpszIcon))) : Upper(lpszIcon);
  auto& icons = AppIcons();
  auto it = icons.find({hinst, key});
  if (it != icons.end()) return it->second;
  HICON h = HICON(kAppIconBase + icons.size());
  icons[{hinst, key}] = h;
  return h;
}

namespace win16 {
std::string CurrentCursorName() {
  HCURSOR h = S().cursor;
  if (h == 0) return "NULL";
  if (h >= kCursorBase && h < kCursorBase + std::size(kCursors)) return kCursors[h - kCursorBase].name;
  return "#" + std::to_string(h);
}
}  // namespace win16
