// The dialog-template resource format of Windows 3.x (host-side interface).
//
// Header: style (DWORD), item count (BYTE), x, y, cx, cy (WORDs, dialog units),
// menu name, class name, caption, and with DS_SETFONT a point size (WORD) and a
// face name. Each item: x, y, cx, cy, id (WORDs), style (DWORD), class (a byte
// 0x80 to 0x85 for a predefined class, else a NUL-ended name), text (NUL-ended,
// or 0xFF and an ordinal WORD), then a count byte and that many creation bytes.
// Names are NUL-ended strings; a name that begins with 0xFF is an ordinal WORD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace win16 {

struct DialogName {
  std::string text;      // when not an ordinal
  uint16_t ordinal = 0;  // when isOrdinal
  bool isOrdinal = false;
};

struct DialogItemTemplate {
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint32_t style = 0;
  std::string className;  // predefined classes by name: BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR, COMBOBOX
  DialogName text;
  std::vector<uint8_t> extra;
};

struct DialogTemplate {
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  DialogName menu;       // empty text: no menu
  DialogName className;  // empty text: the dialog class
  std::string caption;
  bool hasFont = false;
  uint16_t pointSize = 0;
  std::string faceName;
  std::vector<DialogItemTemplate> items;
};

// Reads a template; false with the reason in *error when the bytes end early or
// hold an unknown predefined class byte. Never reads outside `bytes`.
bool ParseDialogTemplate(std::span<const uint8_t> bytes, DialogTemplate* out, std::string* error);

// Writes a template in the same format (the image builder and tests use it).
std::vector<uint8_t> BuildDialogTemplate(const DialogTemplate& t);

}  // namespace win16
