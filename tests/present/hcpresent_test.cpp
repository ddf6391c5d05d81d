// The hcpresent tool as a user runs it: arguments, errors and the PNG files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(HC_BINARY_DIR) / "tools" / "hcpresent" / "hcpresent";

// Runs `prefix hcpresent args` in the shell; its exit status, and what it
// wrote to stderr in *err (stdout is left to `args` to redirect).
int RunTool(const std::string& prefix, const std::string& args, std::string* err) {
  const fs::path errFile = fs::temp_directory_path() / ("hcpresent-err-" + std::to_string(getpid()));
  std::string command = "{ " + prefix + kTool.string() + " " + args + "; } 2>" + errFile.string();
  int status = std::system(command.c_str());
  std::ifstream in(errFile);
  err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status alone, its output thrown away.
int RunTool(const std::string& args) {
  std::string err;
  return RunTool("", args + " >/dev/null", &err);
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

Picture Read(const fs::path& file) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return Picture{};
  pic.width = int(image.width);
  pic.height = int(image.height);
  return pic;
}

class HcPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(HC_BINARY_DIR) / "hcpresent_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  fs::path dir;
};

TEST_F(HcPresent, RefusesBadArguments) {
  EXPECT_EQ(RunTool("--help"), 0);
  std::string err;
  EXPECT_EQ(RunTool("", "--version >" + (dir / "version").string(), &err), 0) << err;
  std::ifstream version(dir / "version");
  EXPECT_EQ(
      std::string(std::istreambuf_iterator<char>(version), std::istreambuf_iterator<char>()).rfind("hcpresent ", 0),
      0u);
  for (const char* args :
       {"", "draw -o x.png", "panel -o", "panel A B -o x.png", "text A", "zoom TEXT -o d",
        "text --mode columns A -o x.png", "text --size 256 A -o x.png", "text --box 1,2,3 A -o x.png",
        "text --canvas 0,10 A -o x.png", "panel --fonts big A -o x.png", "panel --bogus A -o x.png",
        "panel -q A -o x.png", "zoom -o -", "metrics -o x.png", "panel A -o ''"}) {
    EXPECT_EQ(RunTool("cd " + dir.string() + " && ", args, &err), 2) << args;
    EXPECT_EQ(err.rfind("hcpresent: ", 0), 0u) << args << "\n" << err;
  }
  EXPECT_TRUE(Names(dir).size() == 1) << "only the version's file";
  // After -- a word that starts with - is TEXT.
  EXPECT_EQ(RunTool("", "panel --fonts fixed -o " + (dir / "dash.png").string() + " -- -q", &err), 0) << err;
  EXPECT_EQ(Read(dir / "dash.png").width, 640);
}

// A picture that cannot be written is a failure (exit 1) naming the file and
// the system's reason, and leaves no partial file nor an older one changed.
TEST_F(HcPresent, FailedWritesLeaveNoPartialPicture) {
  struct Case {
    std::string prefix, args, reason;
  } cases[] = {
      {"", "panel --fonts fixed A -o /dev/full", "cannot write /dev/full: no space left on device"},
      {"", "panel --fonts fixed A -o - >/dev/full", "cannot write standard output: no space left on device"},
      {"", "panel --fonts fixed A -o " + (dir / "missing" / "x.png").string(), "no such file or directory"},
      {"", "zoom --fonts fixed -o /dev/null", "cannot create the folder /dev/null: "},
      // A file size limit of 1,024 bytes, as a full disk.
      {"trap '' XFSZ; ulimit -f 2; ", "panel --fonts fixed A -o " + (dir / "old.png").string(), "file too large"},
      {"trap '' XFSZ; ulimit -f 2; ", "zoom --fonts fixed -o " + (dir / "frames").string(), "file too large"},
  };
  std::ofstream(dir / "old.png") << "an older picture";
  fs::create_directories(dir / "frames");
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunTool(c.prefix, c.args, &err), 1) << c.args;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.args << "\n" << err;
  }
  std::ifstream old(dir / "old.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()), "an older picture");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"frames", "old.png"}));
  // The first frame is larger than the limit: none is written.
  EXPECT_TRUE(Names(dir / "frames").empty());
}

TEST_F(HcPresent, DashIsStandardOutput) {
  std::string err;
  ASSERT_EQ(RunTool("cd " + dir.string() + " && ", "panel --fonts fixed --canvas 32,24 A -o - >out.png", &err), 0)
      << err;
  EXPECT_EQ(Read(dir / "out.png").width, 32);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.png"});
}

TEST_F(HcPresent, PanelOnTheInstallersGrey) {
  fs::path file = dir / "panel.png";
  ASSERT_EQ(RunTool("panel --fonts fixed --canvas 320,240 HELLO -o " + file.string()), 0);
  Picture pic = Read(file);
  ASSERT_EQ(pic.width, 320);
  ASSERT_EQ(pic.height, 240);
  EXPECT_EQ(pic.At(0, 0), 0x7F7F7Fu);
  // Size 7 (cells of 88, characters of 44): the line 220 wide at (50, 75), the
  // panel 20 outside it from (30, 55) to (290, 183).
  EXPECT_EQ(pic.At(160, 120), 0xFF0000u) << "inside the third letter";
  EXPECT_EQ(pic.At(50, 75 + 11), 0xFF0000u) << "first letter's top left";
  EXPECT_EQ(pic.At(50, 75 + 10), 0xFFFFFFu);
  EXPECT_EQ(pic.At(30, 100), 0xC0C0C0u) << "left bevel";
  EXPECT_EQ(pic.At(290, 100), 0u) << "outer ring's right edge";
  EXPECT_EQ(pic.At(29, 100), 0x7F7F7Fu);
}

TEST_F(HcPresent, TextPassesControlCharactersThrough) {
  fs::path one = dir / "one.png", two = dir / "two.png";
  ASSERT_EQ(RunTool("text --fonts fixed --size 1 --box 0,10,640,100 AB -o " + one.string()), 0);
  ASSERT_EQ(RunTool("text --fonts fixed --size 1 --box 0,10,640,100 \"$(printf 'A\\r\\nB')\" -o " + two.string()), 0);
  Picture a = Read(one), b = Read(two);
  ASSERT_EQ(a.width, 640);
  EXPECT_EQ(a.At(9, 13), 0u) << "B beside A";
  EXPECT_EQ(b.At(9, 13), 0x7F7F7Fu);
  EXPECT_EQ(b.At(1, 29), 0u) << "B on the second line";
}

TEST_F(HcPresent, ZoomWritesOneSortedFramePerStep) {
  fs::path out = dir / "zoom";
  ASSERT_EQ(RunTool("zoom --fonts fixed --box 100,100,200,140 -o " + out.string()), 0);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  // One hundredth per reading: every step of N = 50 but the first, whose outline
  // round the centre point has no length and changes nothing.
  ASSERT_EQ(files.size(), 50u);
  EXPECT_EQ(files.front().filename(), "step-000.png");
  Picture first = Read(files.front()), last = Read(files.back());
  EXPECT_EQ(first.At(149, 120), 0u) << "step 1: a line from 149 to 151";
  EXPECT_EQ(first.At(151, 120), 0u);
  EXPECT_EQ(first.At(152, 120), 0x7F7F7Fu);
  EXPECT_EQ(last.At(100, 100), 0u);
  EXPECT_EQ(last.At(200, 140), 0u);
  EXPECT_EQ(last.At(150, 120), 0xFFFFFFu);
  EXPECT_EQ(last.At(201, 120), 0x7F7F7Fu);
}

}  // namespace
