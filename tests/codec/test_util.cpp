/*
 * Runs whole buffers through the codec or the reference, writes bit streams by hand, and wraps
 * temporary files and allocation for the tests. The hand-written streams take their codes from the
 * codec's global Huffman tables, so CodeOf needs a model to exist, and each symbol written changes
 * the codes of later ones. The allocation counters are shared by the hook and its two accessors.
 */
#include "test_util.h"

#include <cstdlib>

#include "codec.h"
#include "codec_internal.h"
#include "reference.h"

Bytes Encode(const Bytes& data) {
  Bytes out(static_cast<size_t>(LZH_MAX_ENCODED(data.size())));
  int32_t r = LzhEncode(static_cast<int32_t>(data.size()), nullptr, nullptr, data.data(), out.data());
  if (r < 0) return {};
  // The result leaves out the 4-byte size header, so it is added back. An empty return therefore
  // means failure.
  out.resize(4 + static_cast<size_t>(r));
  return out;
}

Bytes RefEncode(const Bytes& data) {
  Bytes out(static_cast<size_t>(LZH_MAX_ENCODED(data.size())));
  int32_t r = ref::LzhEncode(static_cast<int32_t>(data.size()), nullptr, nullptr, data.data(), out.data());
  if (r < 0) return {};
  out.resize(4 + static_cast<size_t>(r));
  return out;
}

Bytes Decode(const Bytes& packed, int32_t* result) {
  if (packed.size() < 4) return {};
  // The header is little-endian: 00 01 00 00 gives 256. The top byte is shifted unsigned to keep
  // it out of int's sign bit.
  int32_t size =
      static_cast<int32_t>(packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<uint32_t>(packed[3]) << 24);
  Bytes out(size > 0 ? static_cast<size_t>(size) : 0);
  int32_t r =
      LzhDecodeEx(0, size, nullptr, nullptr, packed.data() + 4, static_cast<int32_t>(packed.size() - 4), out.data());
  if (result) *result = r;
  // A short result trims the buffer; a negative one leaves it at full size, so failure shows only
  // in the result.
  if (r >= 0 && static_cast<size_t>(r) < out.size()) out.resize(static_cast<size_t>(r));
  return out;
}

StreamBuilder::StreamBuilder() { HuffCreate(); }

StreamBuilder::~StreamBuilder() { HuffDestroy(); }

void StreamBuilder::Bits(int n, uint32_t bits) {
  for (int i = n - 1; i >= 0; i--) bits_.push_back((bits >> i) & 1);
}

// Climbs from the symbol's node to the root, where an odd node is a 1 branch. The climb meets the
// last bit first, so each is put in front.
std::string CodeOf(int symbol) {
  std::string code;
  for (unsigned k = HuffParent[NODE_COUNT + symbol]; k != ROOT_NODE; k = HuffParent[k])
    code.insert(code.begin(), (k & 1) ? '1' : '0');
  return code;
}

void StreamBuilder::Symbol(int symbol) {
  // The code must be written before the update, because a decoder reads it with the model as it
  // stood until then.
  for (char c : CodeOf(symbol)) bits_.push_back(c == '1');
  HuffUpdate(static_cast<int16_t>(symbol));
}

void StreamBuilder::Literal(uint8_t b) { Symbol(b); }

void StreamBuilder::Match(int length, int offset) {
  Symbol(length + MATCH_BASE);
  int u = offset >> 6;
  // Codes sit at the top of a byte, so a 3-bit one is shifted down by 5. Offset 4095 gives u = 63
  // and low bits 63.
  Bits(OffsetLength[u], OffsetCode[u] >> (8 - OffsetLength[u]));
  Bits(6, static_cast<uint32_t>(offset & 0x3F));
}

Bytes StreamBuilder::Finish() {
  // Ten bits, for example, fill two bytes, and the 0xFF makes three.
  Bytes out((bits_.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits_.size(); i++)
    if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
  out.push_back(0xFF);
  return out;
}

FILE* StreamOf(const Bytes& data) {
  FILE* fp = std::tmpfile();
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), fp);
  std::rewind(fp);
  return fp;
}

Bytes ContentsOf(FILE* fp) {
  std::fflush(fp);
  std::rewind(fp);
  Bytes out;
  int c;
  while ((c = std::getc(fp)) != EOF) out.push_back(static_cast<uint8_t>(c));
  return out;
}

static int nFailAt;
static int nAllocations;

static void* CountingAlloc(size_t count, size_t size) {
  nAllocations++;
  // Only the n-th request fails; later ones succeed.
  if (nFailAt != 0 && nAllocations == nFailAt) return nullptr;
  return std::calloc(count, size);
}

void FailNthAllocation(int n) {
  nFailAt = n;
  nAllocations = 0;
  // With 0 the hook is removed, so nothing is counted either.
  LzhSetAllocHook(n ? CountingAlloc : nullptr);
}

int AllocationsMade() { return nAllocations; }
