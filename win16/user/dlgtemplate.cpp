// Reading and writing Windows 3.x dialog templates; see win16host/dlgtemplate.h.
#include "win16host/dlgtemplate.h"

#include <cstring>

namespace win16 {
namespace {

// One test on this bit decides whether a point size and face name follow the caption, so the
// parser and the builder must use the same bit.
#define DS_SETFONT_BIT 0x40u

// The position in this table is the class byte minus 0x80: 0x80 is BUTTON and 0x85 is COMBOBOX.
// Both the parser and the builder index it, so reordering the names would change what the bytes
// mean.
const char* const kPredefinedClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

// A cursor over bytes it does not own, so the span must outlive it. A read that runs out returns
// false and may already have moved the cursor, so the parser gives up at the first failure.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : bytes_(b) {}
  bool Byte(uint8_t* v) {
    if (pos_ >= bytes_.size()) return false;
    *v = bytes_[pos_++];
    return true;
  }
  // The low byte comes first: the bytes 34 12 read as 0x1234.
  bool Word(uint16_t* v) {
    uint8_t lo, hi;
    if (!Byte(&lo) || !Byte(&hi)) return false;
    *v = uint16_t(lo | hi << 8);
    return true;
  }
  bool Short(int16_t* v) {
    uint16_t w;
    if (!Word(&w)) return false;
    *v = int16_t(w);
    return true;
  }
  bool Dword(uint32_t* v) {
    uint16_t lo, hi;
    if (!Word(&lo) || !Word(&hi)) return false;
    *v = uint32_t(lo) | uint32_t(hi) << 16;
    return true;
  }
  // The text ends at a zero byte, which is consumed but not stored. Reaching the end of the data
  // without one is a failure, even when characters were read.
  bool String(std::string* s) {
    s->clear();
    for (;;) {
      uint8_t c;
      if (!Byte(&c)) return false;
      if (c == 0) return true;
      s->push_back(char(c));
    }
  }
  // A first byte of 0xFF means that the next word is an ordinal; otherwise a string starts at that
  // very byte. A lone zero byte is therefore an empty name.
  bool Name(DialogName* n) {
    if (pos_ < bytes_.size() && bytes_[pos_] == 0xFF) {
      pos_++;
      n->isOrdinal = true;
      return Word(&n->ordinal);
    }
    n->isOrdinal = false;
    return String(&n->text);
  }
  bool Bytes(size_t count, std::vector<uint8_t>* out) {
    // The subtraction cannot wrap, because the cursor never passes the end of the span.
    if (bytes_.size() - pos_ < count) return false;
    out->assign(bytes_.begin() + long(pos_), bytes_.begin() + long(pos_ + count));
    pos_ += count;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Returns false so that a caller can store the message and leave in one statement; a null error
// pointer just drops the message.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

void PutWord(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}
void PutDword(std::vector<uint8_t>* b, uint32_t v) {
  PutWord(b, uint16_t(v));
  PutWord(b, uint16_t(v >> 16));
}
void PutString(std::vector<uint8_t>* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}
void PutName(std::vector<uint8_t>* b, const DialogName& n) {
  if (n.isOrdinal) {
    b->push_back(0xFF);
    PutWord(b, n.ordinal);
  } else {
    PutString(b, n.text);
  }
}

}  // namespace

// Fills a local template and moves it to the output only after the last item, so a failed parse
// leaves the caller's template as it was. Bytes after the last item are ignored.
bool ParseDialogTemplate(std::span<const uint8_t> bytes, DialogTemplate* out, std::string* error) {
  Reader r(bytes);
  DialogTemplate t;
  uint8_t count;
  if (!r.Dword(&t.style) || !r.Byte(&count) || !r.Short(&t.x) || !r.Short(&t.y) || !r.Short(&t.cx) || !r.Short(&t.cy))
    return Fail(error, "dialog template: header cut short");
  if (!r.Name(&t.menu) || !r.Name(&t.className) || !r.String(&t.caption))
    return Fail(error, "dialog template: menu, class or caption cut short");
  if (t.style & DS_SETFONT_BIT) {
    t.hasFont = true;
    if (!r.Word(&t.pointSize) || !r.String(&t.faceName)) return Fail(error, "dialog template: font cut short");
  }
  for (int i = 0; i < count; i++) {
    DialogItemTemplate item;
    if (!r.Short(&item.x) || !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy) || !r.Word(&item.id) ||
        !r.Dword(&item.style))
      return Fail(error, "dialog template: item " + std::to_string(i + 1) + " cut short");
    uint8_t cls;
    if (!r.Byte(&cls)) return Fail(error, "dialog template: item " + std::to_string(i + 1) + " has no class");
    // The top bit tells a class code from the first letter of a class name.
    if (cls & 0x80) {
      // Keeps the index into the class table within 0 to 5.
      if (cls > 0x85) return Fail(error, "dialog template: item " + std::to_string(i + 1) + " has an unknown class");
      item.className = kPredefinedClasses[cls - 0x80];
    } else if (cls == 0) {
      return Fail(error, "dialog template: item " + std::to_string(i + 1) + " has an empty class name");
    } else {
      std::string rest;
      if (!r.String(&rest)) return Fail(error, "dialog template: item class name cut short");
      // The byte already read was the first letter of the name, so it goes back in front.
      item.className = std::string(1, char(cls)) + rest;
    }
    // The length is a single byte, so an item carries at most 255 bytes of extra data; zero gives
    // an empty vector.
    uint8_t cbExtra;
    if (!r.Name(&item.text) || !r.Byte(&cbExtra) || !r.Bytes(cbExtra, &item.extra))
      return Fail(error, "dialog template: item " + std::to_string(i + 1) + " text or data cut short");
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

// Writes the fields in the order in which ParseDialogTemplate reads them; a change to one order
// needs the same change in the other.
std::vector<uint8_t> BuildDialogTemplate(const DialogTemplate& t) {
  std::vector<uint8_t> b;
  // The hasFont flag overrules the bit in the style, so the bit written agrees with whether the
  // font fields follow.
  uint32_t style = t.hasFont ? (t.style | DS_SETFONT_BIT) : (t.style & ~DS_SETFONT_BIT);
  PutDword(&b, style);
  b.push_back(uint8_t(t.items.size()));
  PutWord(&b, uint16_t(t.x));
  PutWord(&b, uint16_t(t.y));
  PutWord(&b, uint16_t(t.cx));
  PutWord(&b, uint16_t(t.cy));
  PutName(&b, t.menu);
  PutName(&b, t.className);
  PutString(&b, t.caption);
  if (t.hasFont) {
    PutWord(&b, t.pointSize);
    PutString(&b, t.faceName);
  }
  for (const DialogItemTemplate& item : t.items) {
    PutWord(&b, uint16_t(item.x));
    PutWord(&b, uint16_t(item.y));
    PutWord(&b, uint16_t(item.cx));
    PutWord(&b, uint16_t(item.cy));
    PutWord(&b, item.id);
    PutDword(&b, item.style);
    // Zero can stand for no match because the class codes start at 0x80. The comparison is exact,
    // so a class spelled "Button" is written out as a string.
    uint8_t cls = 0;
    for (size_t k = 0; k < 6; k++)
      if (item.className == kPredefinedClasses[k]) cls = uint8_t(0x80 + k);
    if (cls)
      b.push_back(cls);
    else
      PutString(&b, item.className);
    PutName(&b, item.text);
    b.push_back(uint8_t(item.extra.size()));
    b.insert(b.end(), item.extra.begin(), item.extra.end());
  }
  return b;
}

}  // namespace win16
