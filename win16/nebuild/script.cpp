// The resource script compiler: a line-oriented text that describes one NE
// image (its module, segments and resources) and is compiled into the image's
// bytes. The language is described in res/README.md.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "win16host/text.h"
#include "win16host/dlgtemplate.h"
#include "win16host/nebuild.h"

namespace win16::ne {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDsSetFont = 0x40;

// The predefined control classes, as the template stores them (one byte 0x80 + n).
constexpr const char* kControlClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

// A menu name: empty, "#n" for an ordinal, or a name.
DialogName NameOrOrdinal(const std::string& s) {
  DialogName n;
  // At most five digits are converted, which keeps stoul from overflowing. "#" alone, "#12x" and
  // longer digit strings stay plain names.
  if (s.size() > 1 && s.size() <= 6 && s[0] == '#' &&
      std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    n.isOrdinal = true;
    n.ordinal = uint16_t(std::stoul(s.substr(1)));
  } else {
    n.text = s;
  }
  return n;
}

// The system's reason for the last failed file operation, as it reads inside a sentence.
std::string Reason() { return text::SystemReason(errno ? errno : EIO); }

// A deterministic generator for the synthetic contents (code-like bytes, tables).
struct Random {
  uint32_t s;
  explicit Random(uint32_t seed) : s(seed * 2654435761u + 0x9E3779B9u) {
    // Shifts and exclusive ors never lead out of a state of 0, so it is replaced.
    if (!s) s = 1;
  }
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Bytes shaped like compiled 16-bit code: functions with the usual prologues and
// epilogues, stack-frame loads and stores, far calls awaiting their fixups,
// near calls, tests and short jumps, over small pools of operands, the way a
// compiler reuses frame slots and globals.
// The offsets of the far pointers awaiting fixups go to *farCalls.
std::vector<uint8_t> GenerateCode(size_t n, uint32_t seed, std::vector<uint16_t>* farCalls) {
  // Each draw moves the generator on, so adding, dropping or reordering a Below call changes the
  // bytes that follow for the same seed.
  Random r(seed);
  std::vector<uint8_t> b;
  static const uint8_t kFrame[] = {0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0xFE, 0xFC, 0xFA, 0xF8, 0xF6, 0xF2, 0xEE};
  uint16_t globals[48];
  // Even offsets from 0x10 to 0xC0E, drawn once, so that the same few recur through the code.
  for (auto& g : globals) g = uint16_t(0x0010 + 2 * r.Below(0x600));
  std::vector<uint16_t> functions;
  auto emit = [&](std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(uint8_t(v));
  };
  auto frame = [&]() { return kFrame[r.Below(sizeof kFrame)]; };
  auto global = [&]() { return globals[r.Below(48)]; };
  while (b.size() < n) {
    // Recorded before the body is made, so the list is never empty when a near call picks a
    // target; a function may call itself.
    functions.push_back(uint16_t(b.size()));
    const bool far = r.Below(3) == 0;
    if (far)
      emit({0x8C, 0xD8, 0x90, 0x45, 0x55, 0x8B, 0xEC, 0x1E, 0x8E, 0xD8});
    else
      emit({0x55, 0x8B, 0xEC});
    if (r.Below(2)) emit({0x83, 0xEC, int(2 * (1 + r.Below(12)))});
    if (r.Below(2)) emit({0x56}), emit({0x57});
    const uint32_t statements = 3 + r.Below(18);
    for (uint32_t i = 0; i < statements; i++) {
      switch (r.Below(14)) {
        case 0:  // push arguments and call an imported function (fixup pending)
          for (uint32_t a = r.Below(4); a > 0; a--) emit({0xFF, 0x76, frame()});
          // The far pointer begins one byte into the five-byte call, so its offset is taken before
          // the call is emitted. The offset counts from the start of this run of code, not of the
          // segment.
          farCalls->push_back(uint16_t(b.size() + 1));
          emit({0x9A, 0xFF, 0xFF, 0x00, 0x00});
          break;
        case 1: {  // call a near function of this segment
          uint16_t to = functions[r.Below(uint32_t(functions.size()))];
          // The distance counts from the end of the three-byte call and wraps to 16 bits: a call
          // at 100 to a function at 40 holds 40 - 103 = -63, or 0xFFC1.
          uint16_t rel = uint16_t(to - (b.size() + 3));
          emit({0xE8, rel & 0xFF, rel >> 8});
          if (r.Below(2)) emit({0x83, 0xC4, int(2 * (1 + r.Below(4)))});
          break;
        }
        case 2: emit({0x8B, 0x46, frame()}); break;
        case 3: emit({0x89, 0x46, frame()}); break;
        case 4: {
          uint16_t g = global();
          emit({0xA1, g & 0xFF, g >> 8});
          break;
        }
        case 5: {
          uint16_t g = global();
          emit({0xA3, g & 0xFF, g >> 8});
          break;
        }
        case 6: emit({0x0B, 0xC0, r.Below(2) ? 0x74 : 0x75, int(2 + r.Below(30))}); break;
        case 7:
          emit({0x83, 0x7E, frame(), int(r.Below(8))});
          emit({0x7C + int(r.Below(4)), int(2 + r.Below(40))});
          break;
        case 8: emit({0xC4, 0x5E, frame(), 0x26, 0x8B, 0x07}); break;
        case 9: emit({0xC4, 0x5E, frame(), 0x26, 0x89, 0x47, int(2 * r.Below(8))}); break;
        case 10: {
          uint16_t v = r.Below(4) ? uint16_t(r.Below(0x40)) : uint16_t(r.Next());
          emit({0xB8, v & 0xFF, v >> 8, 0x50});
          break;
        }
        case 11: emit({0x33, 0xC0, 0x50}); break;
        // A braced list is evaluated from left to right, so the two frame() draws come in a fixed
        // order. As arguments of an ordinary call they would not.
        case 12: emit({0x8B, 0x76, frame(), 0x46, 0x89, 0x76, frame()}); break;
        default: emit({0xEB, int(2 + r.Below(60))}); break;
      }
    }
    if (r.Below(2)) emit({0x5F}), emit({0x5E});
    if (far)
      emit({0x8D, 0x66, 0xFE, 0x1F, 0x5D, 0x4D, 0xCA, int(2 * r.Below(6)), 0x00});
    else
      emit({0x8B, 0xE5, 0x5D, 0xC3});
    if (r.Below(4) == 0) emit({0x90});
  }
  // The loop stops only after a whole function, so the last one is usually cut here. Far pointers
  // whose four bytes no longer fit are then dropped from the back, or a fixup would be written
  // past the code.
  b.resize(n);
  while (!farCalls->empty() && farCalls->back() + 4u > n) farCalls->pop_back();
  return b;
}

// Ascending 16-bit offsets, as in jump tables and string-offset tables.
std::vector<uint8_t> GenerateTable(size_t count, uint32_t seed) {
  Random r(seed);
  std::vector<uint8_t> b;
  // The count is of entries, so the result has twice as many bytes. The first value is below
  // 0x200, and each step adds an even number from 2 to 48.
  uint16_t v = uint16_t(r.Below(0x200));
  for (size_t i = 0; i < count; i++) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    v = uint16_t(v + 2 + 2 * r.Below(24));
  }
  return b;
}

// The quoted flag keeps the string "end" apart from the word end, and an empty string apart from
// nothing at all.
struct Token {
  std::string text;
  bool quoted = false;
};

// Compiles one script. Compile reads it line by line, Tokenize splits a line and Statement acts on
// it, either at once on layout_ or, inside a block, on a pending segment, message list or dialog
// that EndBlock moves into layout_. WriteImage makes the bytes at the end. The members are not
// reset, so each object serves for one Compile call; a nested image gets an object of its own.
// Methods that return false leave the reason in error_.
class Compiler {
 public:
  // `outer`: the scripts being compiled around this one, outermost first.
  Compiler(const Encoder& encode, int depth, std::vector<fs::path> outer = {})
      : encode_(encode), depth_(depth), outer_(std::move(outer)) {}

  bool Compile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    path_ = path;
    std::error_code ec;
    // The canonical form makes different spellings of one path equal, so a script that leads back
    // to itself is found. It is compared with the outer scripts before being added to them.
    const fs::path self = fs::weakly_canonical(path, ec);
    for (const fs::path& p : outer_)
      if (!ec && p == self) return *error = path + ": the script names itself as an image", false;
    outer_.push_back(self);
    // Files and images named in the script are looked up from the script's own folder, not the
    // current one.
    dir_ = fs::path(path).parent_path();
    std::ifstream in(path, std::ios::binary);
    if (!in) return *error = "cannot open the resource script " + path + ": " + Reason(), false;
    std::string line;
    while (std::getline(in, line)) {
      lineNo_++;
      // The file is opened in binary mode, so the CR of a CR LF line end has to be removed here.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<Token> t;
      // A blank or comment line gives no tokens and must not reach Statement, which reads t[0] at
      // once. The first error ends the compile, and the position is added only here.
      if (!Tokenize(line, &t) || (!t.empty() && !Statement(t))) return *error = Where() + error_, false;
    }
    if (in.bad()) return *error = "cannot read the resource script " + path + ": " + Reason(), false;
    // An open block has not been added to the layout yet, so accepting the script would lose its
    // contents without a word.
    if (block_ != Block::kNone) return *error = path_ + ": the script ends inside a block (missing 'end')", false;
    if (layout_.moduleName.empty()) return *error = path_ + ": no 'image' statement", false;
    if (!WriteImage(layout_, out, &error_)) return *error = path_ + ": " + error_, false;
    return true;
  }

 private:
  enum class Block { kNone, kSegment, kMessages, kDialog };

  std::string Where() const { return path_ + ":" + std::to_string(lineNo_) + ": "; }
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  // Splits a line into words and quoted strings. A '#' starts a comment only at the start of a
  // token, so a#b is one word, and a '#' within quotes is plain text.
  bool Tokenize(const std::string& line, std::vector<Token>* out) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        i++;
      } else if (c == '#' && (i + 1 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
        break;  // a comment ("#300" is an id)
      } else if (c == '"') {
        Token t;
        t.quoted = true;
        // The loop starts after the opening quote and stops on the closing one, which the step
        // after it skips. Running out of line first is an error, as a string cannot span lines.
        for (i++;; i++) {
          if (i >= line.size()) return Fail("unterminated string");
          c = line[i];
          if (c == '"') break;
          if (c != '\\') {
            t.text.push_back(c);
            continue;
          }
          if (++i >= line.size()) return Fail("unterminated string");
          switch (line[i]) {
            case 'n': t.text.push_back('\n'); break;
            case 't': t.text.push_back('\t'); break;
            case 'r': t.text.push_back('\r'); break;
            case '\\': t.text.push_back('\\'); break;
            case '"': t.text.push_back('"'); break;
            case 'x': {
              // Takes exactly two digits, so \x41B is "AB". i stands on the 'x'; it moves to the
              // last digit and the loop steps past that.
              if (i + 2 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i + 1])) ||
                  !std::isxdigit(static_cast<unsigned char>(line[i + 2])))
                return Fail("\\x needs two hex digits");
              t.text.push_back(char(std::stoi(line.substr(i + 1, 2), nullptr, 16)));
              i += 2;
              break;
            }
            default: return Fail(std::string("unknown escape \\") + line[i]);
          }
        }
        i++;
        out->push_back(std::move(t));
      } else {
        Token t;
        // A quote also ends a word, so a"b" makes two tokens even without a blank between them.
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '"')
          t.text.push_back(line[i++]);
        out->push_back(std::move(t));
      }
    }
    return true;
  }

  // Base 0 lets the prefix decide: 0x10 is 16 and 010 is 8. The whole word must be used up, so 12x
  // is refused, and both limits are allowed values.
  bool Number(const Token& t, long lo, long hi, long* v) {
    if (t.quoted) return Fail("a number was expected, not a string");
    const std::string& s = t.text;
    size_t used = 0;
    try {
      *v = std::stol(s, &used, 0);
    } catch (...) {
      // stol throws when there are no digits or the value does not fit a long. Setting used to 0
      // makes both cases fail the length test below.
      used = 0;
    }
    if (used != s.size() || s.empty()) return Fail("not a number: " + s);
    if (*v < lo || *v > hi) return Fail("value out of range: " + s);
    return true;
  }
  template <typename T>
  bool Num(const Token& t, long lo, long hi, T* v) {
    // The range is checked on the long before the cast, so lo and hi must lie within T or the
    // value would be cut. On failure the target is left as it was.
    long x;
    if (!Number(t, lo, hi, &x)) return false;
    *v = T(x);
    return true;
  }
  // The keyword counts too, so n is one more than the number of arguments. Callers put this check
  // before reading t[1] and beyond in the same && chain.
  bool Count(const std::vector<Token>& t, size_t n, const char* usage) {
    if (t.size() != n) return Fail(std::string("usage: ") + usage);
    return true;
  }
  bool Str(const Token& t, std::string* s) {
    if (!t.quoted) return Fail("a quoted string was expected: " + t.text);
    *s = t.text;
    return true;
  }
  bool ReadFile(const std::string& name, std::vector<uint8_t>* out) {
    // Joining paths this way keeps an absolute name as it is and takes a relative one from the
    // script's folder.
    fs::path p = dir_ / name;
    std::ifstream in(p, std::ios::binary);
    if (!in) return Fail("cannot open " + p.string() + ": " + Reason());
    // istream::read turns a read error (a folder, say) into badbit; iterating
    // over the stream buffer would throw instead.
    out->clear();
    // The last, partly filled chunk makes read fail but still leaves a count, so the loop tests
    // both; the next read then gets 0 bytes and ends it.
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) out->insert(out->end(), chunk, chunk + in.gcount());
    if (in.bad()) return Fail("cannot read " + p.string() + ": " + Reason());
    return true;
  }
  bool Id(const Token& t, bool isType, ResId* id) {
    std::string why;
    if (!ResId::Parse(t.text, isType, id, &why)) return Fail(why);
    return true;
  }
  // Always returns true, so that calls can be chained or returned as a statement's result.
  bool AddResource(const ResId& type, const ResId& name, std::vector<uint8_t> data, uint16_t flags) {
    Resource r;
    r.type = type;
    r.name = name;
    r.flags = flags;
    r.data = std::move(data);
    layout_.resources.push_back(std::move(r));
    return true;
  }

  // The order of the tests matters: a leading string can only continue a message, 'end' closes
  // whatever block is open, then an open block takes the line, and only outside blocks are the
  // statements below reached. t must not be empty.
  bool Statement(const std::vector<Token>& t) {
    const std::string& w = t[0].text;
    if (t[0].quoted) {
      // The strings are joined to the last message without a separator, so there must already be
      // one to continue.
      if (block_ != Block::kMessages || messages_.empty()) return Fail("unexpected string");
      for (const auto& s : t) {
        if (!s.quoted) return Fail("only strings continue a message");
        messages_.back() += s.text;
      }
      return true;
    }
    if (w == "end") {
      if (!Count(t, 1, "end")) return false;
      return EndBlock();
    }
    switch (block_) {
      case Block::kSegment: return SegmentItem(t);
      case Block::kMessages: return MessageItem(t);
      case Block::kDialog: return DialogItem(t);
      case Block::kNone: break;
    }
    if (w == "image") {
      if (!Count(t, 2, "image MODULE")) return false;
      // A module name that is not empty serves as the mark that 'image' has been seen, both here
      // and for the statements that need it first.
      if (!layout_.moduleName.empty()) return Fail("a second 'image' statement");
      layout_.moduleName = t[1].text;
      return true;
    }
    if (layout_.moduleName.empty()) return Fail("the script must start with 'image MODULE'");
    if (w == "description") return Count(t, 2, "description \"TEXT\"") && Str(t[1], &layout_.description);
    if (w == "length") return Count(t, 2, "length BYTES") && Num(t[1], 1, 0x7FFFFFFF, &layout_.fileLength);
    if (w == "align") return Count(t, 2, "align SHIFT") && Num(t[1], 1, 12, &layout_.alignShift);
    if (w == "heap") return Count(t, 2, "heap BYTES") && Num(t[1], 0, 0xFFFF, &layout_.heapSize);
    if (w == "stack") return Count(t, 2, "stack BYTES") && Num(t[1], 0, 0xFFFF, &layout_.stackSize);
    if (w == "import") {
      if (t.size() < 2) return Fail("usage: import MODULE...");
      // Fixups refer to modules by their place in this list, and are made while code items are
      // read. A module imported after a segment's code is therefore not used by that code.
      for (size_t i = 1; i < t.size(); i++) layout_.imports.push_back(t[i].text);
      return true;
    }
    if (w == "entry")
      return Count(t, 3, "entry SEGMENT OFFSET") && Num(t[1], 1, 254, &layout_.entrySegment) &&
             Num(t[2], 0, 0xFFFF, &layout_.entryOffset);
    if (w == "data") return Count(t, 2, "data SEGMENT") && Num(t[1], 1, 254, &layout_.autoDataSegment);
    if (w == "export") {
      Export e;
      if (!Count(t, 4, "export NAME SEGMENT OFFSET")) return false;
      e.name = t[1].text;
      // The comma expression runs only when both numbers were good, so a half-read export is never
      // added.
      return Num(t[2], 1, 254, &e.segment) && Num(t[3], 0, 0xFFFF, &e.offset) && (layout_.exports.push_back(e), true);
    }
    if (w == "segment") {
      if (t.size() < 2 || (t[1].text != "code" && t[1].text != "data"))
        return Fail("usage: segment code|data [moveable] [preload] [discardable]");
      // Starts afresh, or the data and relocations of an earlier segment could carry over.
      segment_ = Segment();
      segment_.flags = t[1].text == "data" ? kSegData : 0;
      for (size_t i = 2; i < t.size(); i++) {
        if (t[i].text == "moveable")
          segment_.flags |= kSegMoveable;
        else if (t[i].text == "preload")
          segment_.flags |= kSegPreload;
        else if (t[i].text == "discardable")
          segment_.flags |= kSegDiscardable;
        else
          return Fail("unknown segment attribute " + t[i].text);
      }
      block_ = Block::kSegment;
      return true;
    }
    if (w == "messages") {
      if (t.size() != 3 && !(t.size() == 5 && t[3].text == "length"))
        return Fail("usage: messages TYPE NAME [length BYTES]");
      if (!Id(t[1], true, &blockType_) || !Id(t[2], false, &blockName_)) return false;
      // Cleared because an earlier block may have set it; 0 lets the table take its natural size.
      messageLength_ = 0;
      if (t.size() == 5 && !Num(t[4], 1, 0xFFFF, &messageLength_)) return false;
      messages_.clear();
      block_ = Block::kMessages;
      return true;
    }
    if (w == "dialog") {
      if (!Count(t, 2, "dialog NAME") || !Id(t[1], false, &blockName_)) return false;
      dialog_ = DialogTemplate();
      block_ = Block::kDialog;
      return true;
    }
    if (w == "icon") {
      ResId name, id;
      if (!Count(t, 4, "icon NAME ICON-ID ART-FILE") || !Id(t[1], false, &name) || !Id(t[2], false, &id)) return false;
      // The icon group refers to its image by a 16-bit number, so a name will not do here, though
      // the group itself may have one.
      if (!id.isInt()) return Fail("an icon image needs an integer id");
      std::vector<uint8_t> bytes;
      if (!ReadFile(t[3].text, &bytes)) return false;
      std::vector<std::string> art;
      std::istringstream lines(std::string(bytes.begin(), bytes.end()));
      std::string line;
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines and those starting with '#' are not rows, so a row number in an error counts
        // the rows kept, not the lines of the art file.
        if (line.empty() || line[0] == '#') continue;
        art.push_back(line);
      }
      std::vector<uint8_t> image, group;
      if (!BuildIcon(art, id.id, &image, &group, &error_)) return Fail(t[3].text + ": " + error_);
      const uint16_t flags = kResMoveable | kResDiscardable;
      // One statement adds two resources: the image under its integer id, and the group, which
      // programs ask for by name and which points to that id.
      return AddResource(ResId::Int(kRtIcon), id, std::move(image), flags) &&
             AddResource(ResId::Int(kRtGroupIcon), name, std::move(group), flags);
    }
    if (w == "raw" || w == "compressed") {
      ResId type, name;
      if (t.size() != 5 || (t[3].text != "file" && t[3].text != "image"))
        return Fail("usage: " + w + " TYPE NAME file|image PATH");
      if (!Id(t[1], true, &type) || !Id(t[2], false, &name)) return false;
      std::vector<uint8_t> bytes;
      if (t[3].text == "file") {
        if (!ReadFile(t[4].text, &bytes)) return false;
      } else {
        // The outermost script has depth 0, so images can be nested four deep below it.
        if (depth_ >= 4) return Fail("images nested too deeply");
        // The inner compiler gets the list that already holds this script, so a circle through
        // several scripts, such as A to B to A, is caught as well as a script naming itself.
        Compiler inner(encode_, depth_ + 1, outer_);
        // The inner error already names its own script and line; Compile puts this script's
        // position in front, so the message shows the way down.
        if (!inner.Compile((dir_ / t[4].text).string(), &bytes, &error_)) return false;
      }
      if (w == "compressed") {
        // A missing encoder matters only here, so scripts without compressed resources build
        // without one.
        if (!encode_) return Fail("no encoder is available for compressed resources");
        std::vector<uint8_t> coded;
        if (!encode_(bytes, &coded, &error_)) return Fail("cannot compress " + t[4].text + ": " + error_);
        bytes = std::move(coded);
      }
      return AddResource(type, name, std::move(bytes), kResMoveable | kResPure);
    }
    return Fail("unknown statement '" + w + "'");
  }

  // Each item adds its bytes to the end of the open segment, so the order of the items sets the
  // offsets that 'entry' and 'export' must name.
  bool SegmentItem(const std::vector<Token>& t) {
    const std::string& w = t[0].text;
    auto& d = segment_.data;
    uint32_t n = 0, seed = 0;
    if (w == "code" || w == "table") {
      if (t.size() != 4 || t[2].text != "seed") return Fail("usage: " + w + " COUNT seed N");
      // The count is bytes for code but entries for a table: 'table 10 seed 1' adds 20 bytes.
      if (!Num(t[1], 1, 0xFFFF, &n) || !Num(t[3], 0, 0x7FFFFFFF, &seed)) return false;
      std::vector<uint16_t> farCalls;
      auto more = w == "code" ? GenerateCode(n, seed, &farCalls) : GenerateTable(n, seed);
      // Each far call becomes a fixup to an imported entry: the imports are
      // a few modules, the ordinals a small set, as in a program's calls.
      Random pick(seed ^ 0x5A5A);
      for (uint16_t at : farCalls) {
        // GenerateCode counts from its own start, so the segment's present size is added; this
        // must happen before the new bytes are. With 0x100 bytes there already, a pointer at 0x21
        // gets a fixup at 0x121. Without imports no fixups are made.
        if (layout_.imports.empty() || d.size() + at > 0xFFFF) break;
        Relocation rel;
        rel.offset = uint16_t(d.size() + at);
        // Modules are numbered from 1: with three imports Below gives 0 to 2, hence 1 to 3.
        rel.module = uint16_t(1 + pick.Below(uint32_t(layout_.imports.size())));
        rel.ordinal = uint16_t(1 + pick.Below(24) * 3 + pick.Below(3));
        segment_.relocations.push_back(rel);
      }
      d.insert(d.end(), more.begin(), more.end());
    } else if (w == "text") {
      if (t.size() < 2) return Fail("usage: text \"STRING\"...");
      for (size_t i = 1; i < t.size(); i++) {
        std::string s;
        if (!Str(t[i], &s)) return false;
        d.insert(d.end(), s.begin(), s.end());
        // Each string gets its own zero byte, so 'text "a" "b"' adds four bytes.
        d.push_back(0);
      }
    } else if (w == "zeros") {
      if (!Count(t, 2, "zeros COUNT") || !Num(t[1], 1, 0xFFFF, &n)) return false;
      d.resize(d.size() + n, 0);
    } else if (w == "bytes") {
      for (size_t i = 1; i < t.size(); i++) {
        uint8_t v;
        if (!Num(t[i], 0, 255, &v)) return false;
        d.push_back(v);
      }
    } else if (w == "file") {
      std::vector<uint8_t> more;
      if (!Count(t, 2, "file PATH") || !ReadFile(t[1].text, &more)) return false;
      d.insert(d.end(), more.begin(), more.end());
    } else {
      return Fail("unknown segment item '" + w + "'");
    }
    // Exactly 64 KB is allowed. The test comes after the bytes are added, which does no harm
    // because a failure ends the whole compile.
    if (d.size() > 0x10000) return Fail("the segment exceeds 64 KB");
    return true;
  }

  bool MessageItem(const std::vector<Token>& t) {
    size_t k;
    if (!Num(t[0], 1, 0x7FFF, &k)) return false;
    // A message is found by its place in the table, so numbers must run from 1 without gaps or
    // repeats: after two messages only 3 is accepted.
    if (k != messages_.size() + 1) return Fail("message " + std::to_string(messages_.size() + 1) + " expected");
    std::string text;
    for (size_t i = 1; i < t.size(); i++) {
      if (!t[i].quoted) return Fail("a message is one or more quoted strings");
      text += t[i].text;
    }
    // A number by itself is refused; an empty message has to be written as "".
    if (t.size() < 2) return Fail("usage: N \"TEXT\"");
    messages_.push_back(std::move(text));
    return true;
  }

  // Items fill the pending dialog and may come in any order; repeating one replaces its value,
  // except 'control', which adds to the list in script order. Checks that need the whole dialog
  // wait for EndBlock.
  bool DialogItem(const std::vector<Token>& t) {
    const std::string& w = t[0].text;
    auto& d = dialog_;
    if (w == "style") return Count(t, 2, "style VALUE") && Num(t[1], 0, 0xFFFFFFFFL, &d.style);
    if (w == "position")
      return Count(t, 3, "position X Y") && Num(t[1], -32768, 32767, &d.x) && Num(t[2], -32768, 32767, &d.y);
    if (w == "size")
      return Count(t, 3, "size CX CY") && Num(t[1], -32768, 32767, &d.cx) && Num(t[2], -32768, 32767, &d.cy);
    if (w == "caption") return Count(t, 2, "caption \"TEXT\"") && Str(t[1], &d.caption);
    if (w == "menu") return Count(t, 2, "menu NAME") && (d.menu = NameOrOrdinal(t[1].text), true);
    if (w == "class") return Count(t, 2, "class NAME") && (d.className.text = t[1].text, true);
    if (w == "font")
      return Count(t, 3, "font POINTS \"FACE\"") && Num(t[1], 1, 0xFFFF, &d.pointSize) && Str(t[2], &d.faceName);
    if (w == "control") {
      DialogItemTemplate c;
      if (!Count(t, 9, "control CLASS ID STYLE X Y CX CY \"TEXT\"")) return false;
      if (d.items.size() == 255) return Fail("a dialog holds at most 255 controls");
      // A predefined class in any case; any other name is a registered class,
      // which must not look like a predefined class byte.
      const std::string upper = text::Upper(t[1].text);
      if (std::find(std::begin(kControlClasses), std::end(kControlClasses), upper) != std::end(kControlClasses))
        c.className = upper;
      else if (t[1].text.empty() || static_cast<unsigned char>(t[1].text[0]) >= 0x80)
        return Fail("bad control class \"" + t[1].text + "\"");
      else
        c.className = t[1].text;
      // Read as a long first because ids are written both signed and unsigned: -1 and 65535 give
      // the same 16-bit id.
      long id;
      if (!Number(t[2], -32768, 65535, &id)) return false;
      c.id = uint16_t(id);
      if (!Num(t[3], 0, 0xFFFFFFFFL, &c.style) || !Num(t[4], -32768, 32767, &c.x) || !Num(t[5], -32768, 32767, &c.y) ||
          !Num(t[6], -32768, 32767, &c.cx) || !Num(t[7], -32768, 32767, &c.cy) || !Str(t[8], &c.text.text))
        return false;
      // Added only after each field was read, so no half-filled control gets into the list.
      d.items.push_back(std::move(c));
      return true;
    }
    return Fail("unknown dialog item '" + w + "'");
  }

  // The template ends each string at a NUL, and reads a name or a control's
  // text that starts with 0xFF as an ordinal: such strings would not read back.
  bool FitsTemplate(const DialogTemplate& d) {
    // Returns true for a bad string. Fail records the reason and returns false, hence the '!' in
    // front of it. The name flag adds the 0xFF test, which the caption and font do not need.
    auto unfit = [&](const std::string& s, bool name, const char* what) {
      if (s.find('\0') != std::string::npos) return !Fail(std::string("a NUL inside the dialog's ") + what);
      if (name && !s.empty() && static_cast<unsigned char>(s[0]) == 0xFF)
        return !Fail(std::string("the dialog's ") + what + " starts with 0xFF");
      return false;
    };
    // A menu given as an ordinal has no text to check.
    if ((!d.menu.isOrdinal && unfit(d.menu.text, true, "menu")) || unfit(d.className.text, true, "class") ||
        unfit(d.caption, false, "caption") || unfit(d.faceName, false, "font"))
      return false;
    for (const auto& c : d.items)
      if (unfit(c.className, true, "control class") || (!c.text.isOrdinal && unfit(c.text.text, true, "control text")))
        return false;
    return true;
  }

  // Finishes the open block and adds it to the layout. A segment is moved as it is, while messages
  // and dialogs are first built into bytes and stored under the names kept from the opening
  // statement.
  bool EndBlock() {
    std::vector<uint8_t> bytes;
    switch (block_) {
      case Block::kNone: return Fail("'end' outside a block");
      case Block::kSegment:
        // Matches the highest segment number that 'entry', 'data' and 'export' accept.
        if (layout_.segments.size() >= 254) return Fail("too many segments");
        layout_.segments.push_back(std::move(segment_));
        break;
      case Block::kMessages:
        // An empty message block fails here, as the table needs at least one entry.
        if (!BuildMessageTable(messages_, messageLength_, &bytes, &error_)) return false;
        AddResource(blockType_, blockName_, std::move(bytes), kResMoveable | kResPure);
        break;
      case Block::kDialog:
        // The font is written when the style asks for one.
        dialog_.hasFont = dialog_.style & kDsSetFont;
        // Checked at the end of the block because 'style' and 'font' may come in either order. A
        // font given without the style bit is accepted but not marked for writing.
        if (dialog_.hasFont && dialog_.faceName.empty()) return Fail("a dialog with DS_SETFONT needs a font");
        if (!FitsTemplate(dialog_)) return false;
        bytes = BuildDialogTemplate(dialog_);
        AddResource(ResId::Int(kRtDialog), blockName_, std::move(bytes), kResMoveable | kResPure | kResDiscardable);
        break;
    }
    // Reached only on success; after a failure the compile ends, so the open block does not
    // matter.
    block_ = Block::kNone;
    return true;
  }

  // A reference, so the encoder must outlive the compiler; nested compilers share the same one.
  const Encoder& encode_;
  int depth_;
  std::vector<fs::path> outer_;
  std::string path_;
  fs::path dir_;
  int lineNo_ = 0;
  std::string error_;
  ImageLayout layout_;
  Block block_ = Block::kNone;
  Segment segment_;
  // Kept from the line that opens a block until its 'end', when the resource is added.
  ResId blockType_, blockName_;
  size_t messageLength_ = 0;
  std::vector<std::string> messages_;
  DialogTemplate dialog_;
};

}  // namespace

bool CompileScript(const std::string& scriptPath, const Encoder& encode, std::vector<uint8_t>* out,
                   std::string* error) {
  // The outermost script starts at depth 0 with no scripts around it; the encoder is used only
  // during this call.
  Compiler c(encode, 0);
  return c.Compile(scriptPath, out, error);
}

}  // namespace win16::ne
