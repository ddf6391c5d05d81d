// PNG files of the screen and of memory contexts read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "win16host/screen.h"

namespace {

// Returns the pixels as packed RGB, three bytes each, top row first. On failure it returns an
// empty vector and leaves w and h untouched, so callers set them to 0 beforehand.
std::vector<uint8_t> ReadPng(const std::filesystem::path& file, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  // The format must be set between the two read calls: PNG_IMAGE_SIZE depends on it, and libpng
  // converts the file's pixels to it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *w = int(image.width);
  *h = int(image.height);
  return pixels;
}

TEST(GdiPng, MemoryContextRoundTrips) {
  auto file = std::filesystem::path(HC_BINARY_DIR) / "gdi_png_test.png";
  HDC dc = win16::CreateMemoryDC(7, 5, RGB(10, 20, 30));
  SetPixel(dc, 6, 4, RGB(200, 100, 50));
  std::string error;
  ASSERT_TRUE(win16::WriteDCPng(dc, file, &error)) << error;
  int w = 0, h = 0;
  auto pixels = ReadPng(file, &w, &h);
  ASSERT_EQ(w, 7);
  ASSERT_EQ(h, 5);
  EXPECT_EQ(pixels[0], 10);
  EXPECT_EQ(pixels[2], 30);
  // The bottom right pixel (6, 4) follows 4 full rows of 7 and 6 more pixels: 34 * 3 = byte 102.
  size_t last = (4 * 7 + 6) * 3;
  EXPECT_EQ(pixels[last], 200);
  EXPECT_EQ(pixels[last + 1], 100);
  EXPECT_EQ(pixels[last + 2], 50);
  DeleteDC(dc);
  // The handle is dead after DeleteDC, so the write must fail.
  EXPECT_FALSE(win16::WriteDCPng(dc, file, &error));
  std::filesystem::remove(file);
}

TEST(GdiPng, ScreenIs640By480AndBadPathsAreReported) {
  auto file = std::filesystem::path(HC_BINARY_DIR) / "gdi_screen_test.png";
  win16::ResetScreen();
  std::string error;
  ASSERT_TRUE(win16::WriteScreenPng(file, &error)) << error;
  int w = 0, h = 0;
  EXPECT_FALSE(ReadPng(file, &w, &h).empty());
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  std::filesystem::remove(file);
  // The error has to name the path that could not be written.
  EXPECT_FALSE(win16::WriteScreenPng("/nonexistent-dir/x.png", &error));
  EXPECT_NE(error.find("nonexistent-dir"), std::string::npos);
}

}  // namespace
