/*
 * Builds a machine folder on the host disk, runs the installer on it in process and turns the
 * transcript into events that tests can query. Prepare lays down the settings, the installer and
 * any extra files; RunPrepared runs hcinstall there and parses what it logged; Run does one after
 * the other. The folder stays after the run, so it can be run again. A Result keeps its events but
 * reads files from the folder when asked, so it sees what a later run changed.
 */
#include "scenario.h"

#include <fstream>
#include <sstream>

#include "defaultmachine.h"
#include "session.h"

namespace fs = std::filesystem;

namespace scenario {

// A file that cannot be opened reads as an empty string, the same as an empty file; Exists tells
// the two apart.
std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

static void WriteHost(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string BuiltImage() { return ReadHost(HC_BINARY_DIR "/res/INSTALL.EXE"); }
std::string StandInViewer() { return ReadHost(HC_BINARY_DIR "/res/DAZARUZI.EXE"); }

std::string Document(int64_t bytes) {
  std::string d;
  d.reserve(static_cast<size_t>(bytes));
  // Fixed seed and 32-bit wrap-around, so the bytes are the same on every run and a shorter
  // document is the start of a longer one. The top byte is used because the low bits of such a
  // generator repeat quickly. The first byte is 211.
  uint32_t x = 12345;
  for (int64_t i = 0; i < bytes; i++) {
    x = x * 1103515245u + 12345u;
    d += static_cast<char>(x >> 24);
  }
  return d;
}

// Drive letters map onto folders named after them.
static fs::path HostOf(const fs::path& dir, const std::string& dos) {
  // C:\DOWNLOAD\INSTALL.EXE becomes C/DOWNLOAD/INSTALL.EXE under dir. The path must be absolute:
  // its first three characters are taken as letter, colon and backslash.
  fs::path p = dir / std::string(1, dos[0]);
  std::string rest = dos.substr(3);
  std::string part;
  for (char c : rest) {
    if (c == '\\') {
      p /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) p /= part;
  return p;
}

fs::path Prepare(const std::string& name, const Config& setup) {
  fs::path dir = fs::path(HC_BINARY_DIR) / "tests" / "install" / "machines" / name;
  fs::remove_all(dir);
  std::string error;
  if (!hcinstall::CreateDefaultMachine(dir, hcinstall::BuiltImage(), &error)) throw std::runtime_error(error);

  std::string ini = "[Drives]\r\nC=C\r\n";
  std::string more = setup.machineIni;
  // Extra drives go into the one [Drives] section.
  size_t drives = more.find("[Drives]\n");
  // The header is 9 characters and is found only with a bare line feed after it. For
  // "[Drives]\nD=D\n" the line D=D moves up under C=C and nothing remains in more.
  if (drives != std::string::npos) {
    size_t end = more.find('[', drives + 1);
    std::string lines = more.substr(drives + 9, end == std::string::npos ? std::string::npos : end - drives - 9);
    ini += lines;
    more.erase(drives, end == std::string::npos ? std::string::npos : end - drives);
    // Each drive needs its folder: "A=A,readonly" creates A.
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line))
      if (line.size() > 2 && line[1] == '=') fs::create_directories(dir / std::string(1, line[0]));
  }
  ini += "\r\n[Machine]\r\nWindowsDir=C:\\WINDOWS\r\nProgram=" + setup.program +
         "\r\nCurrentDir=C:\\\r\n\r\n[ProgramManager]\r\nMode=" + setup.mode + "\r\n" + more;
  WriteHost(dir / "machine.ini", ini);

  if (!setup.hcv.empty()) {
    fs::path winIni = dir / "C" / "WINDOWS" / "WIN.INI";
    std::string text = ReadHost(winIni);
    // 14 is the length of the section header with its line end, so the entry becomes the first in
    // [Extensions], a section WIN.INI must already have.
    size_t at = text.find("[Extensions]\r\n") + 14;
    text.insert(at, "HCV=" + setup.hcv + "\r\n");
    WriteHost(winIni, text);
  }

  std::string installer = BuiltImage();
  // The sample document is whatever follows the image in the default machine's installer, so it
  // has to be read before that file is removed below.
  installer += setup.documentBytes < 0 ? ReadHost(dir / "C" / "DOWNLOAD" / "INSTALL.EXE").substr(installer.size())
                                       : Document(setup.documentBytes);
  // Cut last, so the length counts image and document together and may fall inside the image.
  if (setup.installerBytes >= 0) installer.resize(static_cast<size_t>(setup.installerBytes));
  fs::remove(dir / "C" / "DOWNLOAD" / "INSTALL.EXE");
  WriteHost(HostOf(dir, setup.program), installer);
  // Written after the installer, so an entry with the installer's path replaces it.
  for (const auto& [dos, bytes] : setup.files) WriteHost(HostOf(dir, dos), bytes);
  return dir;
}

Result RunPrepared(const fs::path& dir, const std::string& script) {
  Result r;
  r.dir = dir;
  hcinstall::Options o;
  o.machine = dir;
  o.input = script;
  o.transcript = dir / "transcript.jsonl";
  // A second run in the same folder must not read the first one's events.
  fs::remove(o.transcript);
  std::ostringstream out, err;
  r.exitCode = hcinstall::Run(o, out, err);
  r.summary = out.str();
  r.errors = err.str();
  std::istringstream lines(ReadHost(o.transcript));
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) r.events.push_back(hcinstall::ParseEvent(line));
  return r;
}

Result Run(const std::string& name, const Config& setup) { return RunPrepared(Prepare(name, setup), setup.script); }

std::vector<Event> Result::Of(const std::string& event) const {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.at("event") == event) out.push_back(e);
  return out;
}

std::vector<int> Result::Boxes() const {
  static const std::pair<int, const char*> kMarks[] = {{6, "Another version"},
                                                       {7, "Out of Disk Space"},
                                                       {8, "An attempt to install"},
                                                       {9, "could not be placed"},
                                                       {10, "has been placed"}};
  std::vector<int> out;
  for (const Event& e : Of("MessageBox")) {
    // A box with none of the marks is kept as 0, so the list still has one entry for each box.
    int n = 0;
    for (const auto& [k, mark] : kMarks)
      if (e.at("text").find(mark) != std::string::npos) n = k;
    out.push_back(n);
  }
  return out;
}

std::vector<std::string> Result::Executed() const {
  std::vector<std::string> out;
  for (const Event& e : Of("WinExec")) out.push_back(e.at("cmdline"));
  return out;
}

fs::path Result::Host(const std::string& dos) const { return HostOf(dir, dos); }
bool Result::Exists(const std::string& dos) const { return fs::exists(Host(dos)); }
std::string Result::Read(const std::string& dos) const { return ReadHost(Host(dos)); }

}  // namespace scenario
