// The whole installer, run as hcinstall runs it, on a hostile program image:
// any bytes as C:\DOWNLOAD\INSTALL.EXE on a fresh default machine, the
// directory asked for. Whatever the image holds (the message strings shown in
// the warning boxes, the dialog, the icon, the viewer resource), the run ends
// (or is stopped as hung), and what it leaves behind is sound: an extracted
// viewer is exactly what its stream decodes to, and a copied document is
// exactly the bytes behind the image.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "defaultmachine.h"
#include "reference.h"
#include "session.h"
#include "win16host/ne.h"
#include "../scratch.h"

namespace fs = std::filesystem;
namespace ne = win16::ne;

namespace {

fs::path g_dir;
std::map<fs::path, std::string> g_files;  // the default machine's files but the image, by relative path

// Room for the extraction on C:, so that a stream that claims gigabytes fails
// as on a full disk instead of filling the host's memory.
const char kMachineIni[] =
    "[Drives]\r\nC=C\r\n[Machine]\r\nWindowsDir=C:\\WINDOWS\r\nProgram=C:\\DOWNLOAD\\INSTALL.EXE\r\n"
    "CurrentDir=C:\\DOWNLOAD\r\nClock=1995-01-05 10:30:00\r\nClockStep=1\r\nMemory=16777216\r\n"
    "[DiskFree]\r\nC=4000000\r\n[Display]\r\nFonts=fixed\r\n[ProgramManager]\r\nMode=answer\r\n";
const long kDocumentStart = 99840;  // where the installer looks for an attached document
const int32_t kCheckedBytes = 1 << 20;

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Setup() {
  g_dir = fuzzing::ScratchDir("install");
  fs::path base = g_dir / "base";
  std::string error;
  if (!hcinstall::CreateDefaultMachine(base, hcinstall::BuiltImage(), &error)) std::abort();
  for (const auto& e : fs::recursive_directory_iterator(base))
    if (e.is_regular_file()) g_files[e.path().lexically_relative(base)] = ReadHost(e.path());
  g_files.erase(fs::path("C") / "DOWNLOAD" / "INSTALL.EXE");
  g_files["machine.ini"] = kMachineIni;
  fs::remove_all(base);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

// What the viewer resource decodes to by the reference decoder; false when it
// is missing, does not decode to its stated size, or is too large to check.
bool ExpectedViewer(const uint8_t* data, size_t size, std::string* out) {
  ne::ImageInfo info;
  std::string error;
  if (!ne::ReadImage(std::span<const uint8_t>(data, size), &info, &error)) return false;
  const ne::ResourceEntry* e = ne::FindEntry(info, ne::ResId::Int(300), ne::ResId::Int(5));
  if (!e || e->length < LZH_HEADER_BYTES || e->offset + e->length > size) return false;
  const uint8_t* res = data + e->offset;
  int32_t want = LzhHeaderSize(res);
  if (want < 0 || want > kCheckedBytes) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(want));
  int32_t got = ref::LzhDecodeEx(0, want, nullptr, nullptr, res + LZH_HEADER_BYTES,
                                 static_cast<int32_t>(e->length - LZH_HEADER_BYTES), bytes.data());
  if (got != want) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  const fs::path machine = g_dir / "m";
  std::error_code ec;
  fs::remove_all(machine, ec);
  for (const auto& [rel, bytes] : g_files) {
    fs::create_directories((machine / rel).parent_path());
    std::ofstream(machine / rel, std::ios::binary) << bytes;
  }
  fs::create_directories(machine / "C" / "DOWNLOAD");
  std::ofstream(machine / "C" / "DOWNLOAD" / "INSTALL.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  hcinstall::Options o;
  o.machine = machine;
  o.input = "key enter; ok; ok; ok";
  o.askDir = true;
  o.summary = false;
  std::ostringstream out, err;
  int code = hcinstall::Run(o, out, err);
  if (code != hcinstall::kExitRan && code != hcinstall::kExitUnusable && code != hcinstall::kExitHung) std::abort();

  const fs::path viewer = machine / "C" / "DAZARUZI" / "DAZARUZI.EXE";
  if (fs::exists(viewer)) {
    std::string want;
    if (fs::file_size(viewer) <= kCheckedBytes && (!ExpectedViewer(data, size, &want) || ReadHost(viewer) != want))
      std::abort();
  }
  const fs::path document = machine / "C" / "DOWNLOAD" / "INSTALL.HCV";
  if (fs::exists(document)) {
    std::string behind(reinterpret_cast<const char*>(data), size);
    behind = size > size_t(kDocumentStart) ? behind.substr(kDocumentStart) : std::string();
    if (ReadHost(document) != behind) std::abort();
  }
  return 0;
}
