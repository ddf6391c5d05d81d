// The hcpresent tool as a user runs it: arguments, errors and the PNG files.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(HC_BINARY_DIR) / "tools" / "hcpresent" / "hcpresent";

int RunTool(const std::string& args) {
  std::string command = kTool.string() + " " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  for (const char* args : {"", "draw -o x.png", "panel -o", "panel A B -o x.png", "text A", "zoom TEXT -o d",
                           "text --mode columns A -o x.png", "text --size 256 A -o x.png", "text --box 1,2,3 A -o x.png",
                           "text --canvas 0,10 A -o x.png", "panel --fonts big A -o x.png", "panel --bogus A -o x.png"}) {
    EXPECT_EQ(RunTool(args), 2) << args;
  }
  EXPECT_NE(RunTool("panel A -o /nonexistent-dir/x.png"), 0);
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
