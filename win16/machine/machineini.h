// machine.ini as the machine reads it. Unlike a profile file, whose stray
// lines are kept and ignored, every line of it must be a blank line, a comment,
// a [section] header or key = value: a line the machine cannot read is an error
// naming it. Lines end in CR LF, LF or a lone CR. A ';' starts a comment at the
// start of a line and, outside double quotes, after a blank or tab (so a script
// value such as "ok; close" keeps its ';'). Names are compared without regard
// to case; a section given twice is one section; a key given twice in one
// section is an error. A value is trimmed of blanks and tabs and loses one pair
// of enclosing double or single quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win16::detail {

struct MachineIni {
  struct Entry {
    std::string key, value;
    int line = 0;
  };
  struct Section {
    std::string name;  // as first spelt
    int line = 0;      // of its first header
    std::vector<Entry> entries;
  };
  std::vector<Section> sections;

  const Section* FindSection(std::string_view name) const;
  const Entry* Find(std::string_view section, std::string_view key) const;
};

// False with the reason ("machine.ini line N: ...") in *error.
bool ParseMachineIni(std::string_view text, MachineIni* out, std::string* error);

}  // namespace win16::detail
