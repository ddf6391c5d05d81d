// The resource-script compiler behind `hcimage build --script`: any text as a
// script, in a folder that also holds a data file, an icon's art and a second
// script (the script itself is s.hcr, so it may name itself). A script is
// refused with a reason, or compiles, twice to the same bytes, into an image
// the reader takes, whose dialogs read back (but for those a raw or compressed
// statement took from a file or an image as they were).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win16host/dlgtemplate.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"
#include "../scratch.h"

namespace fs = std::filesystem;
namespace ne = win16::ne;

namespace {

fs::path g_dir;

void Setup() {
  g_dir = fuzzing::ScratchDir("rcscript");
  std::ofstream(g_dir / "data.bin", std::ios::binary) << std::string("\x01\x02\x03 data\0\xFF", 10);
  std::string art;
  for (int row = 0; row < 32; row++) {
    for (int col = 0; col < 32; col++) art += (row + col) % 17 == 16 ? '.' : "0123456789ABCDEF"[(row + col) % 17];
    art += "\n";
  }
  std::ofstream(g_dir / "art.txt") << "# art\n" << art;
  std::ofstream(g_dir / "inner.hcr") << "image INNER\nsegment code\ncode 40 seed 1\nend\n";
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

// The compressed form, without compressing: the 4-byte size, then the bytes.
bool StoreEncoder(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string*) {
  const uint32_t n = uint32_t(in.size());
  *out = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  out->insert(out->end(), in.begin(), in.end());
  return true;
}

// Whether a resource is one a `raw` or `compressed` statement copied: it
// starts with a file of the folder, an image, or the 4-byte size of either.
bool Copied(std::span<const uint8_t> bytes) {
  for (size_t skip : {0, 4}) {
    if (bytes.size() < skip) continue;
    std::span<const uint8_t> rest = bytes.subspan(skip);
    if (rest.size() >= 2 && rest[0] == 'M' && rest[1] == 'Z') return true;
    for (const char* name : {"data.bin", "art.txt", "inner.hcr", "s.hcr"}) {
      std::ifstream in(g_dir / name, std::ios::binary);
      std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (file.size() <= rest.size() && std::memcmp(file.data(), rest.data(), file.size()) == 0) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) Setup();
  if (size > 8192) return 0;
  const std::string script = (g_dir / "s.hcr").string();
  std::ofstream(script, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::vector<uint8_t> image, again;
  std::string error;
  if (!ne::CompileScript(script, StoreEncoder, &image, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!ne::CompileScript(script, StoreEncoder, &again, &error) || again != image) std::abort();
  ne::ImageInfo info;
  if (!ne::ReadImage(image, &info, &error)) std::abort();
  for (const ne::ResourceEntry& e : info.resources) {
    std::span<const uint8_t> bytes(image.data() + e.offset, e.length);
    if (e.type == ne::ResId::Int(ne::kRtDialog)) {
      win16::DialogTemplate t;
      if (!win16::ParseDialogTemplate(bytes, &t, &error) && !Copied(bytes)) std::abort();
    }
  }
  return 0;
}
