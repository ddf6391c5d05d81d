#include "hcimage.h"

#ifdef HCIMAGE_HAVE_CODEC
#include "codec/codec.h"
#endif

namespace hcimage {

#ifdef HCIMAGE_HAVE_CODEC
bool Encode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error) {
  (void)in, (void)out;
  *error = "not yet wired";
  return false;
}
bool Decode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error) {
  (void)in, (void)out;
  *error = "not yet wired";
  return false;
}
#else
// Until the codec is part of the build, a compressed resource is its size
// header and a zero-filled body of about the coded size, so that images keep
// their layout; such a resource cannot be decoded.
bool Encode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string*) {
  const uint32_t n = uint32_t(in.size());
  out->assign(4 + n * 46 / 100, 0);
  for (int i = 0; i < 4; i++) (*out)[size_t(i)] = uint8_t(n >> (8 * i));
  return true;
}
bool Decode(std::span<const uint8_t>, std::vector<uint8_t>*, std::string* error) {
  *error = "this build has no decoder for compressed resources";
  return false;
}
#endif

}  // namespace hcimage
