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

namespace {

// The most bytes `coded` stream bytes can decode to. Every step costs at least
// one bit, and a match (at most 60 bytes of the run-length form) at least ten
// with its offset, so a bit gives at most 6 bytes of that form; the input's end
// gives sixteen bits more once. Each three-byte run item of the form expands to
// at most 255 bytes.
uint64_t MostDecoded(size_t coded) {
  const uint64_t bits = 8 * uint64_t(coded) + 16;
  return bits * 6 / 3 * 255 + 255;
}

}  // namespace

bool Decode(std::span<const uint8_t> in, std::vector<uint8_t>* out, std::string* error) {
  if (in.size() < LZH_HEADER_BYTES) return *error = "a compressed resource needs its 4-byte size header", false;
  const uint32_t size = uint32_t(LzhHeaderSize(in.data()));
  if (size > 0x7FFFFFF)
    return *error = "the size header gives " + std::to_string(size) + " bytes: not a compressed resource", false;
  const size_t coded = in.size() - LZH_HEADER_BYTES;
  if (size > MostDecoded(coded))
    return *error = "the size header gives " + std::to_string(size) + " bytes, more than the " + std::to_string(coded) +
                    " coded bytes can give",
           false;
  auto decode = [&](uint8_t* to) {
    return LzhDecodeEx(0, int32_t(size), nullptr, nullptr, in.data() + LZH_HEADER_BYTES, int32_t(coded), to);
  };
  // The decoder's failure `r`, after `decoded` bytes had come out.
  auto failed = [&](int32_t r, int32_t decoded) {
    *error = r == LZH_NOMEM ? "the decoder has no working memory"
                            : "the compressed data is damaged or truncated (decoded " + std::to_string(decoded) +
                                  " of " + std::to_string(size) + " bytes)";
    return false;
  };
  // A large size is taken on trust only once the stream has given it: count first.
  if (size > (1u << 20)) {
    const int32_t counted = decode(nullptr);
    if (counted != int32_t(size)) return failed(counted, LzhLastCount());
  }
  out->assign(size, 0);
  const int32_t r = decode(out->data());
  if (r != int32_t(size)) return failed(r, r < 0 ? 0 : r);
  return true;
}

}  // namespace hcimage
