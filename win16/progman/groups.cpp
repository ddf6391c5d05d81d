// Program Manager's groups on the machine and the commands that change them.
//
// PROGMAN.INI in the Windows directory lists the group files in [Groups] as
// Group1=C:\WINDOWS\NAME.GRP, Group2=..., in order; its other lines are kept
// as they are. Both are read as profile files are. A group file is written as
// text with CR LF line ends:
//   [Group]             Name=<group name>
//   [Item1], [Item2]... Title=, Command=, IconPath=, IconIndex=, Position=,
//                       DefaultDir=, HotKey=, Minimize= (0 or 1)
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "../kernel/drivefile.h"
#include "../machine/inifile.h"
#include "../machine/internal.h"
#include "win16host/text.h"
#include "win16host/machine.h"
#include "win16host/progman.h"

namespace win16::progman {

namespace {

using detail::IniDocument;
using text::Upper;

// Group names and the names in the files fold as profile names do; DOS paths
// (upper case once resolved) are keyed by their ASCII upper case.
bool SameName(std::string_view a, std::string_view b) { return text::AnsiEqualNoCase(a, b); }

bool ReadHostText(const std::string& dosPath, std::string* text) {
  ResolvedPath rp;
  if (!ResolveDosPath(dosPath, &rp)) return false;
  std::ifstream in(rp.host, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return true;
}

// Through the drive's one write path: its rules, its free space, and a file
// replaced whole.
bool WriteHostText(const std::string& dosPath, const std::string& text, std::string* error) {
  ResolvedPath rp;
  if (!ResolveDosPath(dosPath, &rp)) {
    *error = "cannot resolve " + dosPath;
    return false;
  }
  uint16_t dosError = 0;
  if (detail::ReplaceDriveFile(rp, text, &dosError)) return true;
  if (rp.readOnly)
    *error = dosPath + " is on a read-only drive";
  else if (dosError == detail::kErrDiskFull)
    *error = "no room on drive " + std::string(1, rp.drive) + ": for " + dosPath;
  else if (dosError == detail::kErrSharing)
    *error = dosPath + " is locked or in use";
  else
    *error = "cannot write " + dosPath;
  return false;
}

void RemoveHostFile(const std::string& dosPath) {
  ResolvedPath rp;
  struct stat st;
  if (!ResolveDosPath(dosPath, &rp) || detail::WriteRefusal(rp) != 0 || ::stat(rp.host.c_str(), &st) != 0) return;
  std::error_code ec;
  if (std::filesystem::remove(rp.host, ec)) ReleaseDriveSpace(rp.drive, static_cast<uint64_t>(st.st_size));
}

std::string ProgmanIniPath() { return WindowsDir() + "\\PROGMAN.INI"; }

bool LoadGroupFile(const std::string& file, Group* group) {
  std::string text;
  if (!ReadHostText(file, &text)) return false;
  const IniDocument doc(text);
  group->file = file;
  group->items.clear();
  group->name = doc.Get("Group", "Name").value_or("");
  for (const std::string& section : doc.Sections()) {
    if (Upper(section).rfind("ITEM", 0) != 0) continue;
    auto get = [&](const char* key) { return doc.Get(section, key).value_or(""); };
    Item item;
    item.title = get("Title");
    item.command = get("Command");
    item.iconPath = get("IconPath");
    item.iconIndex = std::atoi(get("IconIndex").c_str());
    item.position = get("Position");
    item.defaultDir = get("DefaultDir");
    item.hotKey = get("HotKey");
    item.minimize = get("Minimize") == "1";
    group->items.push_back(std::move(item));
  }
  return !group->name.empty();
}

// A value as written: reading takes one pair of enclosing quotes off, so a
// value that is itself enclosed in quotes is written in one pair more.
std::string Written(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return '"' + v + '"';
  return v;
}

std::string GroupFileText(const Group& g) {
  std::string t = "[Group]\r\nName=" + Written(g.name) + "\r\n";
  for (size_t i = 0; i < g.items.size(); i++) {
    const Item& it = g.items[i];
    t += "\r\n[Item" + std::to_string(i + 1) + "]\r\n";
    t += "Title=" + Written(it.title) + "\r\n";
    t += "Command=" + Written(it.command) + "\r\n";
    t += "IconPath=" + Written(it.iconPath) + "\r\n";
    t += "IconIndex=" + std::to_string(it.iconIndex) + "\r\n";
    t += "Position=" + Written(it.position) + "\r\n";
    t += "DefaultDir=" + Written(it.defaultDir) + "\r\n";
    t += "HotKey=" + Written(it.hotKey) + "\r\n";
    t += std::string("Minimize=") + (it.minimize ? "1" : "0") + "\r\n";
  }
  return t;
}

bool IsNumber(std::string_view s) {
  if (s.empty() || s.size() > 6) return false;
  size_t i = (s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The program's file name without directory and extension, as a default title.
std::string DefaultTitle(std::string_view commandLine) {
  // A tab ends the program's name as a space does (and a title may not end in one).
  std::string_view program = commandLine.substr(0, commandLine.find_first_of(" \t"));
  size_t slash = program.find_last_of("\\:");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  program = program.substr(0, program.find('.'));
  return Upper(program);
}

// The groups, and for each group file read the text that Save would give it
// unchanged, by its upper-case path.
std::vector<Group> LoadGroupsAndTexts(std::map<std::string, std::string>* texts) {
  std::vector<Group> groups;
  std::string text;
  if (!ReadHostText(ProgmanIniPath(), &text)) return groups;
  if (texts) (*texts)[Upper(ProgmanIniPath())] = text;
  const IniDocument doc(text);
  std::vector<std::pair<int, std::string>> files;
  for (const std::string& k : doc.Keys("Groups")) {
    std::string key = Upper(k);
    if (key.rfind("GROUP", 0) == 0 && IsNumber(key.substr(5)))
      files.emplace_back(std::stoi(key.substr(5)), doc.Get("Groups", k).value_or(""));
  }
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A file listed twice is one group: as two, the save of one would overwrite the other.
  std::vector<std::string> seen;
  for (const auto& [n, file] : files) {
    ResolvedPath rp;
    const std::string canonical = ResolveDosPath(file, &rp) ? rp.dos : Upper(file);
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
    seen.push_back(canonical);
    Group g;
    if (LoadGroupFile(file, &g)) {
      if (texts) (*texts)[Upper(g.file)] = GroupFileText(g);
      groups.push_back(std::move(g));
    }
  }
  return groups;
}

}  // namespace

std::vector<Group> LoadGroups() { return LoadGroupsAndTexts(nullptr); }

Manager::Manager() { groups_ = LoadGroupsAndTexts(&onDisk_); }
Manager::Manager(std::vector<Group> groups) : groups_(std::move(groups)) {}

int Manager::Find(std::string_view name) const {
  for (size_t i = 0; i < groups_.size(); i++)
    if (SameName(groups_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// NAME.GRP from the group name's first eight letters and digits, made unique.
std::string Manager::NewGroupFile(std::string_view name) const {
  std::string stem;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) && stem.size() < 8) stem += text::AsciiUpper(c);
  if (stem.empty()) stem = "GROUP";
  auto taken = [&](const std::string& file) {
    for (const Group& g : groups_)
      if (SameName(g.file, file)) return true;
    return false;
  };
  std::string file = WindowsDir() + "\\" + stem + ".GRP";
  for (int n = 1; taken(file) && n < 1000; n++) {
    std::string suffix = std::to_string(n);
    file = WindowsDir() + "\\" + stem.substr(0, 8 - suffix.size()) + suffix + ".GRP";
  }
  return file;
}

bool Manager::Execute(const Command& command, std::string* error) {
  // A group file keeps no blanks around a value, so neither does what is stored.
  std::vector<std::string> p;
  for (const std::string& param : command.params) p.emplace_back(detail::TrimBlanks(param));
  auto arity = [&](size_t lo, size_t hi) {
    if (p.size() >= lo && p.size() <= hi) return true;
    *error = command.name + ": wrong number of parameters";
    return false;
  };
  std::string name = Upper(command.name);
  if (name == "CREATEGROUP") {
    if (!arity(1, 2)) return false;
    if (p[0].empty()) {
      *error = "CreateGroup: empty group name";
      return false;
    }
    // A named group file must be one: no command overwrites another kind of file.
    if (p.size() > 1 && !p[1].empty()) {
      ResolvedPath rp;
      if (!ResolveDosPath(p[1], &rp) || rp.dos.size() < 4 || rp.dos.substr(rp.dos.size() - 4) != ".GRP") {
        *error = "CreateGroup: " + p[1] + " is not a group file path";
        return false;
      }
    }
    int i = Find(p[0]);
    if (i < 0) {
      Group g;
      g.name = p[0];
      if (p.size() > 1 && !p[1].empty()) {
        ResolvedPath rp;
        ResolveDosPath(p[1], &rp);
        g.file = rp.dos;
        // Two groups in one file: saving one would overwrite the other.
        for (const Group& other : groups_)
          if (SameName(other.file, g.file)) {
            *error = "CreateGroup: " + g.file + " is the file of the group " + other.name;
            return false;
          }
      } else {
        g.file = NewGroupFile(p[0]);
      }
      groups_.push_back(std::move(g));
      i = static_cast<int>(groups_.size()) - 1;
    }
    active_ = i;
    return true;
  }
  if (name == "SHOWGROUP") {
    if (!arity(1, 2)) return false;
    int i = Find(p[0]);
    if (i < 0) {
      *error = "ShowGroup: no group " + p[0];
      return false;
    }
    if (p.size() > 1 && !IsNumber(p[1])) {
      *error = "ShowGroup: show command is not a number";
      return false;
    }
    active_ = i;
    return true;
  }
  if (name == "ADDITEM") {
    if (!arity(1, 9)) return false;
    if (active_ < 0) {
      *error = "AddItem: no active group";
      return false;
    }
    if (p[0].empty()) {
      *error = "AddItem: empty command line";
      return false;
    }
    if (p.size() > 3 && !p[3].empty() && !IsNumber(p[3])) {
      *error = "AddItem: icon index is not a number";
      return false;
    }
    if (p.size() == 5) {
      *error = "AddItem: x position without y";
      return false;
    }
    Item item;
    item.command = p[0];
    item.title = p.size() > 1 && !p[1].empty() ? p[1] : DefaultTitle(p[0]);
    if (p.size() > 2) item.iconPath = p[2];
    if (p.size() > 3 && !p[3].empty()) item.iconIndex = std::stoi(p[3]);
    if (p.size() > 5) item.position = p[4] + "," + p[5];
    if (p.size() > 6) item.defaultDir = p[6];
    if (p.size() > 7) item.hotKey = p[7];
    if (p.size() > 8) item.minimize = !p[8].empty() && p[8] != "0";
    groups_[active_].items.push_back(std::move(item));
    return true;
  }
  if (name == "DELETEGROUP") {
    if (!arity(1, 1)) return false;
    int i = Find(p[0]);
    if (i < 0) {
      *error = "DeleteGroup: no group " + p[0];
      return false;
    }
    deletedFiles_.push_back(groups_[i].file);
    groups_.erase(groups_.begin() + i);
    if (active_ == i)
      active_ = -1;
    else if (active_ > i)
      active_--;
    return true;
  }
  if (name == "EXITPROGMAN") {
    if (!arity(0, 1)) return false;
    exit_ = true;
    return true;
  }
  *error = "unknown command " + command.name;
  return false;
}

bool Manager::ExecuteString(std::string_view text, std::string* error) {
  std::vector<Command> commands;
  if (!ParseCommands(text, &commands, error)) return false;
  for (const Command& c : commands)
    if (!Execute(c, error)) return false;
  return true;
}

bool Manager::Save(std::string* error) {
  for (const std::string& file : deletedFiles_) {
    bool stillUsed = false;
    for (const Group& g : groups_) stillUsed = stillUsed || SameName(g.file, file);
    if (!stillUsed) {
      RemoveHostFile(file);
      onDisk_.erase(Upper(file));
    }
  }
  deletedFiles_.clear();
  // A group file that no command changed is left as it is on the disk.
  for (const Group& g : groups_) {
    std::string groupText = GroupFileText(g);
    auto known = onDisk_.find(Upper(g.file));
    if (known != onDisk_.end() && known->second == groupText) continue;
    if (!WriteHostText(g.file, groupText, error)) return false;
    onDisk_[Upper(g.file)] = std::move(groupText);
  }

  std::string text;
  // PROGMAN.INI as it was read at start or last written; only this task writes it.
  auto known = onDisk_.find(Upper(ProgmanIniPath()));
  if (known != onDisk_.end())
    text = known->second;
  else
    ReadHostText(ProgmanIniPath(), &text);
  // [Groups] lists the groups in order; every other line stays as it is.
  IniDocument doc(text);
  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t i = 0; i < groups_.size(); i++) entries.emplace_back("Group" + std::to_string(i + 1), groups_[i].file);
  doc.ReplaceSection("Groups", entries);
  std::string out = doc.Serialize();
  if (out == text) return true;
  if (!WriteHostText(ProgmanIniPath(), out, error)) return false;
  onDisk_[Upper(ProgmanIniPath())] = std::move(out);
  return true;
}

}  // namespace win16::progman
