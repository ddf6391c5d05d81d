// PNG output of the screen and of memory contexts (8-bit RGB, no alpha).
#include <png.h>

#include <cstdio>
#include <cstring>

#include "../machine/hostfile.h"
#include "gdi_internal.h"
#include "win16host/text.h"

namespace win16 {
namespace {

// Carries the caller's vector to Append through libpng's I/O pointer; it does not own it.
struct Sink {
  std::vector<uint8_t>* out;
};

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + length);
}

// Nothing is buffered, so there is nothing to do, but a null callback would make libpng use its
// default flush, which takes the I/O pointer for a FILE.
void Flush(png_structp) {}

// Here `error` must not be null; the callers pass a local string and copy it out. On failure `out`
// may hold part of a picture.
bool EncodeSurface(const gdi::Surface& s, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return *error = "out of memory", false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return *error = "out of memory", false;
  }
  // libpng reports errors by jumping back to this point. Both pointers are set before setjmp and
  // left alone until the final cleanup, so they can be destroyed here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return *error = "the PNG encoder failed", false;
  }
  Sink sink{out};
  png_set_write_fn(png, &sink, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed at three bytes a pixel with no padding: at width 640, row 2 starts at byte
  // 3840.
  for (int y = 0; y < s.height; ++y) png_write_row(png, const_cast<png_bytep>(&s.rgb[size_t(y) * size_t(s.width) * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The file is written under a temporary name beside it and renamed into place,
// so that a failure (a full disk) leaves no partial picture and an older one as it was.
bool WriteSurface(const gdi::Surface& s, const std::filesystem::path& file, std::string* error) {
  std::string why;
  auto fail = [&](const std::string& reason) {
    if (error) *error = file.string() + ": " + reason;
    return false;
  };
  std::vector<uint8_t> bytes;
  // The whole picture is encoded in memory first, so an encoder failure never touches the disk.
  if (!EncodeSurface(s, &bytes, &why)) return fail(why);
  const detail::HostWriteResult w = detail::ReplaceHostFile(
      file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr);
  if (!w.created) return fail("cannot create the file: " + text::SystemReason(w.err));
  if (w.err) return fail("cannot write the file: " + text::SystemReason(w.err));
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
  // Writes the context's entire surface; its origin and clip play no part.
  return WriteSurface(*dc->surface, file, error);
}

bool EncodeScreenPng(std::vector<uint8_t>* png, std::string* error) {
  std::string why;
  if (EncodeSurface(gdi::ScreenSurface(), png, &why)) return true;
  if (error) *error = why;
  return false;
}

bool EncodeDCPng(HDC hdc, std::vector<uint8_t>* png, std::string* error) {
  gdi::DeviceContext* dc = gdi::GetDCPtr(hdc);
  std::string why;
  if (!dc) why = "not a device context";
  // Without a context the encoder is not run, so `png` keeps its old contents and `why` its
  // reason.
  if (dc && EncodeSurface(*dc->surface, png, &why)) return true;
  if (error) *error = why;
  return false;
}

}  // namespace win16
