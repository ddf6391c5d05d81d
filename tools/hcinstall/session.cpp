// hcinstall's run: machine, image, Program Manager, the installer, the summary.
#include "session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "common/ansitext.h"
#include "common/cli.h"
#include "common/input.h"
#include "common/output.h"
#include "defaultmachine.h"
#include "install/install.h"
#include "shellint/shellint.h"
#include "win16host/machine.h"
#include "win16host/ne.h"
#include "win16host/progman.h"
#include "win16host/screen.h"
#include "win16host/text.h"
#include "win16host/usersim.h"

namespace fs = std::filesystem;

namespace hcinstall {

namespace {

// --- The files of the machine's drives, to tell what a run wrote ---------------
// A file counts as written when its bytes changed, when it is another file
// (replaced by a rename) or its change time moved, or when the transcript says
// the program wrote it: rewritten with the same bytes, it is written all the same.
struct FileState {
  std::string dos;
  uintmax_t size = 0;
  std::string bytes;
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
};
using Snapshot = std::map<std::string, FileState>;  // by host path

bool SameVersion(const FileState& a, const FileState& b) {
  return a.bytes == b.bytes && a.dev == b.dev && a.ino == b.ino && a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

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
      hctool::ReadFile(it->path().string(), SIZE_MAX, &st.bytes);
      st.size = st.bytes.size();
      struct stat meta;
      if (::stat(it->path().c_str(), &meta) == 0) {
        st.dev = meta.st_dev;
        st.ino = meta.st_ino;
        st.mtimeNs = int64_t(meta.st_mtim.tv_sec) * 1000000000 + meta.st_mtim.tv_nsec;
        st.ctimeNs = int64_t(meta.st_ctim.tv_sec) * 1000000000 + meta.st_ctim.tv_nsec;
      }
      snap[it->path().string()] = std::move(st);
    }
  }
  return snap;
}

// --- Reading the transcript back -------------------------------------------------
// The ANSI byte of a character the transcript wrote as \uXXXX.
char AnsiOf(int code) {
  const int b = win16::text::AnsiByteOf(char32_t(code));
  return b < 0 ? '?' : static_cast<char>(b);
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

// The machine's text (code page 1252) as the terminal's UTF-8.
std::string Shown(const std::string& ansi) { return hctool::AnsiForDisplay(ansi); }

using win16::text::Upper;

std::string Indent(const std::string& text, const char* prefix) {
  std::string out = prefix;
  for (char c : text) {
    out += c;
    if (c == '\n') out += prefix;
  }
  return out;
}

// `code` is empty for a run that was stopped.
void PrintSummary(std::ostream& out, const Snapshot& before, const Snapshot& after, std::optional<int16_t> code) {
  const auto& lines = win16::TranscriptLines();
  out << "Message boxes:\n";
  int boxes = 0;
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if (e["event"] != "MessageBox") continue;
    boxes++;
    out << "  \"" << Shown(e["caption"]) << "\" (answer " << e["answer"] << "):\n"
        << Indent(Shown(e["text"]), "    | ") << "\n";
  }
  if (!boxes) out << "  none\n";

  out << "Files written:\n";
  std::set<std::string> written;  // DOS paths, as the program's own writes name them
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if ((e["event"] == "FileCreate" && e["ok"] == "true") || e["event"] == "FileWrite")
      written.insert(Upper(e["resolved"]));
  }
  int files = 0;
  for (const auto& [host, st] : after) {
    auto it = before.find(host);
    const bool isNew = it == before.end();
    if (!isNew && SameVersion(it->second, st) && !written.count(Upper(st.dos))) continue;
    files++;
    out << "  " << Shown(st.dos) << " (" << st.size << " bytes"
        << (isNew                          ? ", new"
            : it->second.bytes != st.bytes ? ", changed"
                                           : ", rewritten")
        << ")\n";
  }
  for (const auto& [host, st] : before)
    if (!after.count(host)) files++, out << "  " << Shown(st.dos) << " (deleted)\n";
  if (!files) out << "  none\n";

  out << "WIN.INI changes:\n";
  int changes = 0;
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if (e["event"] != "ProfileWrite") continue;
    std::string file = Upper(e["file"]);
    if (!file.empty() && file.find("WIN.INI") == std::string::npos) continue;
    changes++;
    out << "  [" << Shown(e["section"]) << "] " << Shown(e["key"]) << "=" << Shown(e["value"])
        << (e["ok"] == "false" ? " (refused)" : "") << "\n";
  }
  if (!changes) out << "  none\n";

  out << "Program Manager groups:\n";
  auto groups = win16::progman::LoadGroups();
  if (groups.empty()) out << "  none\n";
  for (const auto& g : groups) {
    out << "  " << Shown(g.name) << " (" << Shown(g.file) << ")\n";
    for (const auto& item : g.items) out << "    " << Shown(item.title) << ": " << Shown(item.command) << "\n";
  }

  out << "Programs started:\n";
  int started = 0;
  for (const std::string& line : lines) {
    auto e = ParseEvent(line);
    if (e["event"] != "WinExec") continue;
    started++;
    out << "  " << Shown(e["cmdline"]) << " (show " << e["show"] << ")\n";
  }
  if (!started) out << "  none\n";
  if (win16::SessionHasEnded())
    out << "The installer was ended with the Windows session.\n";
  else if (code)
    out << "Exit code of the installer: " << *code << "\n";
  else
    out << "Exit code of the installer: none (stopped as hung)\n";
}

// The drive of the machine whose folder holds `host` (which need not exist), or 0.
char DriveHolding(const fs::path& host) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(fs::absolute(host, ec), ec);
  if (ec) return 0;
  for (char d = 'A'; d <= 'Z'; d++) {
    win16::ResolvedPath root;
    if (!win16::ResolveDosPath(std::string(1, d) + ":\\", &root)) continue;
    const fs::path rootReal = fs::weakly_canonical(root.host, ec);
    if (ec) continue;
    const fs::path rel = real.lexically_relative(rootReal);
    if (!rel.empty() && *rel.begin() != "..") return d;
  }
  return 0;
}

// An output of the run that would land in the machine it runs: on one of its
// drives (the run would change what it sums up) or over its machine.ini.
bool IntoTheMachine(const fs::path& output, const fs::path& machine, std::string* why) {
  if (char d = DriveHolding(output))
    return *why = output.string() + " is on the machine's drive " + std::string(1, d) + ":", true;
  if (hctool::SameFile((machine / "machine.ini").string(), output.string()))
    return *why = output.string() + " is the machine's machine.ini", true;
  return false;
}

// Flushes `out`; a stream that could not take it all loses `what`, which is told on `err`.
bool FlushOutput(std::ostream& out, std::ostream& err, const char* what) {
  errno = 0;
  out.flush();
  if (out) return true;
  const int why = errno ? errno : EIO;
  out.clear();
  err << "hcinstall: " << what << " is lost: " << hctool::IoError("write", "-", why) << "\n";
  return false;
}

bool CheckImage(std::string* error) {
  win16::ResolvedPath rp;
  std::string program = win16::ProgramPath();
  if (program.empty()) return *error = "machine.ini [Machine] names no Program", false;
  if (!win16::ResolveDosPath(program, &rp))
    return *error = "the program " + program + " is not a path on a mapped drive of the machine", false;
  std::error_code ec;
  if (fs::is_directory(rp.host, ec)) return *error = "the program " + rp.dos + " is a directory", false;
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
  // A failure leaves nothing changed: a machine made for this run goes again
  // (a transcript file begun for it goes with its OutputFile).
  auto abandon = [&](int code, const std::string& why) {
    err << "hcinstall: " << why << "\n";
    win16::SetScreenshotDir("", &error);
    win16::CloseMachine();
    if (created) fs::remove_all(o.machine, ec);
    return code;
  };
  auto unusable = [&](const std::string& why) { return abandon(kExitUnusable, why); };
  if (!win16::OpenMachine(o.machine, &error)) return unusable("the machine " + o.machine.string() + ": " + error);
  for (const std::string& warning : win16::MachineWarnings()) err << "hcinstall: warning: " << warning << "\n";
  if (o.program) win16::SetProgramPath(*o.program);
  if (!CheckImage(&error)) return unusable(error);
  win16::progman::Mode mode;
  if (!win16::progman::ConfiguredMode(&mode, &error)) return unusable(error);

  win16::ResetUser();
  win16::AttachScreen();
  if (o.input) {
    if (!win16::SetScript(*o.input, &error)) return abandon(kExitUsage, "--input: " + error);
  } else if (!win16::LoadMachineScript(&error)) {
    return unusable("machine.ini [Input] Script: " + error);
  }

  if (o.noRun) {
    out << (created ? "Created" : "Checked") << " the machine " << o.machine.string() << "; the program is "
        << win16::ProgramPath() << ".\n";
    win16::CloseMachine();
    return FlushOutput(out, err, "the summary") ? kExitRan : kExitOutputLost;
  }

  // An output that cannot be written is a misuse: nothing stays behind, not
  // the machine made for this run nor a transcript file made for it. The
  // transcript goes to a file beside its target, renamed into place once whole.
  const bool transcriptToOut = hctool::IsStdStream(o.transcript.string());
  hctool::OutputFile transcript;
  auto misused = [&](const std::string& why) { return abandon(kExitUsage, why); };
  if (!o.transcript.empty() && !transcriptToOut && IntoTheMachine(o.transcript, o.machine, &error))
    return misused("--transcript: " + error);
  if (!o.screenshots.empty() && IntoTheMachine(o.screenshots, o.machine, &error))
    return misused("--screenshots: " + error);
  if (!o.transcript.empty() && !transcriptToOut && !transcript.Open(o.transcript.string(), &error))
    return misused("--transcript: " + error);
  if (!o.screenshots.empty() && !win16::SetScreenshotDir(o.screenshots, &error))
    return misused("--screenshots: " + error);

  Snapshot before;
  const bool summary = o.summary && !transcriptToOut;
  if (summary) before = TakeSnapshot();
  if (!win16::progman::StartProgramManager(&error)) return unusable(error);
  ResetInstallerState();
  fAskInstallDir = o.askDir ? 1 : 0;

  win16::TaskStart start;
  start.module = "INSTALL";
  start.nCmdShow = SW_SHOWNORMAL;
  std::optional<int16_t> code;
  int status = kExitRan;
  try {
    code = win16::RunWinMain(WinMain, start);
  } catch (const win16::RunStopped& stopped) {
    // What the run did up to here is summed up all the same: WIN.INI may have changed.
    err << "hcinstall: the installer was stopped: " << stopped.what() << "\n";
    status = kExitHung;
  }
  if (summary) PrintSummary(out, before, TakeSnapshot(), code);
  if (!o.screenshots.empty()) {
    if (summary) {
      out << "Screenshots:\n";
      for (const fs::path& p : win16::Screenshots()) out << "  " << p.string() << "\n";
    }
    for (const std::string& failure : win16::ScreenshotFailures()) {
      err << "hcinstall: a screenshot is lost: " << failure << "\n";
      status = kExitOutputLost;
    }
    win16::SetScreenshotDir("", &error);
  }
  if (transcriptToOut) {
    for (const std::string& line : win16::TranscriptLines()) out << line << '\n';
    if (!FlushOutput(out, err, "the transcript")) status = kExitOutputLost;
  } else if (transcript.open()) {
    bool ok = true;
    for (const std::string& line : win16::TranscriptLines())
      if (ok) ok = transcript.Write(line, &error) && transcript.Write("\n", &error);
    if (!ok || !transcript.Commit(&error)) {
      err << "hcinstall: the transcript is lost: " << error << "\n";
      status = kExitOutputLost;
    }
  }
  win16::CloseMachine();
  if (summary && !FlushOutput(out, err, "the summary")) status = kExitOutputLost;
  return status;
}

}  // namespace hcinstall
