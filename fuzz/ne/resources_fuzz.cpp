// The running program's image as the KERNEL resource calls and the installer's
// message table read it, when the image is hostile: any bytes as the program
// file. Every resource the reader lists is found, sized and loaded with the
// file's bytes; the message table is used only when it is sound, and then each
// message lies inside its block.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "install/install.h"
#include "resfiles/resfiles.h"
#include "win16host/machine.h"
#include "win16host/ne.h"
#include "../scratch.h"

namespace fs = std::filesystem;
namespace ne = win16::ne;

namespace {

fs::path g_dir;
const HINSTANCE kInst = 0x0100;

void Setup() {
  g_dir = fuzzing::ScratchDir("resources");
  fs::create_directories(g_dir / "c" / "DOWNLOAD");
  std::ofstream(g_dir / "machine.ini") << "[Drives]\nC = c\n[Machine]\nProgram = C:\\DOWNLOAD\\INSTALL.EXE\n";
  std::atexit([] {
    win16::CloseMachine();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

// The resource's name or type as FindResource takes it; false for a name it
// cannot spell (one that reads as "#number", or holds a NUL).
bool Spelling(const ne::ResId& id, std::string* out) {
  *out = id.isInt() ? "#" + std::to_string(id.id) : id.name;
  if (id.isInt()) return id.id <= 0x7FFF;
  return !out->empty() && out->size() <= 255 && (*out)[0] != '#' && out->find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  // A new file each time (a new inode), so the table read for the last one is not used.
  const fs::path program = g_dir / "c" / "DOWNLOAD" / "INSTALL.EXE";
  fs::remove(program);
  std::ofstream(program, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::string error;
  if (!win16::OpenMachine(g_dir, &error)) std::abort();

  ne::ImageInfo info;
  const bool readable = ne::ReadImage(std::span<const uint8_t>(data, size), &info, &error, /*skipCut=*/true);
  for (const ne::ResourceEntry& e : readable ? info.resources : std::vector<ne::ResourceEntry>{}) {
    std::string name, type;
    if (!Spelling(e.name, &name) || !Spelling(e.type, &type)) continue;
    HRSRC r = FindResource(kInst, name.c_str(), type.c_str());
    if (!r) std::abort();
    // Names and ids may repeat: the first entry of a type and name is the one found.
    const ne::ResourceEntry* first = ne::FindEntry(info, e.type, e.name);
    if (SizeofResource(kInst, r) != first->length) std::abort();
    HGLOBAL h = LoadResource(kInst, r);
    if (first->length == 0) {
      if (h) std::abort();
      continue;
    }
    if (!h) std::abort();
    const void* p = LockResource(h);
    if (!p || std::memcmp(p, data + first->offset, first->length) != 0) std::abort();
    GlobalUnlock(h);
    FreeResource(h);
  }

  HGLOBAL table = 0;
  LPSTR text = LoadMessageTable(kInst, MAKEINTRESOURCE(1), &table);
  if (text && MessageTableIsSound(text, GlobalSize(table))) {
    for (int16_t k = 1; k <= MESSAGE_COUNT; k++) {
      const char* m = GetMessageText(text, k);
      if (m < text || m + std::strlen(m) >= text + GlobalSize(table)) std::abort();
    }
  }
  if (table) ReleaseLockedResource(table);
  win16::CloseMachine();
  return 0;
}
