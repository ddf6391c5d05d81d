// A byte-preserving INI document: the lines of a profile file as they are on
// disk (ended by CR LF, LF or a lone CR, as the platform reads them), each
// classified as a section header, an entry (key=value) or anything else
// (comments, blank lines, stray text). Lookups follow the platform's
// profile rules; changes touch only the line they concern, so every other byte
// of the file survives a rewrite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win16host/text.h"

namespace win16::detail {

using text::AnsiEqualNoCase;
// Blanks and tabs stripped from both ends.
std::string_view TrimBlanks(std::string_view s);
// A value as it is read: trimmed, and without one pair of enclosing quotes
// (double or single).
std::string_view Unquoted(std::string_view value);

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view bytes);

  std::string Serialize() const;

  // The entry's value with blanks trimmed and one pair of enclosing quotes
  // (double or single) removed; nullopt when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Section names, in file order, first spelling of each; keys of the first
  // matching section, in order, duplicates dropped.
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Replaces the entry's line or adds one (a new section goes at the end);
  // new lines end in CR LF.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // True when something was removed.
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  // Gives the section exactly these entries, in this order, where its entries
  // were (a new section goes at the end). The section's comments go with its
  // entries; the blank lines that end it stay.
  void ReplaceSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);

 private:
  enum class Kind { Other, Section, Entry };
  struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n", "\r" or "" (last line without one)
    Kind kind = Kind::Other;
    std::string name;  // section name or key, trimmed
    size_t value = 0;  // entries: offset of the text after '='
  };
  static Line Classify(std::string text, std::string eol);
  // Index of the first header of `section`, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the entry in the section starting at header `s`, or npos.
  size_t FindKey(size_t s, std::string_view key) const;
  size_t SectionEnd(size_t s) const;  // one past the section's last line
  // A new section at the end, a blank line before it; the index of its header.
  size_t AppendSection(std::string_view section);

  std::vector<Line> lines_;
};

}  // namespace win16::detail
