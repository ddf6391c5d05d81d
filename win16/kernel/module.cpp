// The running module: its file name is the DOS path of the program image on the
// simulated machine, in the canonical form DOS gives it (full, upper case).
#include <cstring>
#include <string>

#include "win16/kernel.h"
#include "win16host/machine.h"

int16_t GetModuleFileName(HINSTANCE, LPSTR lpszFilename, int16_t cbFileName) {
  if (!lpszFilename || cbFileName <= 0) return 0;
  std::string path;
  if (win16::MachineIsOpen()) {
    win16::ResolvedPath rp;
    path = win16::ResolveDosPath(win16::ProgramPath(), &rp) ? rp.dos : win16::ProgramPath();
  }
  const size_t n = std::min(path.size(), size_t(cbFileName - 1));
  std::memcpy(lpszFilename, path.data(), n);
  lpszFilename[n] = '\0';
  return int16_t(n);
}
