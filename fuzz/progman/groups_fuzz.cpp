// Program Manager's files as it finds them on a machine: the input is
// PROGMAN.INI, two group files (A.GRP, B.GRP) and a command string, separated
// by NUL bytes. The groups are loaded, the commands carried out and saved; what
// was saved must load back as the groups that were saved, a second save must
// change nothing, and the only files on the drive are PROGMAN.INI and groups.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win16host/machine.h"
#include "win16host/progman.h"
#include "../scratch.h"

namespace fs = std::filesystem;
namespace pm = win16::progman;

namespace {

fs::path g_dir;

void Setup() {
  g_dir = fuzzing::ScratchDir("progman");
  fs::create_directories(g_dir / "c" / "WINDOWS");
  std::ofstream(g_dir / "machine.ini") << "[Drives]\nC = c\n[DiskFree]\nC = 200000\n";
  std::string error;
  if (!win16::OpenMachine(g_dir, &error)) std::abort();
  std::atexit([] {
    win16::CloseMachine();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

bool Same(const std::vector<pm::Group>& a, const std::vector<pm::Group>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].name != b[i].name || a[i].file != b[i].file || a[i].items.size() != b[i].items.size()) return false;
    for (size_t j = 0; j < a[i].items.size(); j++) {
      const pm::Item &x = a[i].items[j], &y = b[i].items[j];
      if (x.title != y.title || x.command != y.command || x.iconPath != y.iconPath || x.iconIndex != y.iconIndex ||
          x.position != y.position || x.defaultDir != y.defaultDir || x.hotKey != y.hotKey || x.minimize != y.minimize)
        return false;
    }
  }
  return true;
}

// Every file on the drive with its bytes.
std::string Files() {
  std::string list;
  for (const auto& e : fs::recursive_directory_iterator(g_dir / "c")) {
    list += e.path().string() + "\n";
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    if (name != "PROGMAN.INI" && (name.size() < 4 || name.substr(name.size() - 4) != ".GRP")) std::abort();
    std::ifstream in(e.path(), std::ios::binary);
    list.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[4];
  size_t pos = 0;
  for (std::string& p : parts) {
    size_t nul = input.find('\0', pos);
    p = input.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos);
    pos = nul == std::string::npos ? input.size() : nul + 1;
  }
  std::error_code ec;
  fs::remove_all(g_dir / "c" / "WINDOWS", ec);
  fs::create_directories(g_dir / "c" / "WINDOWS");
  const char* names[] = {"PROGMAN.INI", "A.GRP", "B.GRP"};
  for (int i = 0; i < 3; i++)
    if (!parts[i].empty()) std::ofstream(g_dir / "c" / "WINDOWS" / names[i], std::ios::binary) << parts[i];
  // A fresh machine: the free space is counted anew.
  std::string error;
  if (!win16::OpenMachine(g_dir, &error)) std::abort();

  std::vector<pm::Group> loaded = pm::LoadGroups();
  pm::Manager manager;
  if (!Same(manager.groups(), loaded)) std::abort();
  manager.ExecuteString(parts[3], &error);
  if (!manager.Save(&error)) return 0;  // the drive is full, say
  std::vector<pm::Group> saved = manager.groups();
  if (!Same(pm::LoadGroups(), saved)) std::abort();

  // Saved again by a new Program Manager, nothing changes.
  const std::string before = Files();
  pm::Manager again;
  if (!again.Save(&error) || !Same(again.groups(), saved) || Files() != before) std::abort();
  return 0;
}
