// PNG output of the screen and of memory contexts (8-bit RGB, no alpha).
#include <png.h>

#include <cstdio>
#include <memory>

#include "gdi_internal.h"

namespace win16 {
namespace {

bool WriteSurface(const gdi::Surface& s, const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = file.string() + ": " + why;
    return false;
  };
  std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!fp) return fail("cannot create the file");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("write error");
  }
  png_init_io(png, fp.get());
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&s.rgb[size_t(y) * size_t(s.width) * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(fp.get()) != 0) return fail("write error");
  return true;
}

}  // namespace

bool WriteScreenPng(const std::filesystem::path& file, std::string* error) {
  return WriteSurface(gdi::ScreenSurface(), file, error);
}

bool WriteDCPng(HDC hdc, const std::filesystem::path& file, std::string* error) {
  gdi::DeviceContext* dc = gdi::GetDCPtr(hdc);
  if (!dc) {
    if (error) *error = "not a device context";
    return false;
  }
  return WriteSurface(*dc->surface, file, error);
}

}  // namespace win16
