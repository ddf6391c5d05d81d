// hcimage: builds, lists, extracts from and attaches documents to NE images.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hcimage.h"
#include "win16host/ne.h"

namespace {

const char kUsage[] =
    "usage: hcimage COMMAND ...\n"
    "  build [--script FILE] -o OUT       compile a resource script (default: the installer's) into an image\n"
    "  viewer -o OUT                      build the stand-in viewer program\n"
    "  list IMAGE                         print the module and every resource: type, name, offset, size\n"
    "  extract IMAGE TYPE NAME [--decode] [-o OUT]\n"
    "                                     write one resource's bytes (to stdout without -o); --decode\n"
    "                                     expands a compressed resource\n"
    "  attach IMAGE DOCUMENT -o OUT       append a document to an installer image of the fixed length\n"
    "  --help, --version\n"
    "TYPE is a number or DIALOG, ICON, GROUP_ICON, ...; NAME a number or a name.\n";

// Names and messages may come from a damaged file: control bytes (C0 and C1)
// are shown as \xNN rather than sent to the terminal.
std::string Shown(const std::string& s) {
  std::string out;
  char hex[5];
  for (unsigned char c : s) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "hcimage: %s\n", Shown(why).c_str());
  return 1;
}

// Far more than any image or document of the platform; a device such as
// /dev/zero would otherwise be read for ever.
constexpr size_t kMaxInput = 64u << 20;

bool ReadAll(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return *error = "cannot open " + path, false;
  out->clear();
  uint8_t chunk[65536];
  size_t n;
  while (out->size() <= kMaxInput && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    out->insert(out->end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return *error = "cannot read " + path, false;
  if (out->size() > kMaxInput) return *error = path + " is larger than 64 MB", false;
  return true;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!f) return *error = "cannot create " + path, false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok) return *error = "cannot write " + path, false;
  return true;
}

// Splits argv into positional words and the options -o, --script, --decode.
struct Args {
  std::vector<std::string> words;
  std::string out, script;
  bool decode = false;
  bool help = false;
  std::string error;
};

bool Parse(int argc, char** argv, Args* a) {
  for (int i = 2; i < argc; i++) {
    std::string s = argv[i];
    if (s == "-o" || s == "--script") {
      if (i + 1 >= argc) return a->error = s + " needs a file name", false;
      (s == "-o" ? a->out : a->script) = argv[++i];
    } else if (s == "--help" || s == "-h") {
      a->help = true;
    } else if (s == "--decode") {
      a->decode = true;
    } else if (s.size() > 1 && s[0] == '-') {
      return a->error = "unknown option " + s, false;
    } else {
      a->words.push_back(s);
    }
  }
  return true;
}

int Build(const Args& a, const std::string& script) {
  if (!a.words.empty()) return Fail("build takes no file arguments (use --script FILE)");
  if (a.out.empty()) return Fail("build needs -o OUT");
  std::vector<uint8_t> image;
  std::string error;
  if (!win16::ne::CompileScript(script, hcimage::Encode, &image, &error)) return Fail(error);
  if (!WriteAll(a.out, image, &error)) return Fail(error);
  return 0;
}

int List(const Args& a) {
  if (a.words.size() != 1) return Fail("usage: hcimage list IMAGE");
  std::vector<uint8_t> file;
  std::string error;
  win16::ne::ImageInfo info;
  if (!ReadAll(a.words[0], &file, &error)) return Fail(error);
  if (!win16::ne::ReadImage(file, &info, &error)) return Fail(a.words[0] + ": " + error);
  std::printf("module %s, %zu bytes, resource alignment %u\n", Shown(info.moduleName).c_str(), file.size(),
              1u << info.resourceShift);
  std::printf("%-12s %-14s %10s %8s\n", "type", "name", "offset", "size");
  for (const auto& e : info.resources)
    std::printf("%-12s %-14s %10u %8u\n", Shown(e.type.ToString(true)).c_str(), Shown(e.name.ToString()).c_str(), e.offset,
                e.length);
  return 0;
}

int Extract(const Args& a) {
  if (a.words.size() != 3) return Fail("usage: hcimage extract IMAGE TYPE NAME [--decode] [-o OUT]");
  std::vector<uint8_t> file;
  std::string error;
  win16::ne::ImageInfo info;
  win16::ne::ResId type, name;
  if (!win16::ne::ResId::Parse(a.words[1], true, &type, &error)) return Fail(error);
  if (!win16::ne::ResId::Parse(a.words[2], false, &name, &error)) return Fail(error);
  if (!ReadAll(a.words[0], &file, &error)) return Fail(error);
  if (!win16::ne::ReadImage(file, &info, &error)) return Fail(a.words[0] + ": " + error);
  const win16::ne::ResourceEntry* e = win16::ne::FindEntry(info, type, name);
  if (!e) return Fail(a.words[0] + " has no resource " + type.ToString(true) + " " + name.ToString());
  std::vector<uint8_t> bytes(file.begin() + e->offset, file.begin() + e->offset + e->length);
  if (a.decode) {
    std::vector<uint8_t> decoded;
    if (!hcimage::Decode(bytes, &decoded, &error)) return Fail(error);
    bytes = std::move(decoded);
  }
  if (!WriteAll(a.out.empty() ? "-" : a.out, bytes, &error)) return Fail(error);
  return 0;
}

int Attach(const Args& a) {
  if (a.words.size() != 2 || a.out.empty()) return Fail("usage: hcimage attach IMAGE DOCUMENT -o OUT");
  std::vector<uint8_t> image, doc;
  std::string error;
  if (!ReadAll(a.words[0], &image, &error) || !ReadAll(a.words[1], &doc, &error)) return Fail(error);
  if (image.size() != hcimage::kImageLength)
    return Fail(a.words[0] + " is " + std::to_string(image.size()) + " bytes long; an installer image is " +
                std::to_string(hcimage::kImageLength));
  win16::ne::ImageInfo info;
  if (!win16::ne::ReadImage(image, &info, &error)) return Fail(a.words[0] + ": " + error);
  image.insert(image.end(), doc.begin(), doc.end());
  if (!WriteAll(a.out, image, &error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("hcimage %s\n", HCIMAGE_VERSION);
    return 0;
  }
  Args a;
  if (!Parse(argc, argv, &a)) return Fail(a.error);
  if (a.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "build") return Build(a, a.script.empty() ? HCIMAGE_RES_DIR "/install.hcr" : a.script);
  if (cmd == "viewer") {
    if (!a.script.empty()) return Fail("viewer takes no --script");
    return Build(a, HCIMAGE_RES_DIR "/viewer.hcr");
  }
  if (cmd == "list") return List(a);
  if (cmd == "extract") return Extract(a);
  if (cmd == "attach") return Attach(a);
  return Fail("unknown command '" + cmd + "' (try --help)");
}
