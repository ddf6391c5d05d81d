// Encodes arbitrary bytes, checks the output against the reference encoder and
// the documented size bound, and decodes it back. Half of the inputs have
// their matches found by the encoder's finder threads.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec.h"
#include "codec_internal.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int32_t n = static_cast<int32_t>(size);
  // Inputs of odd length go to the finder threads, whatever their size.
  cbEncoderPipeMin = size % 2 ? 0 : 0x10000;
  LzhSetEncoderThreads(3);
  std::vector<uint8_t> packed(static_cast<size_t>(LZH_MAX_ENCODED(n)));
  std::vector<uint8_t> want(packed.size());
  int32_t r = LzhEncode(n, nullptr, nullptr, data, packed.data());
  if (r < 0 || 4 + static_cast<int64_t>(r) > LZH_MAX_ENCODED(n)) std::abort();
  if (ref::LzhEncode(n, nullptr, nullptr, data, want.data()) != r || packed != want) std::abort();
  std::vector<uint8_t> back(size);
  if (LzhDecodeEx(0, n, nullptr, nullptr, packed.data() + 4, r, back.data()) != n) std::abort();
  for (size_t i = 0; i < size; i++)
    if (back[i] != data[i]) std::abort();
  return 0;
}
