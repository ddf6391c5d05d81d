// Case folding of the platform's text, shared by every area of the library
// and by the tools.
//
// Two foldings: ASCII, for names the platform itself defines (class names,
// module names, DOS names, keywords), and the Windows ANSI code page, where the
// accented letters of the upper half fold too, for what users and programs
// write into profile files and atoms.
#pragma once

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

}  // namespace win16::text
