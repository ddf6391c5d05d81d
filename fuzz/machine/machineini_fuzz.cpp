// machine.ini as OpenMachine reads it: any bytes, on a machine folder with a
// few drive folders, one of them a link out of the machine. The machine opens
// or is refused with a reason naming machine.ini; an open machine maps only
// folders inside it, has a mapped current drive, and opens again the same way.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win16/dos.h"
#include "win16/kernel.h"
#include "win16host/machine.h"
#include "../scratch.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir, g_home;

void Setup() {
  g_dir = fuzzing::ScratchDir("machineini");
  for (const char* d : {"c/WINDOWS", "c/DOWNLOAD", "d", "floppy", "outside"}) fs::create_directories(g_dir / d);
  fs::create_directory_symlink(g_dir / "outside", g_dir / "c" / "OUT");
  g_home = fs::canonical(g_dir);
  std::atexit([] {
    win16::CloseMachine();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

bool Inside(const fs::path& p) {
  auto r = g_home.begin(), q = p.begin();
  for (; r != g_home.end(); ++r, ++q)
    if (q == p.end() || *q != *r) return false;
  return q != p.end();
}

struct Outcome {
  bool opened;
  std::string error;
  std::string drives;  // for each mapped drive, letter, read-only flag and free bytes
  int current;
  std::string windows, program;
};

Outcome Open() {
  Outcome o;
  o.opened = win16::OpenMachine(g_dir, &o.error);
  o.current = o.opened ? _getdrive() : 0;
  if (!o.opened) return o;
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    win16::ResolvedPath r;
    if (!win16::ResolveDosPath(std::string(1, letter) + ":\\", &r)) continue;
    if (!Inside(r.host)) std::abort();
    o.drives += letter;
    o.drives += r.readOnly ? 'r' : 'w';
    o.drives += std::to_string(win16::DriveFreeBytes(letter)) + ";";
  }
  o.windows = win16::WindowsDir();
  o.program = win16::ProgramPath();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  if (size > 4096) return 0;
  std::ofstream(g_dir / "machine.ini", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  Outcome a = Open();
  if (!a.opened) {
    if (a.error.find("machine.ini") == std::string::npos || win16::MachineIsOpen()) std::abort();
  } else {
    if (a.current < 1 || a.current > 26 || a.drives.find(char('A' + a.current - 1)) == std::string::npos) std::abort();
    for (const std::string& w : win16::MachineWarnings())
      if (w.rfind("machine.ini line ", 0) != 0) std::abort();
    // The services run on what was read: the clock and the memory limit.
    dosdate_t d;
    _dos_getdate(&d);
    if (d.year < 1980 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) std::abort();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    if (h) GlobalFree(h);
  }
  Outcome b = Open();
  if (a.opened != b.opened || a.error != b.error || a.drives != b.drives || a.current != b.current ||
      a.windows != b.windows || a.program != b.program)
    std::abort();
  win16::CloseMachine();
  return 0;
}
