// The body of POST /input: one action as a flat JSON object, turned into the
// machine's input events.
#include "action.h"

#include <cmath>
#include <map>

#include "win16host/screen.h"
#include "win16host/text.h"

namespace hcinstall {

namespace {

// A flat JSON object of strings, numbers and booleans: the body of POST /input.
struct JsonValue {
  // Tells which of the fields below counts; the others keep their defaults.
  enum Kind { String, Number, Bool, Null } kind = Null;
  std::u32string text;
  double number = 0;
  bool flag = false;
};

// A one-pass parser with a single cursor, i_. The helpers move it forward and do not restore it on
// failure, so Fail can report roughly where the text went wrong. Nested objects and arrays are
// refused because Value has no case for them.
class FlatJson {
 public:
  explicit FlatJson(const std::string& s) : s_(s) {}
  bool Parse(std::map<std::string, JsonValue>* out, std::string* why) {
    Blanks();
    if (!Take('{')) return Fail("a JSON object was expected", why);
    Blanks();
    // An empty object is valid JSON here; ParseInputAction then rejects it for its missing
    // "action".
    if (Take('}')) return End(why);
    for (;;) {
      Blanks();
      std::u32string key;
      if (!String(&key)) return Fail("a quoted key was expected", why);
      Blanks();
      if (!Take(':')) return Fail("':' was expected", why);
      Blanks();
      JsonValue v;
      if (!Value(&v)) return Fail("a string, number, true, false or null was expected", why);
      std::string k;
      // Keys are kept as ASCII with '?' for other characters. The names looked up later hold no
      // '?', so such a key cannot pass for one of them.
      for (char32_t c : key) k += c < 0x80 ? char(c) : '?';
      // Checked before the assignment, which would otherwise let a later value silently replace
      // the first.
      if (out->count(k)) return Fail("the key \"" + k + "\" appears twice", why);
      (*out)[k] = std::move(v);
      Blanks();
      // After a comma the loop demands another key, so a trailing comma as in {"x":1,} fails with
      // "a quoted key was expected".
      if (Take(',')) continue;
      if (Take('}')) return End(why);
      return Fail("',' or '}' was expected", why);
    }
  }

 private:
  // Returns false so that callers can write "return Fail(...)". Positions count from 1: a body
  // that does not begin with '{' is reported at byte 1.
  bool Fail(const std::string& what, std::string* why) {
    *why = "malformed JSON at byte " + std::to_string(i_ + 1) + ": " + what;
    return false;
  }
  bool End(std::string* why) {
    Blanks();
    return i_ == s_.size() ? true : Fail("nothing may follow the object", why);
  }
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) i_++;
  }
  // Moves the cursor only on a match, so callers can try one character after another.
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Hex4(uint32_t* v) {
    // Checked once for all four digits, so the loop below can read without testing for the end.
    if (i_ + 4 > s_.size()) return false;
    *v = 0;
    for (int k = 0; k < 4; k++) {
      char c = s_[i_++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      *v = *v * 16 + uint32_t(d);
    }
    return true;
  }
  // UTF-8 with escapes, into code points.
  bool String(std::u32string* out) {
    if (!Take('"')) return false;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      // JSON allows control characters in a string only as escapes.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        char e = s_[i_++];
        uint32_t u;
        switch (e) {
          case '"':
          case '\\':
          case '/': out->push_back(char32_t(e)); break;
          case 'b': out->push_back(8); break;
          case 'f': out->push_back(12); break;
          case 'n': out->push_back(10); break;
          case 'r': out->push_back(13); break;
          case 't': out->push_back(9); break;
          case 'u':
            if (!Hex4(&u)) return false;
            if (u >= 0xD800 && u < 0xDC00) {  // a surrogate pair
              uint32_t lo;
              if (!Take('\\') || !Take('u') || !Hex4(&lo) || lo < 0xDC00 || lo >= 0xE000) return false;
              // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            } else if (u >= 0xDC00 && u < 0xE000) {
              // A low half with no high half before it is not a character.
              return false;
            }
            out->push_back(char32_t(u));
            break;
          default: return false;
        }
        continue;
      }
      if (c < 0x80) {
        out->push_back(c);
        continue;
      }
      // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start
      // a character, such as a stray continuation byte.
      int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (extra < 0 || i_ + size_t(extra) > s_.size()) return false;
      // Keeps the lead byte's payload: five, four or three bits for one, two or three further
      // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      uint32_t u = c & (0x3F >> extra);
      for (int k = 0; k < extra; k++) {
        unsigned char d = static_cast<unsigned char>(s_[i_++]);
        if ((d & 0xC0) != 0x80) return false;
        u = (u << 6) | (d & 0x3F);
      }
      static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms, values past Unicode's end and encoded surrogates. C0 80 decodes to
      // 0, below the 0x80 that two bytes must reach.
      if (u < kMin[extra] || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) return false;
      out->push_back(char32_t(u));
    }
    return false;
  }
  bool Value(JsonValue* v) {
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '"') return v->kind = JsonValue::String, String(&v->text);
    // What follows the word is left to Parse: "truex" fails there because neither ',' nor '}'
    // comes next.
    if (s_.compare(i_, 4, "true") == 0) return i_ += 4, v->kind = JsonValue::Bool, v->flag = true, true;
    if (s_.compare(i_, 5, "false") == 0) return i_ += 5, v->kind = JsonValue::Bool, true;
    if (s_.compare(i_, 4, "null") == 0) return i_ += 4, v->kind = JsonValue::Null, true;
    size_t start = i_;
    if (c == '-') i_++;
    // Gathers a run of characters that can occur in a number and leaves its form to stod. Letters
    // other than e and E end the run, so "nan", "inf" and hexadecimal never get that far.
    while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E' ||
                              s_[i_] == '+' || s_[i_] == '-'))
      i_++;
    if (i_ == start) return false;
    try {
      size_t used = 0;
      v->number = std::stod(s_.substr(start, i_ - start), &used);
      // stod stops at the first character it cannot use: for "1-2" it takes one of three, and the
      // value is refused. It throws for a lone "-" or for 1e999, which the catch turns into false.
      if (used != i_ - start) return false;
    } catch (...) {
      return false;
    }
    v->kind = JsonValue::Number;
    return true;
  }
  // A reference, so the string must outlive the parser.
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

bool ParseInputAction(const std::string& body, uint64_t now, std::vector<win16::InputEvent>* events, std::string* why) {
  std::map<std::string, JsonValue> f;
  if (!FlatJson(body).Parse(&f, why)) return false;
  // Good enough for action and key names, which are compared as ASCII. The "type" action reads the
  // code points from the map instead, since '?' would lose them.
  auto text = [&](const char* key, std::string* out) {
    auto it = f.find(key);
    if (it == f.end() || it->second.kind != JsonValue::String) return false;
    out->clear();
    for (char32_t c : it->second.text) out->push_back(c < 0x80 ? char(c) : '?');
    return true;
  };
  // Anything but a true boolean counts as false, a missing key or the number 1 included.
  auto flag = [&](const char* key) {
    auto it = f.find(key);
    return it != f.end() && it->second.kind == JsonValue::Bool && it->second.flag;
  };
  std::string action;
  if (!text("action", &action)) return *why = "\"action\" (a string) is missing", false;
  // One event serves as the template: the time and modifiers set here go into each event the
  // action produces.
  win16::InputEvent e;
  e.time = now;
  e.shift = flag("shift");
  e.alt = flag("alt");
  auto point = [&]() {
    auto x = f.find("x"), y = f.find("y");
    if (x == f.end() || y == f.end() || x->second.kind != JsonValue::Number || y->second.kind != JsonValue::Number)
      return *why = "\"x\" and \"y\" (numbers) are needed", false;
    double px = x->second.number, py = y->second.number;
    // The range first: a huge number has no integer to compare with.
    if (!(px >= 0 && py >= 0 && px < win16::kScreenWidth && py < win16::kScreenHeight))
      return *why = "the point is off the 640x480 screen", false;
    // Runs after the range check, so the casts below get whole numbers of at most 639 and 479,
    // which fit an int16_t.
    if (std::floor(px) != px || std::floor(py) != py) return *why = "\"x\" and \"y\" must be whole", false;
    e.x = int16_t(px), e.y = int16_t(py);
    return true;
  };
  using K = win16::InputEvent;
  if (action == "click" || action == "down" || action == "up" || action == "move") {
    if (!point()) return false;
    // A click pushes its press here and leaves the release to the push shared with the other mouse
    // actions.
    if (action == "click") {
      e.kind = K::Down;
      events->push_back(e);
      e.kind = K::Up;
    } else {
      e.kind = action == "down" ? K::Down : action == "up" ? K::Up : K::Move;
    }
    events->push_back(e);
    return true;
  }
  if (action == "key") {
    std::string name;
    if (!text("key", &name)) return *why = "\"key\" (a string) is missing", false;
    bool shift = false, alt = false;
    if (!win16::ParseKeyName(name, &e.vk, &shift, &alt)) return *why = "unknown key \"" + name + "\"", false;
    // A modifier counts whether it came from the key's name or from the separate "shift" and "alt"
    // fields.
    e.shift = e.shift || shift;
    e.alt = e.alt || alt;
    e.kind = K::KeyDown;
    events->push_back(e);
    e.kind = K::KeyUp;
    events->push_back(e);
    return true;
  }
  if (action == "type") {
    auto it = f.find("text");
    if (it == f.end() || it->second.kind != JsonValue::String) return *why = "\"text\" (a string) is missing", false;
    // An empty text is valid and yields no events.
    for (char32_t c : it->second.text) {
      // The undefined bytes' C1 controls are not typed.
      const int ansi = c >= 0x80 && c < 0xA0 ? -1 : win16::text::AnsiByteOf(c);
      if (ansi < 0) return *why = "the text holds a character Windows-1252 does not have", false;
      e.kind = K::Char;
      e.ch = uint8_t(ansi);
      events->push_back(e);
    }
    return true;
  }
  if (action == "endsession") {
    e.kind = K::EndSession;
    events->push_back(e);
    return true;
  }
  return *why = "unknown action \"" + action + "\"", false;
}

}  // namespace hcinstall
