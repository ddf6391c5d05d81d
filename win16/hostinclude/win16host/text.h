// Case folding and code points of the platform's text, shared by every area
// of the library and by the tools; and the host's messages fitted into ours.
//
// Two foldings: ASCII, for names the platform itself defines (class names,
// module names, DOS names, keywords), and the Windows ANSI code page, where the
// accented letters of the upper half fold too, for what users and programs
// write into profile files and atoms.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace win16::text {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

inline char AnsiUpper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  // Latin letters of the upper half: 0xE0-0xFE map to 0xC0-0xDE, except the division sign.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  return c;
}

inline bool AnsiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (AnsiUpper(a[i]) != AnsiUpper(b[i])) return false;
  return true;
}

// A message of the host's (a system error's reason) as it reads inside a
// sentence: its first letter in lower case, unless its first word is an
// abbreviation ("no space left on device", "RPC struct is bad").
inline std::string InSentence(std::string message) {
  if (message.size() >= 2 && message[0] >= 'A' && message[0] <= 'Z' && !(message[1] >= 'A' && message[1] <= 'Z'))
    message[0] = AsciiLower(message[0]);
  return message;
}

// The system's reason for errno `err`, as it reads inside a sentence.
inline std::string SystemReason(int err) { return InSentence(std::strerror(err)); }

// A control's or menu item's text as the user sees it: '&' marks the next
// character as the mnemonic (underlined; its key chooses the item), "&&" is
// one '&', and a '&' at the end stays as it is.
struct MnemonicText {
  std::string shown;
  int mnemonic = -1;  // the first marked character's index in `shown`; -1: none
};

inline MnemonicText SplitMnemonic(std::string_view text) {
  MnemonicText out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size()) {
      i++;
      if (text[i] != '&' && out.mnemonic < 0) out.mnemonic = int(out.shown.size());
    }
    out.shown.push_back(text[i]);
  }
  return out;
}

// The Unicode code point of ANSI byte `c` (code page 1252). The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// controls of the same number.
inline char32_t AnsiCodePoint(unsigned char c) {
  // 0x80-0x9F; the rest of the upper half is Latin-1.
  static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

// The ANSI byte that stands for code point `cp` (AnsiCodePoint's inverse), or
// -1 when the code page has none.
inline int AnsiByteOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) return int(cp);
  for (int b = 0x80; b < 0xA0; b++)
    if (AnsiCodePoint(static_cast<unsigned char>(b)) == cp) return b;
  return -1;
}

// ANSI text as a JSON string, appended to `out`: the characters its bytes
// stand for, all but printable ASCII as escapes.
inline void AppendJson(std::string& out, std::string_view ansi) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : ansi) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      const char32_t cp = AnsiCodePoint(c);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

inline std::string Json(std::string_view ansi) {
  std::string out;
  AppendJson(out, ansi);
  return out;
}

}  // namespace win16::text
