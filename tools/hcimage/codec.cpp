#include "hcimage.h"

#include "codec/codec.h"

namespace hcimage {

bool Encode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error) {
  if (in.size() > 0x7FFFFFF) return *error = "the resource is too large to compress", false;
  const int32_t n = int32_t(in.size());
  out->assign(LZH_MAX_ENCODED(n), 0);
  const int32_t r = LzhEncode(n, nullptr, nullptr, in.data(), out->data());
  if (r < 0) return *error = r == LZH_NOMEM ? "the encoder has no working memory" : "the encoder failed", false;
  out->resize(LZH_HEADER_BYTES + size_t(r));
  return true;
}

bool Decode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error) {
  if (in.size() < LZH_HEADER_BYTES) return *error = "a compressed resource needs its 4-byte size header", false;
  const uint32_t size = uint32_t(LzhHeaderSize(in.data()));
  if (size > 0x7FFFFFF) return *error = "the size header gives " + std::to_string(size) + " bytes: not a compressed resource", false;
  out->assign(size, 0);
  const int32_t r = LzhDecodeEx(0, int32_t(size), nullptr, nullptr, in.data() + LZH_HEADER_BYTES,
                                int32_t(in.size() - LZH_HEADER_BYTES), out->data());
  if (r != int32_t(size))
    return *error = r == LZH_NOMEM ? "the decoder has no working memory"
                                   : "the compressed data is damaged or truncated (decoded " + std::to_string(r < 0 ? 0 : r) +
                                         " of " + std::to_string(size) + " bytes)",
           false;
  return true;
}

}  // namespace hcimage
