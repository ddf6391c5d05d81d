// hcimage: builds, lists, extracts from and attaches documents to NE images.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/input.h"
#include "common/output.h"
#include "hcimage.h"
#include "win16host/ne.h"
#include "win16host/nebuild.h"

namespace {

using hctool::Fail;
using hctool::Misuse;

// Parse and the command functions enforce what this text promises, so a new option or command has
// to be added both here and there.
const char kUsage[] =
    "usage: hcimage COMMAND ...\n"
    "  build [--script FILE] -o OUT       compile a resource script (default: the installer's) into an image\n"
    "  viewer -o OUT                      build the stand-in viewer program\n"
    "  list IMAGE                         print the module and every resource: type, name, offset, size\n"
    "  extract IMAGE TYPE NAME [--decode] [-o OUT]\n"
    "                                     write one resource's bytes (to standard output without -o\n"
    "                                     or with -o -); --decode expands a compressed resource\n"
    "  attach IMAGE DOCUMENT -o OUT       append a document to an installer image of the fixed length\n"
    "  --help, --version\n"
    "TYPE is a number or DIALOG, ICON, GROUP_ICON, ...; NAME a number or a name.\n"
    "OUT is replaced only once it is whole; it may not be one of the inputs.\n"
    "Exit status: 0 done, 1 a file that cannot be read or written or holds bad data,\n"
    "2 a misused command line.\n";

// Names and messages may come from a damaged file: control bytes (C0 and C1)
// are shown as \xNN rather than sent to the terminal.
std::string Shown(const std::string& s) {
  std::string out;
  // Five bytes hold the backslash, the x, two hex digits and the terminating zero: byte 0x1B comes
  // out as the four characters \x1B.
  char hex[5];
  // The unsigned type matters: as a signed char, byte 0xE9 would be negative, pass the test for
  // less than 0x20 and be escaped, breaking up accented letters.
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

// For messages that may quote bytes of an image; those made only of the tool's own words and paths
// go straight to Fail.
int FailShown(const std::string& why) { return Fail(Shown(why)); }

// Far more than any image or document of the platform; a device such as
// /dev/zero would otherwise be read for ever.
constexpr size_t kMaxInput = 64u << 20;

// On failure *error holds the whole message, path included, so callers pass it on as it is. The
// size limit is tested before the general case because it has its own wording; `opened` only
// chooses between "read" and "open" in the other message.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  bool opened;
  const int err = hctool::ReadFile(path, kMaxInput, out, &opened);
  if (err == EFBIG) return *error = hctool::DisplayName(path, false) + " is larger than 64 MB", false;
  if (err) return *error = hctool::IoError(opened ? "read" : "open", path, err), false;
  return true;
}

// Splits argv into positional words and the options -o, --script, --decode.
struct Args {
  std::string command;
  std::vector<std::string> words;
  std::string out, script;
  bool haveOut = false, haveScript = false;
  bool decode = false;
  bool help = false;
};

// Needs argc of at least 2, which main checks first. Returns 0 to go on, otherwise the exit status
// that main returns at once.
int Parse(int argc, char** argv, Args* a) {
  a->command = argv[1];
  bool optionsEnded = false;
  for (int i = 2; i < argc; i++) {
    std::string s = argv[i];
    // A lone "-" and an empty argument count as words, and after "--" so does anything else, so a
    // file named -x can be given as "-- -x".
    if (optionsEnded || s == "-" || s.empty() || s[0] != '-') {
      a->words.push_back(s);
    } else if (s == "--") {
      optionsEnded = true;
    } else if (s == "-o" || s == "--script") {
      // The next argument is taken whatever it looks like, which is how "-o -" names standard
      // output. An empty one is refused, so haveOut means that `out` is not empty. When an option
      // is repeated, the last value holds.
      if (i + 1 >= argc || !argv[i + 1][0]) return Misuse(s + " needs a file name");
      (s == "-o" ? a->out : a->script) = argv[++i];
      (s == "-o" ? a->haveOut : a->haveScript) = true;
    } else if (s == "--help" || s == "-h") {
      a->help = true;
    } else if (s == "--decode") {
      a->decode = true;
    } else {
      return Misuse("unknown option " + s);
    }
  }
  // Each option belongs to the commands that use it.
  if (a->haveScript && a->command != "build") return Misuse(a->command + " takes no --script");
  if (a->decode && a->command != "extract") return Misuse(a->command + " takes no --decode");
  // Without this, the file named after -o would silently never be written, since List prints to
  // "-" regardless.
  if (a->haveOut && a->command == "list") return Misuse("list takes no -o (it prints to standard output)");
  return 0;
}

// Output into one of the inputs would destroy it before it is read whole.
int RefuseInputAsOutput(const std::string& out, const std::vector<std::string>& inputs) {
  for (const std::string& in : inputs)
    if (hctool::SameFile(in, out)) return Misuse("the output " + hctool::DisplayName(out) + " is the input " + in);
  return 0;
}

// The last step of each command: everything is built in memory first, so bad input is reported
// before the output is touched.
int Write(const std::string& out, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!hctool::WriteOutput(out, bytes, &error)) return Fail(error);
  return 0;
}

// Serves both "build" and "viewer", which differ only in the script. It comes as a parameter
// because a.script is filled only by --script, which Parse refuses for "viewer".
int Build(const Args& a, const std::string& script) {
  if (!a.words.empty())
    return Misuse(a.command + " takes no file arguments" + (a.command == "build" ? " (use --script FILE)" : ""));
  if (!a.haveOut) return Misuse(a.command + " needs -o OUT");
  if (int r = RefuseInputAsOutput(a.out, {script})) return r;
  std::vector<uint8_t> image;
  std::string error;
  // Encode is handed over as the compressor, so resources packed here carry the 4-byte size header
  // that Decode expects.
  if (!win16::ne::CompileScript(script, hcimage::Encode, &image, &error)) return Fail(error);
  return Write(a.out, image);
}

int List(const Args& a) {
  if (a.words.size() != 1) return Misuse("usage: hcimage list IMAGE");
  std::vector<uint8_t> file;
  std::string error;
  win16::ne::ImageInfo info;
  if (!ReadAll(a.words[0], &file, &error)) return Fail(error);
  if (!win16::ne::ReadImage(file, &info, &error)) return FailShown(a.words[0] + ": " + error);
  std::string text;
  char line[256];
  // resourceShift is an exponent: a shift of 4 prints as an alignment of 16 bytes.
  std::snprintf(line, sizeof line, "module %s, %zu bytes, resource alignment %u\n", Shown(info.moduleName).c_str(),
                file.size(), 1u << info.resourceShift);
  text += line;
  std::snprintf(line, sizeof line, "%-12s %-14s %10s %8s\n", "type", "name", "offset", "size");
  text += line;
  for (const auto& e : info.resources) {
    std::snprintf(line, sizeof line, "%-12s %-14s %10u %8u\n", Shown(e.type.ToString(true)).c_str(),
                  Shown(e.name.ToString()).c_str(), e.offset, e.length);
    text += line;
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  return Write("-", bytes);
}

int Extract(const Args& a) {
  if (a.words.size() != 3) return Misuse("usage: hcimage extract IMAGE TYPE NAME [--decode] [-o OUT]");
  std::vector<uint8_t> file;
  std::string error;
  win16::ne::ImageInfo info;
  win16::ne::ResId type, name;
  // Both identifiers are parsed before any file is read, so a mistyped one is a misused command
  // line (status 2) and not bad data (status 1).
  if (!win16::ne::ResId::Parse(a.words[1], true, &type, &error)) return Misuse(error);
  if (!win16::ne::ResId::Parse(a.words[2], false, &name, &error)) return Misuse(error);
  const std::string out = a.haveOut ? a.out : "-";
  if (int r = RefuseInputAsOutput(out, {a.words[0]})) return r;
  if (!ReadAll(a.words[0], &file, &error)) return Fail(error);
  if (!win16::ne::ReadImage(file, &info, &error)) return FailShown(a.words[0] + ": " + error);
  const win16::ne::ResourceEntry* e = win16::ne::FindEntry(info, type, name);
  if (!e) return FailShown(a.words[0] + " has no resource " + type.ToString(true) + " " + name.ToString());
  // The copy needs offset + length to be no more than file.size(); it relies on the entries
  // ReadImage has accepted.
  std::vector<uint8_t> bytes(file.begin() + e->offset, file.begin() + e->offset + e->length);
  if (a.decode) {
    // Decode reads from a span over `bytes` while it fills its output, so it needs a second
    // vector; writing into `bytes` would overwrite its own input.
    std::vector<uint8_t> decoded;
    if (!hcimage::Decode(bytes, &decoded, &error)) return Fail(error);
    bytes = std::move(decoded);
  }
  return Write(out, bytes);
}

int Attach(const Args& a) {
  if (a.words.size() != 2 || !a.haveOut) return Misuse("usage: hcimage attach IMAGE DOCUMENT -o OUT");
  // Both words are inputs here, so the whole list is compared with the output.
  if (int r = RefuseInputAsOutput(a.out, a.words)) return r;
  std::vector<uint8_t> image, doc;
  std::string error;
  if (!ReadAll(a.words[0], &image, &error) || !ReadAll(a.words[1], &doc, &error)) return Fail(error);
  // The length must match exactly because the document has to start at kImageLength. An image that
  // already has a document attached is longer, and is refused here too.
  if (image.size() != hcimage::kImageLength)
    return Fail(a.words[0] + " is " + std::to_string(image.size()) + " bytes long; an installer image is " +
                std::to_string(hcimage::kImageLength));
  win16::ne::ImageInfo info;
  // Only the verdict is wanted: `info` is not used afterwards, but a file of the right length that
  // is no NE image stops here.
  if (!win16::ne::ReadImage(image, &info, &error)) return FailShown(a.words[0] + ": " + error);
  image.insert(image.end(), doc.begin(), doc.end());
  return Write(a.out, image);
}

}  // namespace

int main(int argc, char** argv) {
  hctool::SetToolName("hcimage");
  if (argc < 2) return Misuse("no command given");
  const std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return hctool::FlushStdout();
  }
  if (cmd == "--version") {
    std::printf("hcimage %s\n", HCIMAGE_VERSION);
    return hctool::FlushStdout();
  }
  // Tested before Parse, so that a wrong command is reported rather than its options. It also lets
  // the last line of main call Attach without a test.
  if (cmd != "build" && cmd != "viewer" && cmd != "list" && cmd != "extract" && cmd != "attach")
    return Misuse((cmd[0] == '-' ? "unknown option " : "unknown command ") + Shown(cmd));
  Args a;
  if (int r = Parse(argc, argv, &a)) return r;
  // Comes after Parse but before the commands count their words, so "list --help" works without an
  // IMAGE, while an unknown option beside it is still an error.
  if (a.help) {
    std::fputs(kUsage, stdout);
    return hctool::FlushStdout();
  }
  if (cmd == "build") return Build(a, a.haveScript ? a.script : HCIMAGE_RES_DIR "/install.hcr");
  if (cmd == "viewer") return Build(a, HCIMAGE_RES_DIR "/viewer.hcr");
  if (cmd == "list") return List(a);
  if (cmd == "extract") return Extract(a);
  return Attach(a);
}
