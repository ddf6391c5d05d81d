// hcinstall's run: machine, image, Program Manager, the installer, the summary.
#include "session.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "defaultmachine.h"
#include "install/install.h"
#include "shellint/shellint.h"
#include "win16host/machine.h"
#include "win16host/ne.h"
#include "win16host/progman.h"
#include "win16host/screen.h"
#include "win16host/usersim.h"

namespace fs = std::filesystem;

namespace hcinstall {

namespace {

bool ReadFile(const fs::path& p, std::string* bytes) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return !in.bad();
}

// --- The files of the machine's drives, to tell what a run wrote ---------------
struct FileState {
  std::string dos;
  uintmax_t size = 0;
  std::string bytes;
};
using Snapshot = std::map<std::string, FileState>;  // by host path

Snapshot TakeSnapshot() {
  Snapshot snap;
  for (char d = 'A'; d <= 'Z'; d++) {
    win16::ResolvedPath root;
    if (!win16::ResolveDosPath(std::string(1, d) + ":\\", &root)) continue;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root.host, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      FileState st;
      if (!win16::HostToDosPath(it->path(), &st.dos)) continue;
      ReadFile(it->path(), &st.bytes);
      st.size = st.bytes.size();
      snap[it->path().string()] = std::move(st);
    }
  }
  return snap;
}

// --- Reading the transcript back -------------------------------------------------
// The ANSI byte of a character the transcript wrote as \uXXXX: Latin-1 as it
// stands, and the code page's characters in 0x80-0x9F by their code points.
char AnsiOf(int code) {
  static const uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code < 0x100) return static_cast<char>(code);
  for (int i = 0; i < 32; i++)
    if (k80[i] == code) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

// A flat JSON object of string, integer and boolean values.
std::map<std::string, std::string> ParseEvent(const std::string& line) {
  std::map<std::string, std::string> fields;
  size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '{' || line[i] == ':')) i++;
  };
  auto string = [&] {
    std::string s;
    i++;  // the opening quote
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        if (e == 'n')
          s += '\n';
        else if (e == 't')
          s += '\t';
        else if (e == 'r')
          s += '\r';
        else if (e == 'u' && i + 4 < line.size()) {
          s += AnsiOf(std::stoi(line.substr(i + 1, 4), nullptr, 16));
          i += 4;
        } else
          s += e;
      } else {
        s += line[i];
      }
      i++;
    }
    i++;
    return s;
  };
  while (true) {
    skip();
    if (i >= line.size() || line[i] != '"') break;
    std::string key = string();
    skip();
    if (i >= line.size()) break;
    if (line[i] == '"') {
      fields[key] = string();
    } else {
      size_t end = line.find_first_of(",}", i);
      fields[key] = line.substr(i, end - i);
      i = end;
    }
  }
  return fields;
}

namespace {

std::string Indent(const std::string& text, const char* prefix) {
  std::string out = prefix;
  for (char c : text) {
    out += c;
    if (c == '\n') out += prefix;
  }
  return out;
}

void PrintSummary(std::ostream& out, const Snapshot& before, const Snapshot& after, int16_t code) {
  const auto& lines = win16::TranscriptLines();
  out << "Message boxes:\n";
  int boxes = 0;
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if (e["event"] != "MessageBox") continue;
    boxes++;
    out << "  \"" << e["caption"] << "\" (answer " << e["answer"] << "):\n" << Indent(e["text"], "    | ") << "\n";
  }
  if (!boxes) out << "  none\n";

  out << "Files written:\n";
  int files = 0;
  for (const auto& [host, st] : after) {
    auto it = before.find(host);
    if (it != before.end() && it->second.bytes == st.bytes) continue;
    files++;
    out << "  " << st.dos << " (" << st.size << " bytes" << (it == before.end() ? ", new" : ", changed") << ")\n";
  }
  for (const auto& [host, st] : before)
    if (!after.count(host)) files++, out << "  " << st.dos << " (deleted)\n";
  if (!files) out << "  none\n";

  out << "WIN.INI changes:\n";
  int changes = 0;
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if (e["event"] != "ProfileWrite") continue;
    std::string file = e["file"];
    for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!file.empty() && file.find("WIN.INI") == std::string::npos) continue;
    changes++;
    out << "  [" << e["section"] << "] " << e["key"] << "=" << e["value"] << (e["ok"] == "false" ? " (refused)" : "")
        << "\n";
  }
  if (!changes) out << "  none\n";

  out << "Program Manager groups:\n";
  auto groups = win16::progman::LoadGroups();
  if (groups.empty()) out << "  none\n";
  for (const auto& g : groups) {
    out << "  " << g.name << " (" << g.file << ")\n";
    for (const auto& item : g.items) out << "    " << item.title << ": " << item.command << "\n";
  }

  out << "Programs started:\n";
  int started = 0;
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if (e["event"] != "WinExec") continue;
    started++;
    out << "  " << e["cmdline"] << " (show " << e["show"] << ")\n";
  }
  if (!started) out << "  none\n";
  if (win16::SessionHasEnded())
    out << "The installer was ended with the Windows session.\n";
  else
    out << "Exit code of the installer: " << code << "\n";
}

bool CheckImage(std::string* error) {
  win16::ResolvedPath rp;
  std::string program = win16::ProgramPath();
  if (program.empty()) return *error = "machine.ini [Machine] names no Program", false;
  if (!win16::ResolveDosPath(program, &rp))
    return *error = "the program " + program + " is not a path on a mapped drive of the machine", false;
  std::error_code ec;
  if (!fs::is_regular_file(rp.host, ec)) return *error = "the program " + rp.dos + " does not exist", false;
  if (fs::file_size(rp.host, ec) == 0) return *error = "the program " + rp.dos + " is empty", false;
  win16::ne::ImageInfo info;
  std::string why;
  if (!win16::ne::ReadImageFile(rp.host.string(), &info, &why))
    return *error = "the program " + rp.dos + " is not a usable NE image: " + why, false;
  return true;
}

}  // namespace

fs::path BuiltImage() { return fs::path(HC_BUILT_IMAGE); }

void ResetInstallerState() {
  hInst = 0;
  hwndMain = 0;
  hbrBackground = 0;
  hMessageTable = 0;
  lpMessageTable = nullptr;
  szInstallDir[0] = szViewerPath[0] = szModulePath[0] = szDocumentPath[0] = '\0';
  InstallState = 0;
  fDocumentCopied = 0;
  cbDocumentCopied = 0;
  fDdeStarted = 0;
  hcurSaved = hcurSavedOuter = 0;
  hMenuMain = 0;
  fRunReported = 0;
  hwndProgman = 0;
  hDdeCommands = 0;
  fProgmanRefused = 0;
  fAskInstallDir = 0;
  fInstallDeclined = 0;
}

int Run(const Options& o, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  std::string error;
  bool created = false;
  if (!fs::exists(o.machine, ec)) {
    if (!CreateDefaultMachine(o.machine, BuiltImage(), &error)) {
      err << "hcinstall: " << error << "\n";
      return kExitUnusable;
    }
    created = true;
  }
  // A failure leaves nothing changed: a machine made for this run goes again.
  auto unusable = [&](const std::string& why) {
    err << "hcinstall: " << why << "\n";
    win16::SetTranscriptFile("", &error);
    win16::SetScreenshotDir("", &error);
    win16::CloseMachine();
    if (created) fs::remove_all(o.machine, ec);
    return kExitUnusable;
  };
  if (!win16::OpenMachine(o.machine, &error)) return unusable("the machine " + o.machine.string() + ": " + error);
  for (const std::string& warning : win16::MachineWarnings()) err << "hcinstall: warning: " << warning << "\n";
  if (o.program) win16::SetProgramPath(*o.program);
  if (!CheckImage(&error)) return unusable(error);
  win16::progman::Mode mode;
  if (!win16::progman::ConfiguredMode(&mode, &error)) return unusable(error);

  win16::ResetUser();
  win16::AttachScreen();
  if (o.input) {
    if (!win16::SetScript(*o.input, &error)) {
      err << "hcinstall: --input: " << error << "\n";
      win16::CloseMachine();
      if (created) fs::remove_all(o.machine, ec);
      return kExitUsage;
    }
  } else if (!win16::LoadMachineScript(&error)) {
    return unusable("machine.ini [Input] Script: " + error);
  }

  if (o.noRun) {
    out << (created ? "Created" : "Checked") << " the machine " << o.machine.string() << "; the program is "
        << win16::ProgramPath() << ".\n";
    win16::CloseMachine();
    return kExitRan;
  }

  // An output that cannot be written is a misuse: nothing stays behind, not
  // the machine made for this run nor a transcript file made for it.
  auto misused = [&](const std::string& why) {
    err << "hcinstall: " << why << "\n";
    win16::SetTranscriptFile("", &error);
    win16::SetScreenshotDir("", &error);
    win16::CloseMachine();
    if (created) fs::remove_all(o.machine, ec);
    return kExitUsage;
  };
  bool transcriptExisted = !o.transcript.empty() && fs::exists(o.transcript, ec);
  if (!o.transcript.empty() && !std::ofstream(o.transcript, std::ios::binary | std::ios::app)) {
    if (!transcriptExisted) fs::remove(o.transcript, ec);
    return misused("--transcript: cannot write " + o.transcript.string());
  }
  if (!o.screenshots.empty() && !win16::SetScreenshotDir(o.screenshots, &error)) {
    if (!o.transcript.empty() && !transcriptExisted) fs::remove(o.transcript, ec);
    return misused("--screenshots: " + error);
  }
  if (!o.transcript.empty()) {
    // The file holds this run's transcript alone.
    std::ofstream(o.transcript, std::ios::binary | std::ios::trunc);
    if (!win16::SetTranscriptFile(o.transcript, &error)) return misused("--transcript: " + error);
  }

  Snapshot before;
  if (o.summary) before = TakeSnapshot();
  if (!win16::progman::StartProgramManager(&error)) return unusable(error);
  ResetInstallerState();
  fAskInstallDir = o.askDir ? 1 : 0;

  win16::TaskStart start;
  start.module = "INSTALL";
  start.nCmdShow = SW_SHOWNORMAL;
  int16_t code = 0;
  try {
    code = win16::RunWinMain(WinMain, start);
  } catch (const win16::RunStopped& stopped) {
    err << "hcinstall: the installer was stopped: " << stopped.what() << "\n";
    win16::SetTranscriptFile("", &error);
    win16::SetScreenshotDir("", &error);
    win16::CloseMachine();
    return kExitHung;
  }
  if (o.summary) PrintSummary(out, before, TakeSnapshot(), code);
  if (!o.screenshots.empty()) {
    out << "Screenshots:\n";
    for (const fs::path& p : win16::Screenshots()) out << "  " << p.string() << "\n";
    win16::SetScreenshotDir("", &error);
  }
  win16::SetTranscriptFile("", &error);
  win16::CloseMachine();
  return kExitRan;
}

}  // namespace hcinstall
