/*
 * Splits profile text into lines, each classified once by Classify, and answers lookups and edits
 * on that list. Reads and changes go through FindSection and FindKey, so the first matching
 * section and the first matching key in it count. Serialize joins the lines again, which makes
 * each line's own ending part of the data. Line indexes hold only until an edit inserts or erases
 * lines.
 */
#include "inifile.h"

namespace win16::detail {

static constexpr size_t npos = std::string::npos;

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
  return s.substr(b, e - b);
}

std::string_view Unquoted(std::string_view value) {
  std::string_view v = TrimBlanks(value);
  // The length test keeps a lone quote mark, which is its own first and last character, from being
  // taken as a pair.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

IniDocument::Line IniDocument::Classify(std::string text, std::string eol) {
  Line line;
  line.text = std::move(text);
  line.eol = std::move(eol);
  std::string_view t = TrimBlanks(line.text);
  if (t.empty() || t[0] == ';') return line;
  if (t[0] == '[') {
    size_t close = t.find(']');
    line.kind = Kind::Section;
    // An unclosed header still counts: for '[abc' close is npos and the name is the rest, 'abc'.
    // For '[abc]' close is 4 and 3 characters are taken.
    line.name = std::string(TrimBlanks(t.substr(1, close == npos ? npos : close - 1)));
    return line;
  }
  // Searched in the untrimmed text, because value is an offset into line.text: in '  a = b' the
  // '=' is at 4, the name is 'a' and value is 5.
  size_t eq = line.text.find('=');
  if (eq == npos) return line;
  line.kind = Kind::Entry;
  line.name = std::string(TrimBlanks(std::string_view(line.text).substr(0, eq)));
  line.value = eq + 1;
  return line;
}

IniDocument::IniDocument(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == npos) {
      lines_.push_back(Classify(std::string(bytes.substr(pos)), ""));
      break;
    }
    size_t eolLength = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    lines_.push_back(Classify(std::string(bytes.substr(pos, end - pos)), std::string(bytes.substr(end, eolLength))));
    pos = end + eolLength;
  }
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const Line& l : lines_) out += l.text, out += l.eol;
  return out;
}

size_t IniDocument::FindSection(std::string_view section) const {
  std::string_view want = TrimBlanks(section);
  for (size_t i = 0; i < lines_.size(); i++)
    if (lines_[i].kind == Kind::Section && AnsiEqualNoCase(lines_[i].name, want)) return i;
  return npos;
}

// Ends at the next header, even one of the same name, or at the end of the list. Entries before
// the first header belong to no section and are never found.
size_t IniDocument::SectionEnd(size_t s) const {
  size_t i = s + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::Section) i++;
  return i;
}

size_t IniDocument::FindKey(size_t s, std::string_view key) const {
  std::string_view want = TrimBlanks(key);
  size_t end = SectionEnd(s);
  for (size_t i = s + 1; i < end; i++)
    if (lines_[i].kind == Kind::Entry && AnsiEqualNoCase(lines_[i].name, want)) return i;
  return npos;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  size_t s = FindSection(section);
  if (s == npos) return std::nullopt;
  size_t k = FindKey(s, key);
  if (k == npos) return std::nullopt;
  return std::string(Unquoted(std::string_view(lines_[k].text).substr(lines_[k].value)));
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> out;
  for (const Line& l : lines_) {
    if (l.kind != Kind::Section) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || AnsiEqualNoCase(o, l.name);
    if (!seen) out.push_back(l.name);
  }
  return out;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> out;
  size_t s = FindSection(section);
  if (s == npos) return out;
  size_t end = SectionEnd(s);
  for (size_t i = s + 1; i < end; i++) {
    if (lines_[i].kind != Kind::Entry) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || AnsiEqualNoCase(o, lines_[i].name);
    if (!seen) out.push_back(lines_[i].name);
  }
  return out;
}

size_t IniDocument::AppendSection(std::string_view section) {
  if (!lines_.empty()) {
    // A last line without an end would otherwise run together with what is appended after it.
    if (lines_.back().eol.empty()) lines_.back().eol = "\r\n";
    if (!TrimBlanks(lines_.back().text).empty()) lines_.push_back(Classify("", "\r\n"));
  }
  lines_.push_back(Classify("[" + std::string(TrimBlanks(section)) + "]", "\r\n"));
  return lines_.size() - 1;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(TrimBlanks(key)) + "=" + std::string(value);
  size_t s = FindSection(section);
  if (s == npos) {
    AppendSection(section);
    lines_.push_back(Classify(text, "\r\n"));
    return;
  }
  size_t k = FindKey(s, key);
  if (k != npos) {
    // Keeps the line's own ending, so a last line without one stays that way and a line ended by
    // LF keeps its LF.
    lines_[k] = Classify(text, lines_[k].eol.empty() ? "" : lines_[k].eol);
    return;
  }
  // After the section's last non-blank line, so the blank lines that separate
  // it from the next section stay where they are.
  size_t at = SectionEnd(s);
  while (at > s + 1 && TrimBlanks(lines_[at - 1].text).empty()) at--;
  // The line before may be the file's last and lack an end. at stops at s + 1, so at - 1 is never
  // before the header.
  if (lines_[at - 1].eol.empty()) lines_[at - 1].eol = "\r\n";
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Classify(text, "\r\n"));
}

void IniDocument::ReplaceSection(std::string_view section,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
  size_t s = FindSection(section);
  if (s == npos) s = AppendSection(section);
  // Without an end, the header would share its line with the first new entry.
  if (lines_[s].eol.empty()) lines_[s].eol = "\r\n";
  // Lines from keep to end are the trailing blanks and survive. With the header at 0, entries at 1
  // and 2 and a blank at 3, end is 4 and keep is 3, so 1 and 2 go.
  size_t end = SectionEnd(s), keep = end;
  while (keep > s + 1 && TrimBlanks(lines_[keep - 1].text).empty()) keep--;
  std::vector<Line> body;
  for (const auto& [key, value] : entries) body.push_back(Classify(key + "=" + value, "\r\n"));
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s + 1), lines_.begin() + static_cast<std::ptrdiff_t>(keep));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(s + 1), body.begin(), body.end());
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  size_t s = FindSection(section);
  if (s == npos) return false;
  size_t k = FindKey(s, key);
  if (k == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  size_t s = FindSection(section);
  if (s == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s),
               lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
  return true;
}

}  // namespace win16::detail
