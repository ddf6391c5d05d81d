// Task services: the error mode, Yield, WinExec (recorded, never run on the
// host) and the tick count; and opening and closing the machine, which resets
// the kernel's per-machine state.
#include <string>

#include "../machine/internal.h"
#include "drivefile.h"
#include "win16/kernel.h"

namespace win16::detail {
void ResetMemory();
void ResetAtoms();
void ResetFileHandles();
void ResetSearches();
void ResetResources();
void DetachStreams();
}  // namespace win16::detail

namespace {
UINT g_errorMode = 0;

// A program file as WinExec looks for it: the name as given, with ".EXE" when
// it has no extension; a name without a directory is looked for in the
// current directory, the Windows directory, its SYSTEM directory and the
// directory of the running program.
std::string FindProgram(std::string name) {
  size_t lastSep = name.find_last_of("\\/:");
  std::string base = lastSep == std::string::npos ? name : name.substr(lastSep + 1);
  if (base.find('.') == std::string::npos) name += ".EXE";
  std::vector<std::string> candidates{name};
  if (lastSep == std::string::npos) {
    std::string windows = win16::WindowsDir();
    candidates.push_back(windows + "\\" + name);
    candidates.push_back(windows + "\\SYSTEM\\" + name);
    std::string program = win16::ProgramPath();
    size_t slash = program.rfind('\\');
    if (slash != std::string::npos) candidates.push_back(program.substr(0, slash + 1) + name);
  }
  for (const std::string& c : candidates) {
    win16::ResolvedPath r;
    std::error_code ec;
    if (win16::ResolveDosPath(c, &r) && std::filesystem::is_regular_file(r.host, ec)) return r.dos;
  }
  return "";
}

}  // namespace

UINT SetErrorMode(UINT fuErrorMode) {
  UINT previous = g_errorMode;
  g_errorMode = fuErrorMode;
  return previous;
}

void Yield(void) { win16::RunYieldHook(); }

UINT WinExec(LPCSTR lpszCmdLine, UINT fuCmdShow) {
  std::string cmd = lpszCmdLine ? lpszCmdLine : "";
  size_t b = cmd.find_first_not_of(" \t");
  std::string program;
  if (b != std::string::npos) {
    size_t e = cmd.find_first_of(" \t", b);
    program = FindProgram(cmd.substr(b, e == std::string::npos ? std::string::npos : e - b));
  }
  // 33 stands for the new instance; 2 is "file not found".
  UINT result = program.empty() ? 2 : 33;
  win16::Transcript("WinExec", {{"cmdline", cmd},
                                {"show", static_cast<int64_t>(fuCmdShow)},
                                {"resolved", program},
                                {"result", static_cast<int64_t>(result)}});
  return result;
}

DWORD GetTickCount(void) {
  int64_t h = win16::detail::NowHundredths() - win16::detail::BootHundredths();
  return static_cast<DWORD>(h * 10);
}

namespace win16::detail {
void WriteProtectError(char drive) {
  if (!(g_errorMode & SEM_FAILCRITICALERRORS))
    win16::Transcript("CriticalError", {{"drive", std::string(1, drive) + ":"}, {"error", "write-protect"}});
}

// Kernel state that lives as long as one machine: cleared when a machine is
// opened or closed (files closed, memory and atoms freed).
void ResetKernelState() {
  DetachStreams();
  ResetFileHandles();
  CloseAllDriveFiles();
  ResetMemory();
  ResetAtoms();
  ResetSearches();
  ResetResources();
  g_errorMode = 0;
}
}  // namespace win16::detail

namespace win16 {

// The machine comes up first and the kernel starts afresh on it; going down,
// the kernel lets go of the machine's files before the drives disappear.
bool OpenMachine(const std::filesystem::path& dir, std::string* error) {
  CloseMachine();
  if (!detail::LoadMachine(dir, error)) return false;
  detail::ResetKernelState();
  return true;
}

void CloseMachine() {
  if (MachineIsOpen()) detail::ResetKernelState();
  detail::UnloadMachine();
}

}  // namespace win16
