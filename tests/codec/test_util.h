// Helpers for the codec tests: whole-buffer coding, hand-built bit streams,
// temporary streams and a failing allocator.
#ifndef TESTS_CODEC_TEST_UTIL_H
#define TESTS_CODEC_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The whole compressed data (header included) of `data`, via memory.
Bytes Encode(const Bytes& data);
// The reference codec's encoding of `data`.
Bytes RefEncode(const Bytes& data);
// Decodes whole compressed data (header included) from memory with a known
// end; `result` receives LzhDecodeEx's result.
Bytes Decode(const Bytes& packed, int32_t* result = nullptr);

// The code of a symbol under the model as it now stands, as '0'/'1' text.
std::string CodeOf(int symbol);

// Builds a bit stream step by step under a fresh model, as the encoder would,
// so that a test can write what the encoder never does (offset 4095, damage).
// It owns the codec's model while it lives.
class StreamBuilder {
 public:
  StreamBuilder();
  ~StreamBuilder();
  void Literal(uint8_t b);
  void Match(int length, int offset);
  void Bits(int n, uint32_t bits);  // the n low bits of `bits`, first bit highest
  // The bits so far padded with zeros, then the byte 0xFF (no size header).
  Bytes Finish();

 private:
  void Symbol(int symbol);
  std::vector<bool> bits_;
};

// A temporary stream holding `data`, positioned at its start.
FILE* StreamOf(const Bytes& data);
// Everything in a stream from its start.
Bytes ContentsOf(FILE* fp);

// Allocation hook: the n-th allocation from now fails (0: none fail).
void FailNthAllocation(int n);
int AllocationsMade();

#endif
