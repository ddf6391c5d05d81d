// Decodes arbitrary bytes from memory: byte 0 picks pass-through (bit 0) and
// the sink (bit 1: memory, else count only), bytes 1-4 the limit (below 64 KB;
// bit 7 of byte 4 makes it negative, bit 6 the largest, for counting only),
// the rest is the stream. The input copy has exactly its size, so any
// read past it is caught, and the result must equal the reference decoder's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  int16_t pass = data[0] & 1;
  bool toMemory = (data[0] & 2) != 0;
  int32_t limit = static_cast<int32_t>((data[1] | data[2] << 8) & 0xFFFF);
  if (data[4] & 0x80) limit = -limit;
  if ((data[4] & 0x40) && !toMemory) limit = 0x7FFFFFFF;
  size_t n = size - 5;
  std::unique_ptr<uint8_t[]> in(new uint8_t[n ? n : 1]);
  std::memcpy(in.get(), data + 5, n);
  size_t room = toMemory && limit > 0 ? static_cast<size_t>(limit) : 0;
  std::vector<uint8_t> out(room), want(room);
  int32_t r =
      LzhDecodeEx(pass, limit, nullptr, nullptr, in.get(), static_cast<int32_t>(n), toMemory ? out.data() : nullptr);
  int16_t err = LzhLastError();
  int32_t count = LzhLastCount();
  int32_t rr = ref::LzhDecodeEx(pass, limit, nullptr, nullptr, in.get(), static_cast<int32_t>(n),
                                toMemory ? want.data() : nullptr);
  if (r != rr || err != ref::LzhLastError() || count != ref::LzhLastCount()) std::abort();
  if (toMemory && out != want) std::abort();
  if (r >= 0 && !pass && r != limit) std::abort();
  return 0;
}
