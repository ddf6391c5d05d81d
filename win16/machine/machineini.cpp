/*
 * Turns the text of machine.ini into sections and entries in one pass, and looks values up in the
 * result. ParseMachineIni cuts the text into lines, strips comments and blanks, and files each key
 * under the section opened last. It builds a local result that reaches the caller only when the
 * whole text parses; the first bad line ends the parse with its number. Lookups scan in file order
 * and return pointers into the MachineIni, so these last only while its vectors stay unchanged.
 */
#include "machineini.h"

#include "inifile.h"

namespace win16::detail {
namespace {

// The line without its comment.
std::string_view StripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '"') quoted = !quoted;
    // The line x=a;b is kept whole, while x=a ;b is cut to "x=a " and trimmed later. After an
    // unpaired double quote no ';' counts, so the rest of the line stays.
    if (line[i] == ';' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

// Shown in messages: the line's text, printable and cut.
std::string Shown(std::string_view text) {
  std::string out;
  for (char c : TrimBlanks(text).substr(0, 60)) {
    unsigned char u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F ? '?' : c;
  }
  return out;
}

}  // namespace

const MachineIni::Section* MachineIni::FindSection(std::string_view name) const {
  name = TrimBlanks(name);
  for (const Section& s : sections)
    if (AnsiEqualNoCase(s.name, name)) return &s;
  return nullptr;
}

const MachineIni::Entry* MachineIni::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  key = TrimBlanks(key);
  for (const Entry& e : s->entries)
    if (AnsiEqualNoCase(e.key, key)) return &e;
  return nullptr;
}

bool ParseMachineIni(std::string_view text, MachineIni* out, std::string* error) {
  MachineIni ini;
  MachineIni::Section* current = nullptr;
  int number = 0;
  size_t pos = 0;
  auto fail = [&](const std::string& why) {
    *error = "machine.ini line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // CR LF must count as one line end, or the line numbers in messages would double. When the
    // last line has no line end, pos goes one past the size, which also ends the loop.
    pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    number++;

    std::string_view line = TrimBlanks(StripComment(raw));
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string_view::npos) return fail("the section header '" + Shown(raw) + "' lacks its ']'");
      if (!TrimBlanks(line.substr(close + 1)).empty())
        return fail("text after the section header '" + Shown(line.substr(0, close + 1)) + "'");
      std::string name(TrimBlanks(line.substr(1, close - 1)));
      if (name.empty()) return fail("a section header without a name");
      current = nullptr;
      for (MachineIni::Section& s : ini.sections)
        if (AnsiEqualNoCase(s.name, name)) current = &s;
      if (!current) {
        ini.sections.push_back({name, number, {}});
        // push_back may move the sections, so the pointer is taken anew after it.
        current = &ini.sections.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("'" + Shown(raw) + "' is neither a [section] header nor key = value");
    std::string key(TrimBlanks(line.substr(0, eq)));
    if (key.empty()) return fail("'" + Shown(raw) + "' has no key before its '='");
    if (!current) return fail(key + " comes before any [section]");
    for (const MachineIni::Entry& e : current->entries)
      if (AnsiEqualNoCase(e.key, key))
        return fail("[" + current->name + "] " + key + " is given twice (first on line " + std::to_string(e.line) +
                    ")");
    current->entries.push_back({key, std::string(Unquoted(line.substr(eq + 1))), number});
  }
  *out = std::move(ini);
  return true;
}

}  // namespace win16::detail
