// The installer image as the build makes it, and hcimage as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "win16host/dlgtemplate.h"
#include "win16host/ne.h"

using namespace win16::ne;

namespace {

// The macro is joined to the text by literal concatenation, so the build has to define it as a
// quoted string.
const std::string kImage = HC_BINARY_DIR "/res/INSTALL.EXE";
const std::string kViewer = HC_BINARY_DIR "/res/DAZARUZI.EXE";
const std::string kTool = HC_BINARY_DIR "/tools/hcimage/hcimage";

// A file that cannot be opened gives an empty vector, the same as an empty file. Tests that need
// content check the size or compare with known bytes.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs a command; returns its exit status and its output (stdout and stderr).
int RunTool(const std::string& cmd, std::string* out = nullptr) {
  // The braces make 2>&1 cover a whole command list, such as a ulimit followed by the tool. A
  // redirection inside the command still takes effect first, so with ">/dev/full" the error text
  // reaches the pipe.
  FILE* p = popen(("{ " + cmd + "; } 2>&1").c_str(), "r");
  // -1 lies outside the 0 to 255 of an exit status, so it fails any comparison with an expected
  // status.
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // The pipe is drained to its end first; closing it early could stop a command that is still
  // writing.
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder of this test's own (ctest runs the tests in parallel),
// removed when the process ends.
std::string TestDir() {
  struct Folders {
    std::vector<std::filesystem::path> made;
    ~Folders() {
      std::error_code ec;
      for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
    }
  };
  // Static, so its destructor runs at normal process exit, after the tests. A test that calls
  // TestDir twice gets the same folder and lists it twice; the second removal finds nothing and
  // does no harm.
  static Folders folders;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The test name separates tests within a process and the process id separates parallel
  // processes. current_test_info is null outside a running test, so TestDir may only be called
  // from within one.
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    (std::string("image_") + info->name() + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  folders.made.push_back(dir);
  // The trailing slash lets callers append a file name directly.
  return dir.string() + "/";
}

class BuiltImage : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on a parsed
  // image.
  void SetUp() override {
    file = ReadAll(kImage);
    std::string error;
    ASSERT_TRUE(ReadImage(file, &info, &error)) << error;
  }
  // Returns a copy of the resource's bytes, or an empty vector if there is no such entry. The
  // entry's offset counts from the start of the file, so info is only usable together with the
  // bytes it was read from.
  std::vector<uint8_t> Resource(ResId type, ResId name) {
    const ResourceEntry* e = FindEntry(info, type, name);
    if (!e) return {};
    return std::vector<uint8_t>(file.begin() + e->offset, file.begin() + e->offset + e->length);
  }
  std::vector<uint8_t> file;
  ImageInfo info;
};

// The message texts, as the installer must show them.
const char* const kMessages[] = {
    "",
    "",
    "",
    "",
    "",
    "Unable to install the Halcyra Viewer.\n\nAnother version of it may be active.\n\nExit those and try again.",
    "Out of Disk Space",
    "An attempt to install the Viewer Program failed.\n\nThe Install Program is:\n\n%s\n\nPlease try to run it "
    "manually.\n\n",
    "The Halcyra Viewer has been installed as: \n\n%s\n\nAn icon for the program could not be placed in your "
    "Programs / Halcyras Group.\n\nTry to install one manually.",
    "The Halcyra Viewer has been installed as: \n\n%s\n\nAn icon for this program has been placed in your Programs "
    "/ Halcyras Group.\n\nThis viewer will be started automatcially when appropriate files are downloaded.\n\nYou "
    "can also run the viewer offline to review material you kept.",
    "The directory name must begin with the drive letter, colon, and backslash.\n\nExample: C:\\DAZARUZI",
};

}  // namespace

TEST_F(BuiltImage, IsAnNeImageOfTheFixedLengthWithTheFourResources) {
  // The same 99840 is where an attached document begins in the attach tests below, so the length
  // is part of the format and not just a size check.
  EXPECT_EQ(file.size(), 99840u);
  EXPECT_EQ(info.moduleName, "INSTALL");
  EXPECT_NE(FindEntry(info, ResId::Int(300), ResId::Int(1)), nullptr);
  EXPECT_NE(FindEntry(info, ResId::Int(300), ResId::Int(5)), nullptr);
  // The name is given in mixed case here and in capitals in the dialog test; both spellings have
  // to find the same entry.
  EXPECT_NE(FindEntry(info, ResId::Int(kRtDialog), ResId::Name("NameBox")), nullptr);
  EXPECT_NE(FindEntry(info, ResId::Int(kRtGroupIcon), ResId::Name("INSTALL_ICO")), nullptr);

  std::string out;
  // The rows are matched with their column spacing. The blank after a number keeps "1" from
  // matching a longer number such as 10.
  ASSERT_EQ(RunTool(kTool + " list " + kImage, &out), 0) << out;
  EXPECT_NE(out.find("module INSTALL, 99840 bytes"), std::string::npos) << out;
  for (const char* row :
       {"300          1 ", "300          5 ", "DIALOG       NAMEBOX", "GROUP_ICON   INSTALL_ICO", "ICON         1 "})
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
}

TEST_F(BuiltImage, MessageTableIsExact) {
  // The table starts with a 16-bit count, low byte first, followed by one 16-bit offset per
  // message. With 11 messages that is 2 + 11 * 2 = 24 bytes, so the first text starts at byte 24.
  std::vector<uint8_t> expect = {11, 0};
  std::vector<uint8_t> texts;
  for (const char* m : kMessages) {
    // Offsets count from the start of the table. The five empty texts take one byte each, giving
    // 24 to 28, and the sixth message starts at 29.
    const size_t at = 24 + texts.size();
    expect.push_back(uint8_t(at)), expect.push_back(uint8_t(at >> 8));
    // The + 1 copies the terminating NUL, which is what separates one text from the next.
    texts.insert(texts.end(), m, m + strlen(m) + 1);
  }
  expect.insert(expect.end(), texts.begin(), texts.end());
  // The rest of the resource is zero up to 1024 bytes. This has to follow the texts, and texts
  // that outgrew 1024 bytes would be cut here and no longer match a complete table.
  expect.resize(1024, 0);
  const std::vector<uint8_t> table = Resource(ResId::Int(300), ResId::Int(1));
  EXPECT_EQ(table, expect);
  // Entries 1 to 5: one NUL each at bytes 24 to 28.
  for (int k = 1; k <= 5; k++) EXPECT_EQ(table[size_t(2 * k)], 23 + k);
  // The explicit length of 6 is needed because the bytes start with NULs. They are the five empty
  // texts and the first letter of "Unable".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&table[24]), 6), std::string(5, '\0') + "U");
}

TEST_F(BuiltImage, NameBoxHoldsEveryValueOfTheDialog) {
  const std::vector<uint8_t> data = Resource(ResId::Int(kRtDialog), ResId::Name("NAMEBOX"));
  win16::DialogTemplate d;
  std::string error;
  ASSERT_TRUE(win16::ParseDialogTemplate(data, &d, &error)) << error;
  EXPECT_EQ(d.style, 0x00C000C0u);
  EXPECT_EQ(std::vector<int>({d.x, d.y, d.cx, d.cy}), std::vector<int>({10, 10, 240, 97}));
  // A menu or class can be given by number or by name, so its absence takes two checks: not a
  // number, and an empty name.
  EXPECT_FALSE(d.menu.isOrdinal);
  EXPECT_EQ(d.menu.text, "");
  EXPECT_FALSE(d.className.isOrdinal);
  EXPECT_EQ(d.className.text, "");
  EXPECT_EQ(d.caption, "Installation Directory");
  EXPECT_TRUE(d.hasFont);
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.faceName, "MS Sans Serif");
  struct Want {
    const char* cls;
    uint16_t id;
    uint32_t style;
    int x, y, cx, cy;
    const char* text;
  } want[] = {
      {"STATIC", 0xFFFF, 0x50020000, 10, 10, 220, 9, "Click on 'Install' if you have no objection to installing "},
      {"STATIC", 0xFFFF, 0x50020000, 10, 20, 220, 9, "the Halcyra Viewer in the directory below."},
      {"STATIC", 0xFFFF, 0x50020000, 10, 42, 40, 12, "Directory:"},
      {"EDIT", 5, 0x50810080, 60, 40, 170, 12, ""},
      {"STATIC", 0xFFFF, 0x50020000, 10, 60, 220, 9,
       "Otherwise, write in the directory you desire and click on 'Install'"},
      {"BUTTON", 2, 0x50010001, 10, 80, 105, 12, "Install"},
      {"BUTTON", 3, 0x50010000, 125, 80, 105, 12, "Do Not Install"},
  };
  // Fatal on a mismatch, because the loop below indexes both lists by the same counter.
  ASSERT_EQ(d.items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    // Failures name the control by its position counted from 1, in template order; the order is
    // part of what is compared.
    SCOPED_TRACE(i + 1);
    const auto& c = d.items[i];
    EXPECT_EQ(c.className, want[i].cls);
    EXPECT_EQ(c.id, want[i].id);
    EXPECT_EQ(c.style, want[i].style);
    EXPECT_EQ(std::vector<int>({c.x, c.y, c.cx, c.cy}),
              std::vector<int>({want[i].x, want[i].y, want[i].cx, want[i].cy}));
    EXPECT_FALSE(c.text.isOrdinal);
    EXPECT_EQ(c.text.text, want[i].text);
    EXPECT_TRUE(c.extra.empty());
  }
}

TEST_F(BuiltImage, IconIsA32By32SixteenColourImageNamedByItsGroup) {
  const std::vector<uint8_t> group = Resource(ResId::Int(kRtGroupIcon), ResId::Name("INSTALL_ICO"));
  // A 6-byte header and one 14-byte entry make the 20 bytes that are read below.
  ASSERT_GE(group.size(), 20u);
  EXPECT_EQ(group[2] | group[3] << 8, 1);  // icons
  EXPECT_EQ(group[4] | group[5] << 8, 1);  // one image
  EXPECT_EQ(group[6], 32);
  EXPECT_EQ(group[7], 32);
  EXPECT_EQ(group[8], 16);
  // The last two bytes of the entry hold the number of the icon resource. The image is looked up
  // by it, so a group that points at the wrong icon fails here.
  const uint16_t id = uint16_t(group[18] | group[19] << 8);
  // The top byte is widened to unsigned before the shift, since moving a value of 128 or more up
  // by 24 bits would not fit a signed int.
  const uint32_t bytes = group[14] | group[15] << 8 | group[16] << 16 | uint32_t(group[17]) << 24;
  const std::vector<uint8_t> image = Resource(ResId::Int(kRtIcon), ResId::Int(id));
  ASSERT_GE(image.size(), bytes);
  // 40 bytes of header, 16 colours of 4 bytes (64), 32 * 32 pixels at half a byte (512) and a
  // 32-row mask of 4 bytes a row (128) add up to 744.
  EXPECT_EQ(bytes, 744u);
  // Only the low byte of each field is read, which is enough for values below 256. The height of
  // 64 is 32 rows of colour and 32 rows of mask.
  EXPECT_EQ(image[0], 40);  // BITMAPINFOHEADER
  EXPECT_EQ(image[4], 32);  // width
  EXPECT_EQ(image[8], 64);  // height: colours and mask
  EXPECT_EQ(image[14], 4);  // bits per pixel
}

TEST_F(BuiltImage, StandInIsAProgramOfItsOwnAndItsCodedFormFits) {
  const std::vector<uint8_t> viewer = ReadAll(kViewer);
  ASSERT_EQ(viewer.size(), 117248u);
  ImageInfo vi;
  std::string error;
  ASSERT_TRUE(ReadImage(viewer, &vi, &error)) << error;
  EXPECT_EQ(vi.moduleName, "DAZARUZI");
  // A program's shape: several code segments, a data segment, resources.
  ASSERT_GE(vi.segments.size(), 4u);
  // The data segment has to be the last one, not merely present.
  EXPECT_TRUE(vi.segments.back().flags & kSegData);
  EXPECT_NE(FindEntry(vi, ResId::Int(kRtDialog), ResId::Name("ABOUTBOX")), nullptr);
  // Built from the whole range so that NUL bytes do not end it; the search then covers the full
  // file.
  const std::string text(viewer.begin(), viewer.end());
  EXPECT_NE(text.find("Halcyra Documents (*.HCV)"), std::string::npos);

  // Resource 5: the decoded size, then the coded stream, well inside the image.
  const std::vector<uint8_t> res = Resource(ResId::Int(300), ResId::Int(5));
  ASSERT_GE(res.size(), 4u);
  EXPECT_EQ(res[0] | res[1] << 8 | res[2] << 16 | uint32_t(res[3]) << 24, 117248u);
  EXPECT_LT(res.size(), 80000u);
}

TEST_F(BuiltImage, CompressedViewerDecodesToTheStandIn) {
  const std::vector<uint8_t> viewer = ReadAll(kViewer);
  std::string out;
  const std::string decoded = TestDir() + "decoded.exe";
  // Completes the round trip: the resource is taken out of the built image, decoded by the tool,
  // and compared byte for byte with the file it was made from.
  ASSERT_EQ(RunTool(kTool + " extract " + kImage + " 300 5 --decode -o " + decoded, &out), 0) << out;
  EXPECT_EQ(ReadAll(decoded), viewer);
}

TEST(Hcimage, BuildIsDeterministic) {
  // Both calls give the same folder, hence the two file names. The fresh outputs are compared with
  // those of the build, so anything that varies between runs, such as a time or a path, would
  // show.
  const std::string a = TestDir() + "a.exe", b = TestDir() + "b.exe";
  std::string out;
  ASSERT_EQ(RunTool(kTool + " build -o " + a, &out), 0) << out;
  ASSERT_EQ(RunTool(kTool + " viewer -o " + b, &out), 0) << out;
  EXPECT_EQ(ReadAll(a), ReadAll(kImage));
  EXPECT_EQ(ReadAll(b), ReadAll(kViewer));
}

TEST(Hcimage, ExtractAndAttach) {
  const std::string dir = TestDir();
  std::string out;
  // The type is given as a word and the name in small letters, so this also covers how the tool
  // reads resource names.
  ASSERT_EQ(RunTool(kTool + " extract " + kImage + " dialog namebox -o " + dir + "nb.bin", &out), 0) << out;
  EXPECT_EQ(ReadAll(dir + "nb.bin").size() % 8, 0u);

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(dir + "doc.hcv", std::ios::binary) << "document bytes";
  ASSERT_EQ(RunTool(kTool + " attach " + kImage + " " + dir + "doc.hcv -o " + dir + "with.exe", &out), 0) << out;
  std::vector<uint8_t> with = ReadAll(dir + "with.exe");
  // "document bytes" is 14 bytes long. The document goes directly after the image, with no padding
  // or trailer, and the image's own bytes stay as they were.
  ASSERT_EQ(with.size(), 99840u + 14);
  EXPECT_EQ(std::string(with.begin() + 99840, with.end()), "document bytes");
  EXPECT_TRUE(std::equal(with.begin(), with.begin() + 99840, ReadAll(kImage).begin()));
  // The image with its document is still an image, listed as before.
  std::string plain;
  ASSERT_EQ(RunTool(kTool + " list " + dir + "with.exe", &out), 0) << out;
  ASSERT_EQ(RunTool(kTool + " list " + kImage, &plain), 0) << plain;
  // The first line gives the file's length, which differs by the 14 bytes, so the comparison
  // starts at the first line break.
  EXPECT_EQ(out.substr(out.find('\n')), plain.substr(plain.find('\n')));
}

// Names read from a file reach the terminal with their control bytes spelled out.
TEST(Hcimage, ListSpellsOutControlBytes) {
  std::vector<uint8_t> image = ReadAll(kImage);
  // Names are stored behind a length byte. Including it in the search finds the 7-letter name
  // itself and passes over longer ones such as INSTALL_ICO.
  const std::string module = "\x07INSTALL", dialog = "\x07NAMEBOX";
  // Gives image.size() if the text is not found, which the two assertions below turn into a
  // failure before anything is written.
  auto at = [&](const std::string& s) {
    return size_t(std::search(image.begin(), image.end(), s.begin(), s.end()) - image.begin());
  };
  const size_t m = at(module), d = at(dialog);
  ASSERT_LT(m, image.size());
  ASSERT_LT(d, image.size());
  // Position 0 is the length byte, so m + 1 is the "I" of INSTALL and d + 2 the "A" of NAMEBOX.
  // One byte replaces another, so lengths and offsets in the image still hold.
  image[m + 1] = 0x1B;
  image[d + 2] = 0x9B;
  const std::string path = TestDir() + "escapes.exe";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  std::string out;
  ASSERT_EQ(RunTool(kTool + " list " + path, &out), 0) << out;
  // The doubled backslash looks for the four visible characters \x1B; the checks below make sure
  // that the raw bytes are gone.
  EXPECT_NE(out.find("module \\x1BNSTALL"), std::string::npos) << out;
  EXPECT_NE(out.find("N\\x9BMEBOX"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
  EXPECT_EQ(out.find('\x9B'), std::string::npos);
}

// Bad input: a message on stderr naming the fault (and the system's reason for
// an I/O error); exit status 1 for a file at fault, 2 for a misused command line.
TEST(Hcimage, BadInputIsRefused) {
  const std::string dir = TestDir();
  std::ofstream(dir + "junk.bin", std::ios::binary) << std::string(200, 'x');
  std::ofstream(dir + "doc.hcv", std::ios::binary) << "d";
  std::ofstream(dir + "folder.hcr") << "image X\nraw 300 5 file .\n";
  // A size header of 100 MB before 12 coded bytes, which give at most 57,375.
  std::ofstream(dir + "claim.bin", std::ios::binary) << std::string("\x00\xE1\xF5\x05", 4) << std::string(12, 'x');
  // Packs the false claim into an image as resource 300 9. The build has to accept it, since raw
  // data is taken as it stands; the refusal is expected later, from extract --decode.
  std::ofstream(dir + "claim.hcr") << "image X\nraw 300 9 file claim.bin\n";
  ASSERT_EQ(RunTool(kTool + " build --script " + dir + "claim.hcr -o " + dir + "claim.exe"), 0);
  std::vector<uint8_t> cut = ReadAll(kImage);
  cut.resize(40000);  // inside the compressed viewer
  std::ofstream(dir + "cut.exe", std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), long(cut.size()));
  // A row holds the arguments, the expected exit status and a piece of text that the output must
  // contain. Most rows name an output that must not exist afterwards.
  struct Case {
    std::string args;
    int status;
    std::string reason;
  } cases[] = {
      {"", 2, "no command given"},
      {"frobnicate", 2, "unknown command"},
      {"--frobnicate", 2, "unknown option --frobnicate"},
      {"list " + dir + "missing.exe", 1, "cannot open " + dir + "missing.exe: no such file or directory"},
      {"list " + dir + "junk.bin", 1, "no MZ signature"},
      {"list " + dir + "cut.exe", 1, "resource 300 5 lies outside the file"},
      {"attach " + dir + "cut.exe " + dir + "doc.hcv -o " + dir + "y", 1, "40000 bytes long"},
      {"extract " + kImage + " 300 9", 1, "has no resource 300 9"},
      {"extract " + kImage + " 300 0", 2, "out of range"},
      {"extract " + kImage + " 300 1 --decode -o " + dir + "x", 1, "damaged or truncated"},
      {"extract " + dir + "claim.exe 300 9 --decode -o " + dir + "x", 1,
       "the size header gives 100000000 bytes, more than the 12 coded bytes can give"},
      {"attach " + kViewer + " " + dir + "doc.hcv -o " + dir + "y", 1,
       "117248 bytes long; an installer image is 99840"},
      {"attach " + kImage + " " + dir + "missing -o " + dir + "y", 1, "cannot open " + dir + "missing: no such file"},
      {"attach " + kImage + " " + dir + "doc.hcv", 2, "usage: hcimage attach"},
      {"build", 2, "build needs -o"},
      {"viewer", 2, "viewer needs -o"},
      {"viewer extra -o " + dir + "v", 2, "viewer takes no file arguments"},
      {"viewer --script " + dir + "folder.hcr -o " + dir + "v", 2, "viewer takes no --script"},
      {"build -o", 2, "-o needs a file name"},
      {"build --script " + dir + "missing.hcr -o " + dir + "z", 1,
       "cannot open the resource script " + dir + "missing.hcr: no such file"},
      {"list", 2, "usage: hcimage list IMAGE"},
      {"list " + kImage + " --bogus", 2, "unknown option --bogus"},
      {"list " + kImage + " -o " + dir + "l", 2, "list takes no -o"},
      {"list " + kImage + " --decode", 2, "list takes no --decode"},
      {"list " + dir, 1, "cannot read " + dir + ": is a directory"},
      {"list /dev/zero", 1, "larger than 64 MB"},
      {"build --script " + dir + "folder.hcr -o " + dir + "z", 1, ": is a directory"},
      {"build --script " + dir + " -o " + dir + "z", 1, "cannot read the resource script " + dir + ": is a directory"},
      {"build -o " + dir + "missing/x.exe", 1, "cannot create " + dir + "missing/x.exe: no such file or directory"},
      {"build -o /dev/full", 1, "cannot write /dev/full: no space left on device"},
      {"extract " + kImage + " dialog namebox -o - >/dev/full", 1, "cannot write standard output: no space left"},
      {"list " + kImage + " >/dev/full", 1, "cannot write standard output: no space left"},
      {"attach " + kImage + " " + dir + " -o " + dir + "y", 1, "cannot read " + dir + ": is a directory"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(RunTool(kTool + " " + c.args, &out), c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << c.args << "\n" << out;
    // rfind with position 0 only tests the start of the text. The message has to come first, with
    // nothing printed ahead of it on either stream.
    EXPECT_EQ(out.rfind("hcimage: ", 0), 0u) << c.args << "\n" << out;
  }
  // Nothing is left behind by the runs that failed.
  for (const char* name : {"x", "y", "z", "v", "l"}) EXPECT_FALSE(std::filesystem::exists(dir + name)) << name;
  std::string out;
  // Help and version are requests that succeed, unlike a command line with no command, which gives
  // 2.
  EXPECT_EQ(RunTool(kTool + " --help", &out), 0);
  EXPECT_NE(out.find("attach IMAGE DOCUMENT -o OUT"), std::string::npos);
  EXPECT_NE(out.find("2 a misused command line"), std::string::npos);
  EXPECT_EQ(RunTool(kTool + " extract --help", &out), 0);
  EXPECT_NE(out.find("extract IMAGE TYPE NAME"), std::string::npos);
  EXPECT_EQ(RunTool(kTool + " --version", &out), 0);
}

// An output is whole or absent: a write that fails half-way (here on a file
// size limit, as on a full disk) leaves the old file as it was and no partial
// one, and no output may overwrite an input.
TEST(Hcimage, OutputIsReplacedOnlyWhenWhole) {
  const std::string dir = TestDir();
  std::ofstream(dir + "doc.hcv", std::ios::binary) << "document";
  std::ofstream(dir + "old.exe", std::ios::binary) << "the old file";
  const std::vector<uint8_t> image = ReadAll(kImage);
  // Lists the names in the folder, sorted because the iteration order is unspecified. Comparing
  // them shows a leftover temporary file whatever it is called.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = entries();
  // 64 blocks of 512 bytes: well under an image.
  const std::string limited = "trap '' XFSZ; ulimit -f 64; ";
  // Ignoring XFSZ turns the limit into a failed write that the tool can report, where the signal
  // would end it. 64 * 512 is 32768 bytes, below the 99840 of an image. The limit holds only for
  // the shell of that one run.
  for (const std::string& args :
       {"build -o " + dir + "old.exe", "viewer -o " + dir + "old.exe",
        "attach " + kImage + " " + dir + "doc.hcv -o " + dir + "old.exe",
        "extract " + kImage + " 300 5 --decode -o " + dir + "old.exe", "build -o " + dir + "new.exe",
        "attach " + kImage + " " + dir + "doc.hcv -o " + dir + "new.exe"}) {
    std::string out;
    EXPECT_EQ(RunTool(limited + kTool + " " + args, &out), 1) << args;
    EXPECT_NE(out.find("file too large"), std::string::npos) << args << "\n" << out;
    EXPECT_EQ(entries(), before) << args;
    EXPECT_EQ(Text(dir + "old.exe"), "the old file") << args;
  }
  // Without the limit the file is replaced, keeping its permissions.
  std::filesystem::permissions(dir + "old.exe", std::filesystem::perms(0640));
  std::string out;
  ASSERT_EQ(RunTool(kTool + " build -o " + dir + "old.exe", &out), 0) << out;
  EXPECT_EQ(ReadAll(dir + "old.exe"), image);
  EXPECT_EQ(std::filesystem::status(dir + "old.exe").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(entries(), before);
  // Through a symbolic link, the file it leads to is replaced and the link stays.
  std::filesystem::create_symlink(dir + "doc.hcv", dir + "link.hcv");
  ASSERT_EQ(RunTool(kTool + " viewer -o " + dir + "link.hcv", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.hcv"));
  EXPECT_EQ(ReadAll(dir + "doc.hcv"), ReadAll(kViewer));
  // The viewer was written into doc.hcv through the link, so the document is restored for the
  // cases below.
  std::filesystem::remove(dir + "link.hcv");
  std::ofstream(dir + "doc.hcv", std::ios::binary | std::ios::trunc) << "document";

  // Into the input itself, also through another name for it.
  std::filesystem::copy_file(kImage, dir + "in.exe");
  // A hard link has a different path but is the same file, so comparing path names would not be
  // enough to notice it.
  std::filesystem::create_hard_link(dir + "in.exe", dir + "link.exe");
  for (const std::string& args : {"extract " + dir + "in.exe 300 5 -o " + dir + "in.exe",
                                  "attach " + dir + "in.exe " + dir + "doc.hcv -o " + dir + "link.exe",
                                  "attach " + dir + "in.exe " + dir + "doc.hcv -o " + dir + "doc.hcv",
                                  "build --script " + dir + "doc.hcv -o " + dir + "doc.hcv"}) {
    // Status 2 ranks this as a misused command line. In the last case doc.hcv is no valid script,
    // so the clash has to be reported rather than a fault in its content.
    EXPECT_EQ(RunTool(kTool + " " + args, &out), 2) << args;
    EXPECT_NE(out.find("is the input"), std::string::npos) << args << "\n" << out;
  }
  EXPECT_EQ(ReadAll(dir + "in.exe"), image);
  EXPECT_EQ(Text(dir + "doc.hcv"), "document");
}

// "-" is standard output for -o, and standard input for an input.
TEST(Hcimage, DashIsAStandardStream) {
  const std::string dir = TestDir();
  std::string out;
  // The shell sends standard output to viewer.exe, so out receives only messages. Running inside
  // the folder means that a file wrongly named "-" would appear there and be caught below.
  ASSERT_EQ(RunTool("cd " + dir + " && " + kTool + " extract " + kImage + " 300 5 --decode -o - >viewer.exe", &out), 0)
      << out;
  EXPECT_EQ(ReadAll(dir + "viewer.exe"), ReadAll(kViewer));
  EXPECT_FALSE(std::filesystem::exists(dir + "-"));
  // A pipeline's exit status is that of its last command, here the tool.
  ASSERT_EQ(RunTool("printf doc | " + kTool + " attach " + kImage + " - -o " + dir + "with.exe", &out), 0) << out;
  std::vector<uint8_t> with = ReadAll(dir + "with.exe");
  ASSERT_EQ(with.size(), 99840u + 3);
  EXPECT_EQ(std::string(with.end() - 3, with.end()), "doc");
}

// An independent reader of the format sees the same resources.
TEST(Hcimage, WrestoolSeesTheSameResources) {
  // wrestool is optional, so the test is skipped, not failed, where it is missing.
  if (RunTool("command -v wrestool") != 0) GTEST_SKIP() << "icoutils is not installed";
  std::string out;
  ASSERT_EQ(RunTool("wrestool -l " + kImage, &out), 0) << out;
  EXPECT_EQ(out.find("wrestool:"), std::string::npos) << out;  // no complaints
  for (const char* want : {"--type=300 --name=1 ", "--type=300 --name=5 ", "--type=5 --name='NAMEBOX'",
                           "--type=14 --name='INSTALL_ICO'", "--type=3 --name=1 "})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  const std::string ico = TestDir() + "install.ico";
  ASSERT_EQ(RunTool("wrestool -x -t14 -n INSTALL_ICO -o " + ico + " " + kImage, &out), 0) << out;
  // Success alone is not enough: any warning printed during the extraction also fails the test.
  EXPECT_EQ(out, "");
  const std::vector<uint8_t> icon = ReadAll(ico);
  // An icon file has a 6-byte header and a 16-byte entry before the image, 766 bytes in all. The
  // entry's size field is at 6 + 8 = 14 and the image starts at 22.
  ASSERT_GE(icon.size(), 6u + 16 + 744);
  EXPECT_EQ(icon[14] | icon[15] << 8, 744);  // the image's size, as the group gives it
  EXPECT_EQ(icon[22], 40);                   // followed by the image itself
}
