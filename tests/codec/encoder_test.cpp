// The encoder's exact output on small inputs, its failures, and the bound on
// its output size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codec.h"
#include "codec_internal.h"
#include "corpus.h"
#include "test_util.h"

namespace {

Bytes Header(uint32_t n) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
          static_cast<uint8_t>(n >> 24)};
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Encoder, EmptyInput) {
  Bytes out(16, 0xAA);
  EXPECT_EQ(LzhEncode(0, nullptr, nullptr, out.data(), out.data()), 3);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes({0, 0, 0, 0, 0xC7, 0x00, 0xFF, 0xAA}));
  Bytes sink(4, 0xAA);
  EXPECT_EQ(LzhDecodeEx(0, 0, nullptr, nullptr, out.data() + 4, 3, sink.data()), 0);
  EXPECT_EQ(sink, Bytes(4, 0xAA));
}

TEST(Encoder, ExactStreamsForSmallInputs) {
  struct Case {
    const char* name;
    Bytes data;
    void (*steps)(StreamBuilder&);
  };
  const Case cases[] = {
      {"one byte", {'z'}, [](StreamBuilder& b) { b.Literal('z'); }},
      {"four leading spaces match the initial window at offset 0",
       {' ', ' ', ' ', ' ', 'x'},
       [](StreamBuilder& b) {
         b.Match(4, 0);
         b.Literal('x');
       }},
      {"five leading spaces are a run item first",
       {' ', ' ', ' ', ' ', ' ', 'x'},
       [](StreamBuilder& b) {
         b.Literal(0xE7);
         b.Literal(' ');
         b.Literal(4);
         b.Literal(' ');
         b.Literal('x');
       }},
      {"a repeat matches back, nearest first",
       {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', '.'},
       [](StreamBuilder& b) {
         b.Literal('a');
         b.Literal('b');
         b.Literal('c');
         b.Literal('d');
         b.Match(8, 3);
         b.Literal('.');
       }},
      {"data byte E7 is escaped",
       {0xE7, 0x01},
       [](StreamBuilder& b) {
         b.Literal(0xE7);
         b.Literal(0xE7);
         b.Literal(0x01);
       }},
      // The zeros behind the data make the last key agree on 5 bytes; only 4 are left.
      {"the last match is cut to the bytes left",
       {'X', 0, 0, 0, 0, 'X', 0, 0, 0},
       [](StreamBuilder& b) {
         for (uint8_t c : Bytes{'X', 0, 0, 0, 0}) b.Literal(c);
         b.Match(4, 4);
       }},
      // The third "abcd" meets the oldest first, then the nearer one of equal length.
      {"of equally long matches the nearest wins", Text("abcdXabcdYabcdZ"),
       [](StreamBuilder& b) {
         for (char c : std::string("abcdX")) b.Literal(static_cast<uint8_t>(c));
         b.Match(4, 4);
         b.Literal('Y');
         b.Match(4, 4);
         b.Literal('Z');
       }},
      {"a longer match wins over a nearer one", Text("abcdeQabcdzabcdeS"),
       [](StreamBuilder& b) {
         for (char c : std::string("abcdeQ")) b.Literal(static_cast<uint8_t>(c));
         b.Match(4, 5);
         b.Literal('z');
         b.Match(5, 10);
         b.Literal('S');
       }},
      // The second copy agrees with the first on 30 bytes and takes its node, so
      // the third finds only the second, although the first agrees on 31.
      {"a match of 24 or more replaces the older position",
       Text("0123456789abcdefghijklmnopqrstx0123456789abcdefghijklmnopqrsty0123456789abcdefghijklmnopqrstx"),
       [](StreamBuilder& b) {
         for (char c : std::string("0123456789abcdefghijklmnopqrstx")) b.Literal(static_cast<uint8_t>(c));
         b.Match(30, 30);
         b.Literal('y');
         b.Match(30, 30);
         b.Literal('x');
       }},
  };
  for (const auto& c : cases) {
    Bytes want;
    {
      StreamBuilder b;
      c.steps(b);
      want = Cat(Header(static_cast<uint32_t>(c.data.size())), b.Finish());
    }
    EXPECT_EQ(Encode(c.data), want) << c.name;
    EXPECT_EQ(RefEncode(c.data), want) << c.name;
  }
}

TEST(Encoder, WritesOffsetCodesAndDeepSymbolsInFull) {
  // Offset 4095, which the encoder itself never chooses: 11111111 111111.
  CodecResetState();
  Bytes sink(8, 0);
  hpCodecOut = sink.data();
  CoderStart();
  EncodeOffset(4095);
  WriteBits(2, 0x0000);
  CoderFinish();
  EXPECT_EQ(Bytes(sink.begin(), sink.begin() + 2), Bytes({0xFF, 0xFC}));

  // A symbol more than 16 levels deep is written with all of its edges.
  ASSERT_EQ(HuffCreate(), 0);
  std::vector<int> weights = {1, 1};
  while (weights.back() + weights[weights.size() - 2] < 100)
    weights.push_back(weights.back() + weights[weights.size() - 2]);
  int chain = static_cast<int>(weights.size());
  for (int round = 0; round < 99; round++) {
    for (int s = chain; s < SYMBOL_COUNT; s++) HuffUpdate(static_cast<int16_t>(s));
    for (int s = 0; s < chain; s++)
      if (round < weights[s] - 1) HuffUpdate(static_cast<int16_t>(s));
  }
  int deepest = 0;
  for (int s = 1; s < SYMBOL_COUNT; s++)
    if (CodeOf(s).size() > CodeOf(deepest).size()) deepest = s;
  std::string code = CodeOf(deepest);
  ASSERT_GT(code.size(), 16u);
  std::fill(sink.begin(), sink.end(), 0);
  hpCodecOut = sink.data();
  CoderStart();
  WriteBits(3, 0xA000);  // 101, so the symbol does not start on a byte
  EncodeSymbol(static_cast<int16_t>(deepest));
  WriteBits(8, 0);
  CoderFinish();
  std::string bits;
  for (size_t i = 0; i < 3 + code.size(); i++) bits += (sink[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  EXPECT_EQ(bits, "101" + code);
  HuffDestroy();
}

TEST(Encoder, NegativeLengthIsRefused) {
  Bytes out(16, 0xAA);
  Bytes in(16, 0);
  EXPECT_EQ(LzhEncode(-1, nullptr, nullptr, in.data(), out.data()), LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_EBADSIZE);
  EXPECT_EQ(out, Bytes(16, 0xAA));
}

TEST(Encoder, ShortSourceStreamIsAFailure) {
  Bytes data = corpus::Text(1000);
  // Short and long lengths: a long one has its matches found on threads of their own.
  for (int32_t cb : {2000, 200000}) {
    FILE* in = StreamOf(cb > 2000 ? corpus::Text(100000) : data);
    FILE* out = std::tmpfile();
    EXPECT_EQ(LzhEncode(cb, in, out, nullptr, nullptr), LZH_FAILED) << cb;
    EXPECT_EQ(LzhLastError(), LZH_ESHORT) << cb;
    std::fclose(in);
    std::fclose(out);
  }

  // A memory source given a size below the length is short as well, and is
  // not read past that size.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[600]);
  std::copy(data.begin(), data.begin() + 600, exact.get());
  Bytes sink(LZH_MAX_ENCODED(1000));
  LzhSetInputLimit(600);
  EXPECT_EQ(LzhEncode(1000, nullptr, nullptr, exact.get(), sink.data()), LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_ESHORT);
  EXPECT_TRUE(LzhInputOverrun());

  // Exactly long enough: the same bytes as from memory.
  FILE* in = StreamOf(data);
  FILE* out = std::tmpfile();
  int32_t r = LzhEncode(1000, in, out, nullptr, nullptr);
  EXPECT_GT(r, 0);
  EXPECT_EQ(ContentsOf(out), Encode(data));
  std::fclose(in);
  std::fclose(out);
}

TEST(Encoder, FailedWritesAreReported) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  Bytes data = corpus::Random(100000);
  EXPECT_EQ(LzhEncode(100000, nullptr, full, data.data(), nullptr), LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_EWRITE);
  std::fclose(full);
}

TEST(Encoder, AllocationFailuresWriteNothing) {
  Bytes data = corpus::Text(500);
  for (int n = 1; n <= 9; n++) {
    Bytes out(LZH_MAX_ENCODED(500), 0xAA);
    FailNthAllocation(n);
    EXPECT_EQ(LzhEncode(500, nullptr, nullptr, data.data(), out.data()), LZH_NOMEM) << n;
    FailNthAllocation(0);
    EXPECT_EQ(out, Bytes(LZH_MAX_ENCODED(500), 0xAA)) << n;
  }
  FailNthAllocation(-1);
  Encode(data);
  EXPECT_EQ(AllocationsMade(), 9);
  FailNthAllocation(0);
}

// LZH_MAX_ENCODED holds for the inputs that code worst: random bytes, and
// random bytes half of which are markers (each coded twice).
TEST(Encoder, OutputStaysWithinTheDocumentedBound) {
  corpus::Rng rng(5);
  for (size_t n : {0u, 1u, 2u, 3u, 10u, 1000u, 70000u}) {
    Bytes random = corpus::Random(n, n);
    Bytes markers = random;
    for (auto& b : markers)
      if (rng.Below(2)) b = 0xE7;
    for (const Bytes* d : {&random, &markers}) {
      Bytes packed = Encode(*d);
      ASSERT_FALSE(packed.empty());
      EXPECT_LE(static_cast<int64_t>(packed.size()), LZH_MAX_ENCODED(n)) << n;
    }
  }
}

}  // namespace
