// Fuzz target for DOS path resolution: any text, as a path on a machine whose
// current directory is below the root. A path that resolves must lie inside
// its drive's folder, be canonical (resolving it again gives itself), fit an
// OFSTRUCT, and name only upper-case 8.3 parts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win16/dos.h"
#include "win16host/machine.h"
#include "../scratch.h"

namespace {

std::filesystem::path g_dir, g_rootC, g_rootD;

void Setup() {
  g_dir = fuzzing::ScratchDir("dospath");
  std::filesystem::create_directories(g_dir / "c" / "WORK" / "SUB");
  std::filesystem::create_directories(g_dir / "d");
  std::filesystem::create_directories(g_dir / "outside");
  std::filesystem::create_directory_symlink(g_dir / "outside", g_dir / "c" / "OUT");
  std::filesystem::create_directory_symlink(g_dir / "c" / "WORK", g_dir / "c" / "IN");
  std::ofstream(g_dir / "machine.ini") << "[Drives]\nC = c\nD = d, readonly\n[Machine]\nCurrentDir = C:\\WORK\\SUB\n";
  std::string error;
  if (!win16::OpenMachine(g_dir, &error)) std::abort();
  g_rootC = std::filesystem::canonical(g_dir / "c");
  g_rootD = std::filesystem::canonical(g_dir / "d");
  std::atexit([] {
    win16::CloseMachine();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
}

bool Inside(const std::filesystem::path& p, const std::filesystem::path& root) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *q != *r) return false;
  return true;
}

bool CanonicalName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || u < 0x20 || std::string(" \"*+,/:;<=>?[\\]|").find(c) != std::string::npos)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  std::string path(reinterpret_cast<const char*>(data), size);
  win16::ResolvedPath r;
  if (!win16::ResolveDosPath(path, &r)) return 0;
  const std::string& dos = r.dos;
  if (dos.size() < 3 || dos.size() > 127 || dos[1] != ':' || dos[2] != '\\') std::abort();
  if (dos[0] != 'C' && dos[0] != 'D') std::abort();
  if (r.drive != dos[0] || r.readOnly != (dos[0] == 'D')) std::abort();
  if (!Inside(r.host, dos[0] == 'C' ? g_rootC : g_rootD)) std::abort();
  if (dos.size() > 3) {
    for (size_t pos = 3; pos <= dos.size();) {
      size_t sep = dos.find('\\', pos);
      if (sep == std::string::npos) sep = dos.size();
      if (!CanonicalName(dos.substr(pos, sep - pos))) std::abort();
      pos = sep + 1;
    }
  }
  win16::ResolvedPath again;
  if (!win16::ResolveDosPath(dos, &again) || again.dos != dos || again.host != r.host) std::abort();
  // The services built on it refuse or succeed without leaving the drive.
  find_t f;
  _dos_findfirst(path.c_str(), _A_SUBDIR, &f);
  return 0;
}
