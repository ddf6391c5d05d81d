// hcpresent: draws the presentation library's panel, text blocks and zoom
// animation on a picture filled with the installer's grey background and
// writes PNG files, so that people can look at them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/output.h"
#include "present.h"
#include "win16host/machine.h"
#include "win16host/screen.h"

namespace {

// Turns one command line into a picture, a folder of pictures or a table of font metrics. The
// options are parsed and checked in full before the screen, clock and fonts are set up, and every
// drawing goes to a memory canvas that is then encoded as PNG. Zoom differs because its frames are
// taken from inside the library's animation: the idle callback has no parameters, so canvas,
// folder and last picture reach it through file-level variables that must be set before the
// callback is installed. Helpers print their own errors, and callers only turn a failure into the
// exit status.
const char kUsage[] =
    "usage: hcpresent COMMAND [options] ...\n"
    "  hcpresent panel TEXT -o FILE\n"
    "      the bevelled message panel on the whole picture\n"
    "  hcpresent text [--mode lines|wrap|table] [--style N] [--size N] [--align N]\n"
    "                 [--box L,T,R,B] TEXT -o FILE\n"
    "      a text block (default: lines, style 0, size 8, align 0, the whole picture)\n"
    "  hcpresent zoom [--box L,T,R,B] -o DIR\n"
    "      the zoom animation from the centre, one PNG per step that changes the\n"
    "      picture (DIR/step-NNN.png), each after the step's erase\n"
    "  hcpresent metrics\n"
    "      prints the font set's measured metrics\n"
    "options of every command:\n"
    "  --canvas W,H          picture size (default 640,480)\n"
    "  --fonts fixed|real    the built-in test font or the machine's fonts (default real)\n"
    "  --help, --version\n"
    "TEXT is used as given: CR, LF and TAB in it are passed through; after --\n"
    "every word is TEXT, even one that starts with -. FILE - is standard output.\n"
    "A picture replaces FILE only once it is whole.\n"
    "Exit status: 0 done, 1 a picture or folder that cannot be written, 2 a misused\n"
    "command line.\n";

using hctool::Fail;
using hctool::Misuse;
using hctool::ParseInt;

// Splits at commas and range-checks each piece as it goes, stopping at the first bad one. The
// count is compared only at the end, so "640,480,1" with count 2 parses three numbers and then
// fails. After a failure the list may hold some values, so callers use it only on success; they
// may then index up to count without checking.
bool ParseList(const std::string& s, size_t count, long lo, long hi, std::vector<long>* out) {
  out->clear();
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    long v;
    if (!ParseInt(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start), lo, hi, &v))
      return false;
    out->push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out->size() == count;
}

struct Options {
  std::string command;
  std::vector<std::string> texts;
  std::string output;
  int width = 640, height = 480;
  bool fixed = false;
  BYTE mode = 0, style = 0, size = 8, align = 0;
  bool haveBox = false;
  RECT box{};
};

// 0 to go on, -1 when --help or --version has been answered, else the exit status.
int ParseArgs(int argc, char** argv, Options* o) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as this option's value and moves i past it, so the loop doesn't read
    // it again as a word. The value may start with a dash, which is what lets "-o -" and "--box
    // -5,0,20,20" work.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    std::vector<long> list;
    long n;
    // A lone dash and an empty argument count as words, not options. The first word becomes the
    // command, even after "--", and later ones are collected as TEXT.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      if (o->command.empty())
        o->command = arg;
      else
        o->texts.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    } else if (arg == "--version") {
      std::printf("hcpresent %s\n", HCPRESENT_VERSION);
      return -1;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&o->output) || o->output.empty()) return Misuse(arg + " needs a file or folder");
    } else if (arg == "--canvas") {
      if (!value(&v) || !ParseList(v, 2, 1, 4096, &list)) return Misuse("--canvas needs W,H from 1 to 4096");
      o->width = int(list[0]);
      o->height = int(list[1]);
    } else if (arg == "--fonts") {
      if (!value(&v) || (v != "fixed" && v != "real")) return Misuse("--fonts needs fixed or real");
      o->fixed = v == "fixed";
    } else if (arg == "--mode") {
      if (!value(&v) || (v != "lines" && v != "wrap" && v != "table"))
        return Misuse("--mode needs lines, wrap or table");
      o->mode = v == "lines" ? 0 : v == "wrap" ? 1 : 2;
    } else if (arg == "--style" || arg == "--size" || arg == "--align") {
      // The range check makes the cast to BYTE below lossless.
      if (!value(&v) || !ParseInt(v, 0, 255, &n)) return Misuse(arg + " needs a number from 0 to 255");
      (arg == "--style" ? o->style : arg == "--size" ? o->size : o->align) = BYTE(n);
    } else if (arg == "--box") {
      if (!value(&v) || !ParseList(v, 4, -32768, 32767, &list)) return Misuse("--box needs L,T,R,B");
      // ParseList has already held the four values to the 16-bit range, so these casts keep them
      // unchanged.
      o->box = RECT{int16_t(list[0]), int16_t(list[1]), int16_t(list[2]), int16_t(list[3])};
      o->haveBox = true;
    } else {
      return Misuse("unknown option " + arg);
    }
  }
  // These checks wait until all arguments are read, so options may stand before or after the
  // command.
  if (o->command.empty()) return Misuse("no command given");
  if (o->command != "panel" && o->command != "text" && o->command != "zoom" && o->command != "metrics")
    return Misuse("unknown command " + o->command);
  if (o->command == "panel" || o->command == "text") {
    // Unquoted text of two words arrives as two TEXT arguments and is refused rather than joined.
    if (o->texts.size() != 1) return Misuse(o->command + " needs exactly one TEXT");
  } else if (!o->texts.empty()) {
    return Misuse(o->command + " takes no TEXT");
  }
  if (o->command == "metrics" && !o->output.empty())
    return Misuse("metrics takes no -o (it prints to standard output)");
  if (o->command != "metrics" && o->output.empty()) return Misuse(o->command + " needs -o");
  if (o->command == "zoom" && hctool::IsStdStream(o->output))
    return Misuse("zoom writes a folder of pictures; standard output cannot be one");
  return 0;
}

// The caller owns the canvas and must release it with DeleteDC. Its grey is the same as that of
// hbrBackground in main; change both together.
HDC NewCanvas(const Options& o) {
  HDC hdc = win16::CreateMemoryDC(o.width, o.height, RGB(127, 127, 127));
  return hdc;
}

// The picture as a PNG file, "-" being standard output.
bool Save(HDC hdc, const std::string& file) {
  std::vector<uint8_t> png;
  std::string error;
  // The encoder's message is printed with the file name put in front, while the message from
  // WriteOutput is printed as it comes.
  if (!win16::EncodeDCPng(hdc, &png, &error)) {
    Fail(file + ": " + error);
    return false;
  }
  if (!hctool::WriteOutput(file, png, &error)) {
    Fail(error);
    return false;
  }
  return true;
}

// Zoom frames: the picture at each step start (after the step before it has
// erased) and after the last step, whenever it changed.
HDC zoomDc = 0;
std::filesystem::path zoomDir;
std::vector<uint8_t> lastFrame;
int frameCount = 0;
// Set by the first frame that cannot be saved. The callback returns 0 regardless, so the animation
// runs on without writing more files, and main reads this flag afterwards.
bool frameFailed = false;

// Compares the whole canvas with the last picture taken and saves only a different one. The number
// advances only for such frames, so the files run step-000.png, step-001.png without gaps, however
// many steps changed nothing.
void SaveFrameIfChanged() {
  std::vector<uint8_t> now = win16::DCPixels(zoomDc);
  if (now == lastFrame || frameFailed) return;
  lastFrame = std::move(now);
  char name[32];
  std::snprintf(name, sizeof name, "step-%03d.png", frameCount++);
  if (!Save(zoomDc, (zoomDir / name).string())) frameFailed = true;
}

int16_t ZoomIdle() {
  SaveFrameIfChanged();
  return 0;
}

// Reads the global FontSet, so CreateFontSet must have run. The order of kFaces has to follow the
// face index used by FONT_INDEX, since the names are matched by position alone.
int Metrics() {
  static const char* kFaces[FONT_FACES] = {"swiss var semibold", "swiss default bold", "swiss var bold italic",
                                           "roman var semibold", "roman default bold", "roman var bold italic"};
  std::printf("system font height %d\n", GetSystemFontHeight());
  std::printf("face size cyCell cxAveChar cyLeading  realised\n");
  for (int face = 0; face < FONT_FACES; ++face)
    for (int size = 0; size < FONT_SIZES; ++size) {
      int i = FONT_INDEX(face, size);
      std::printf("%4d %4d %6d %9d %9d  %s (%s)\n", face, size, FontSet.cyCell[i], FontSet.cxAveChar[i],
                  FontSet.cyLeading[i], win16::DescribeFont(FontSet.hFont[i]).c_str(), kFaces[face]);
    }
  return hctool::FlushStdout();
}

}  // namespace

int main(int argc, char** argv) {
  hctool::SetToolName("hcpresent");
  Options o;
  // A negative result means help or version text was printed; flushing then decides the exit
  // status. A positive result is itself the status.
  if (int r = ParseArgs(argc, argv, &o)) return r > 0 ? r : hctool::FlushStdout();
  win16::SetFontMode(o.fixed ? win16::FontMode::Fixed : win16::FontMode::Real);
  win16::AttachScreen();
  // The clock steps one hundredth per reading: the animations run at once, paced
  // as on a display on which each step takes that long.
  win16::SetClockStep(1);
  CreateFontSet(0);
  hbrBackground = CreateSolidBrush(RGB(127, 127, 127));
  int status = 0;
  // Metrics needs no canvas; the zero handle makes the cleanup at the end skip DeleteDC.
  HDC hdc = o.command == "metrics" ? 0 : NewCanvas(o);
  RECT whole{0, 0, int16_t(o.width), int16_t(o.height)};

  if (o.command == "metrics") {
    status = Metrics();
  } else if (o.command == "panel") {
    std::string text = o.texts[0];
    RECT inner{};
    DrawMessagePanel(text.data(), hdc, &whole, &inner, 1);
    if (!Save(hdc, o.output)) status = 1;
  } else if (o.command == "text") {
    std::string text = o.texts[0];
    RECT box = o.haveBox ? o.box : whole, result{};
    int16_t anchor = 0;
    DrawWrappedText(hdc, 1, o.mode, o.style, o.size, o.align, text.data(), &box, &result, &anchor);
    if (!Save(hdc, o.output)) status = 1;
  } else {
    std::error_code ec;
    std::filesystem::create_directories(o.output, ec);
    // create_directories may report no error when the path already exists as something else, so
    // the result is checked separately.
    if (!ec && !std::filesystem::is_directory(o.output, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      status = Fail(hctool::IoError("create the folder", o.output, ec.value()));
    } else {
      // The default box is the middle half of the canvas in each direction: for 640 by 480 it runs
      // from 160,120 to 480,360.
      RECT box = o.haveBox ? o.box
                           : RECT{int16_t(o.width / 4), int16_t(o.height / 4), int16_t(o.width * 3 / 4),
                                  int16_t(o.height * 3 / 4)};
      zoomDc = hdc;
      zoomDir = o.output;
      // The blank canvas is the starting point for comparison, so an idle call before anything is
      // drawn saves no frame.
      lastFrame = win16::DCPixels(hdc);
      lpfnIdleProc = ZoomIdle;
      ZoomRectFromCenter(hdc, GetStockObject(WHITE_BRUSH), &box);
      lpfnIdleProc = nullptr;
      // No further step begins after the last one, so its result has to be captured here.
      SaveFrameIfChanged();
      if (frameFailed) {
        status = 1;
      } else {
        std::printf("%d steps\n", frameCount);
        status = hctool::FlushStdout();
      }
    }
  }
  if (hdc) DeleteDC(hdc);
  DeleteObject(hbrBackground);
  DeleteFontSet();
  return status;
}
