// The simulated Program Manager: a DDE server for application and topic
// PROGMAN that carries out Program Manager's command strings and keeps its
// groups on the machine (PROGMAN.INI [Groups] and one readable group file per
// group in the Windows directory). Host-side interface for the platform layer,
// the tools and the tests.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "win16/types.h"

namespace win16::progman {

// --- The command syntax -------------------------------------------------------
// [Name(param,param,...)][Name]... Names are letters, matched without regard to
// case; blanks may stand between the parts. A parameter is either unquoted (no
// ( ) [ ] , or ", blanks around it dropped) or in double quotes, where any
// character but a control character may stand and "" is one quote.
struct Command {
  std::string name;
  std::vector<std::string> params;
};
// False with a reason when the text is not a well-formed command string.
bool ParseCommands(std::string_view text, std::vector<Command>* out, std::string* error);
// Quotes a parameter when it needs it; "" for a parameter that cannot be sent.
std::string QuoteParameter(std::string_view param);

// --- Groups -------------------------------------------------------------------
struct Item {
  std::string title;
  std::string command;
  std::string iconPath;
  int iconIndex = 0;
  std::string position;  // "x,y" when given
  std::string defaultDir;
  std::string hotKey;
  bool minimize = false;
};
struct Group {
  std::string name;
  std::string file;  // DOS path of its group file
  std::vector<Item> items;
};

// The groups of the open machine in their PROGMAN.INI order; a group file that
// is missing or unreadable is skipped.
std::vector<Group> LoadGroups();

// The commands' effect on a set of groups; the machine is written by Save.
class Manager {
 public:
  Manager();  // loads the open machine's groups
  explicit Manager(std::vector<Group> groups);
  // Carries out one command; false with a reason when it fails.
  bool Execute(const Command& command, std::string* error);
  // Carries out a command string up to its first failing command.
  bool ExecuteString(std::string_view text, std::string* error);
  // Writes PROGMAN.INI and the group files into the Windows directory.
  bool Save(std::string* error);
  const std::vector<Group>& groups() const { return groups_; }
  int active() const { return active_; }
  bool exitRequested() const { return exit_; }

 private:
  int Find(std::string_view name) const;
  std::string NewGroupFile(std::string_view name) const;
  std::vector<Group> groups_;
  std::vector<std::string> deletedFiles_;
  // PROGMAN.INI and each group file as last read or written, by upper-case path.
  std::map<std::string, std::string> onDisk_;
  int active_ = -1;
  bool exit_ = false;
};

// --- The server task ----------------------------------------------------------
enum class Mode { Answer, Absent, Refuse, Silent, Twice };
// machine.ini [ProgramManager] Mode (answer when absent); false for an unknown value.
bool ConfiguredMode(Mode* mode, std::string* error);

// Starts the Program Manager task as machine.ini asks (no task for Mode=absent):
// a service task whose window (two with Mode=twice) answers the DDE initiate.
// Call after ResetUser, with the machine open. False with a reason for a bad Mode.
bool StartProgramManager(std::string* error);
// Whether the task is still there (it ends on ExitProgman).
bool ProgramManagerRunning();

}  // namespace win16::progman
