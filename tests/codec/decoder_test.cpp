// The decoder on hand-built streams, and on truncated, damaged and unwritable
// input and output.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "codec.h"
#include "codec_internal.h"
#include "corpus.h"
#include "reference.h"
#include "test_util.h"

namespace {

Bytes DecodeBody(const Bytes& body, int32_t limit, int32_t* result = nullptr) {
  Bytes out(static_cast<size_t>(limit));
  int32_t r = LzhDecodeEx(0, limit, nullptr, nullptr, body.data(), static_cast<int32_t>(body.size()), out.data());
  if (result) *result = r;
  return out;
}

// The same into a stream, whose sink takes whole words.
Bytes DecodeBodyToStream(const Bytes& body, int32_t limit, int32_t* result = nullptr) {
  FILE* fp = std::tmpfile();
  int32_t r = LzhDecodeEx(0, limit, nullptr, fp, body.data(), static_cast<int32_t>(body.size()), nullptr);
  if (result) *result = r;
  Bytes out = ContentsOf(fp);
  std::fclose(fp);
  return out;
}

Bytes Body(const Bytes& packed) { return Bytes(packed.begin() + 4, packed.end()); }

TEST(Decoder, HandBuiltSteps) {
  struct Case {
    const char* name;
    void (*build)(StreamBuilder&);
    Bytes out;
  };
  const Case cases[] = {
      {"literal zero first", [](StreamBuilder& b) { b.Literal(0x00); }, {0x00}},
      {"offset 0 repeats the last byte",
       [](StreamBuilder& b) {
         b.Literal('A');
         b.Match(60, 0);
       },
       Bytes(61, 'A')},
      {"a short pattern repeats",
       [](StreamBuilder& b) {
         b.Literal('a');
         b.Literal('b');
         b.Match(5, 1);
       },
       {'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
      {"the initial window is spaces",
       [](StreamBuilder& b) {
         b.Literal('x');
         b.Match(10, 200);
       },
       {'x', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
      {"and zeros from position 4036",
       [](StreamBuilder& b) {
         b.Literal('x');
         b.Match(4, 4094);  // from r + 1
       },
       {'x', 0, 0, 0, 0}},
      {"runs expand on output",
       [](StreamBuilder& b) {
         b.Literal(0xE7);
         b.Literal('q');
         b.Literal(9);
         b.Literal(0xE7);
         b.Literal(0xE7);
       },
       {'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 0xE7}},
      {"a match copied in words leaves the window after it as it was",
       [](StreamBuilder& b) {
         for (char c : std::string("ABCDEFGH")) b.Literal(static_cast<uint8_t>(c));
         b.Match(4, 7);
         b.Match(4, 4095);  // the old bytes just after the first match
       },
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'A', 'B', 'C', 'D', 0, 0, 0, 0}},
      {"a match over a marker expands it, words before it",
       [](StreamBuilder& b) {
         for (unsigned char c : std::string("abcdefghij\xE7\xE7k")) b.Literal(c);
         b.Match(16, 12);
       },
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',  'j', 0xE7, 'k', 'a', 'b',
        'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xE7, 'k', 'a',  'b', 'c'}},
  };
  for (const auto& c : cases) {
    Bytes body;
    {
      StreamBuilder b;
      c.build(b);
      body = b.Finish();
    }
    int32_t r;
    EXPECT_EQ(DecodeBody(body, static_cast<int32_t>(c.out.size()), &r), c.out) << c.name;
    EXPECT_EQ(r, static_cast<int32_t>(c.out.size())) << c.name;
    EXPECT_EQ(DecodeBodyToStream(body, static_cast<int32_t>(c.out.size()), &r), c.out) << c.name << ", to a stream";
    EXPECT_EQ(r, static_cast<int32_t>(c.out.size())) << c.name << ", to a stream";
  }
}

TEST(Decoder, LiteralBitsAndOffset4095) {
  // Fresh model: 0x00 is 110001110, then pad and trailer.
  int32_t r;
  EXPECT_EQ(DecodeBody({0xC7, 0x00, 0xFF}, 1, &r), Bytes{0x00});
  EXPECT_EQ(r, 1);
  // Symbol 312 (a match of 60) is 11000110; offset 4095 is 11111111 111111.
  // Distance 4096 is the position being written, still 0 in a fresh window.
  Bytes out = DecodeBody({0xC6, 0xFF, 0xFC, 0xFF}, 60, &r);
  EXPECT_EQ(r, 60);
  EXPECT_EQ(out, Bytes(60, 0x00));
}

// The codec's offset tables against the reference's, which are built from
// the code's description rather than copied.
TEST(Decoder, OffsetTablesFollowTheirDescription) {
  ASSERT_TRUE(ref::fOffsetCodeSound);
  for (int u = 0; u < 64; u++) {
    EXPECT_EQ(OffsetLength[u], ref::OffsetLength[u]) << u;
    EXPECT_EQ(OffsetCode[u], ref::OffsetCode[u]) << u;
  }
  for (int b = 0; b < 256; b++) {
    EXPECT_EQ(OffsetOfPrefix[b], ref::OffsetOfPrefix[b]) << b;
    EXPECT_EQ(LengthOfPrefix[b], ref::LengthOfPrefix[b]) << b;
  }
}

TEST(Decoder, LimitZeroReadsNothingButStillAllocates) {
  FILE* in = StreamOf({0x12, 0x34});
  FailNthAllocation(-1);
  EXPECT_EQ(LzhDecode(0, 0, in, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(AllocationsMade(), 5);
  FailNthAllocation(0);
  EXPECT_EQ(std::ftell(in), 0);
  std::fclose(in);
}

TEST(Decoder, ReadsExactlyTheStreamAndTheTrailerLast) {
  for (size_t n : {1u, 2u, 7u, 100u, 4096u, 30001u}) {
    Bytes data = corpus::Binary(n, n);
    Bytes packed = Encode(data);
    Bytes twice = packed;
    twice.insert(twice.end(), packed.begin() + 4, packed.end());  // another stream behind it
    FILE* in = StreamOf(Bytes(twice.begin() + 4, twice.end()));
    FILE* out = std::tmpfile();
    int32_t r = LzhDecode(0, static_cast<int32_t>(n), in, out, nullptr, nullptr);
    EXPECT_EQ(r, static_cast<int32_t>(n));
    EXPECT_EQ(std::ftell(in), static_cast<long>(packed.size() - 4)) << n;
    EXPECT_EQ(ContentsOf(out), data) << n;
    std::fclose(in);
    std::fclose(out);

    // From memory too, with room behind the stream: the bytes read are the
    // same whichever way the bits were taken.
    Bytes back(n);
    EXPECT_EQ(LzhDecodeEx(0, static_cast<int32_t>(n), nullptr, nullptr, twice.data() + 4,
                          static_cast<int32_t>(twice.size() - 4), back.data()),
              static_cast<int32_t>(n));
    EXPECT_EQ(cbCodecIn, static_cast<int32_t>(packed.size() - 4)) << n;
    EXPECT_EQ(hpCodecIn, twice.data() + packed.size()) << n;
    EXPECT_EQ(back, data) << n;
  }
}

TEST(Decoder, CountsWithoutASink) {
  Bytes data = corpus::Runs(50000);
  Bytes packed = Encode(data);
  Bytes body = Body(packed);
  EXPECT_EQ(LzhDecodeEx(0, 50000, nullptr, nullptr, body.data(), static_cast<int32_t>(body.size()), nullptr), 50000);
}

// A stream cut anywhere stops at the end of its input and says so, from
// memory (never reading past the given size) and from a stream.
TEST(Decoder, TruncatedInputStopsAndIsReported) {
  Bytes data = corpus::Text(60000);
  Bytes packed = Encode(data);
  Bytes body = Body(packed);
  // The cuts near the end fall where the word-at-a-time reader hands over to
  // the byte reader.
  std::vector<size_t> cuts = {0, 1, 2, 3, 7, 8, 9, 100, body.size() / 2};
  for (size_t back = 12; back >= 1; back--) cuts.push_back(body.size() - back);
  for (size_t cut : cuts) {
    // An exact-size copy, so that any read past it is an overflow.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[cut ? cut : 1]);
    std::memcpy(exact.get(), body.data(), cut);
    Bytes out(data.size());
    int32_t r = LzhDecodeEx(0, static_cast<int32_t>(data.size()), nullptr, nullptr, exact.get(),
                            static_cast<int32_t>(cut), out.data());
    EXPECT_EQ(r, LZH_FAILED) << cut;
    EXPECT_EQ(LzhLastError(), LZH_ETRUNCATED) << cut;
    EXPECT_TRUE(LzhInputOverrun());
    int32_t got = LzhLastCount();
    EXPECT_LE(got, static_cast<int32_t>(data.size()));
    if (cut == body.size() / 2) {
      EXPECT_GT(got, static_cast<int32_t>(data.size() / 3));
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + got / 2, data.begin()));
    }

    FILE* in = StreamOf(Bytes(body.begin(), body.begin() + static_cast<long>(cut)));
    EXPECT_EQ(LzhDecode(0, static_cast<int32_t>(data.size()), in, nullptr, nullptr, nullptr), LZH_FAILED) << cut;
    EXPECT_EQ(LzhLastError(), LZH_ETRUNCATED) << cut;
    EXPECT_EQ(LzhLastCount(), got) << cut << ": stream and memory disagree";
    std::fclose(in);
  }
}

TEST(Decoder, DamagedSizeHeaderEnds) {
  Bytes body = Body(Encode(corpus::Text(3000)));
  FILE* in = StreamOf(body);
  FILE* out = std::tmpfile();
  EXPECT_EQ(LzhDecode(0, 0x7FFFFFFF, in, out, nullptr, nullptr), LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_ETRUNCATED);
  EXPECT_LT(ContentsOf(out).size(), 100000u);
  std::fclose(in);
  std::fclose(out);

  // A negative size is refused before anything is read.
  in = StreamOf(body);
  EXPECT_EQ(LzhDecode(0, -5, in, nullptr, nullptr, nullptr), LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_EBADSIZE);
  EXPECT_EQ(std::ftell(in), 0);
  std::fclose(in);
}

// At the end of its input the byte reader merges its end mark over bits the
// lookup table has used, and reads such a step again bit by bit from the
// root: the step, the model's count of it and the bytes written must be the
// reference's, wherever the input is cut.
TEST(Decoder, CutsAtEveryPlaceEndAsTheReferenceDoes) {
  for (const Bytes& data : {corpus::Binary(2500), corpus::Random(1200)}) {
    Bytes body = Body(Encode(data));
    const int32_t limit = static_cast<int32_t>(data.size());
    for (size_t cut = 0; cut < body.size(); cut++) {
      std::unique_ptr<uint8_t[]> exact(new uint8_t[cut ? cut : 1]);
      std::memcpy(exact.get(), body.data(), cut);
      for (int16_t pass : {0, 1}) {
        int32_t r = LzhDecodeEx(pass, limit, nullptr, nullptr, exact.get(), static_cast<int32_t>(cut), nullptr);
        int32_t count = LzhLastCount();
        ASSERT_EQ(r, ref::LzhDecodeEx(pass, limit, nullptr, nullptr, exact.get(), static_cast<int32_t>(cut), nullptr))
            << "cut " << cut << " pass " << pass;
        ASSERT_EQ(count, ref::LzhLastCount()) << "cut " << cut << " pass " << pass;
      }
    }
  }
}

TEST(Decoder, DamagedStreamsEndWithinTheirInput) {
  Bytes body = Body(Encode(corpus::Binary(20000)));
  corpus::Rng rng(3);
  for (int t = 0; t < 200; t++) {
    Bytes bad = body;
    for (int k = 0; k < 1 + t % 5; k++)
      bad[rng.Below(static_cast<uint32_t>(bad.size()))] ^= static_cast<uint8_t>(1 + rng.Below(255));
    bad.resize(bad.size() - rng.Below(static_cast<uint32_t>(bad.size())));
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bad.size()]);
    std::memcpy(exact.get(), bad.data(), bad.size());
    int32_t limit = static_cast<int32_t>(rng.Below(3) == 0 ? 0x7FFFFFFF : 20000);
    int16_t pass = static_cast<int16_t>(t & 1);
    int32_t r = LzhDecodeEx(pass, limit, nullptr, nullptr, exact.get(), static_cast<int32_t>(bad.size()), nullptr);
    EXPECT_TRUE(r == LZH_FAILED || r >= 0);
    // Damaged data decodes to the same bytes, and ends in the same place, as
    // in the plain reference, from memory and from a stream.
    int32_t count = LzhLastCount();
    EXPECT_EQ(r,
              ref::LzhDecodeEx(pass, limit, nullptr, nullptr, exact.get(), static_cast<int32_t>(bad.size()), nullptr));
    EXPECT_EQ(count, ref::LzhLastCount());
    if (limit == 20000 && !pass) {
      FILE* in = StreamOf(bad);
      FILE* out = std::tmpfile();
      EXPECT_EQ(LzhDecode(0, limit, in, out, nullptr, nullptr), r);
      Bytes want(20000, 0);
      ref::LzhDecodeEx(0, limit, nullptr, nullptr, exact.get(), static_cast<int32_t>(bad.size()), want.data());
      want.resize(static_cast<size_t>(count));
      EXPECT_EQ(ContentsOf(out), want) << "case " << t;
      std::fclose(in);
      std::fclose(out);
    }
  }
}

TEST(Decoder, PassThroughIntoMemoryNeverOverrunsItsSize) {
  // Escaped markers: two coded bytes count one, so the coded form is twice
  // the decoded size and cannot fit.
  Bytes data(3000, 0xE7);
  for (size_t i = 0; i < data.size(); i += 3) data[i] = static_cast<uint8_t>(i);
  Bytes body = Body(Encode(data));
  Bytes sink(data.size() + 64, 0xAA);
  int32_t r = LzhDecodeEx(1, static_cast<int32_t>(data.size()), nullptr, nullptr, body.data(),
                          static_cast<int32_t>(body.size()), sink.data());
  EXPECT_EQ(r, LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_ESINKFULL);
  for (size_t i = data.size(); i < sink.size(); i++) ASSERT_EQ(sink[i], 0xAA) << "overrun at " << i;
  // The count is that of the whole items that were written.
  int32_t count = LzhLastCount();
  FILE* written = StreamOf(Bytes(sink.begin(), sink.begin() + static_cast<long>(data.size())));
  Bytes expanded(static_cast<size_t>(count));
  RleExpand(written, count, expanded.data());
  std::fclose(written);
  EXPECT_TRUE(std::equal(expanded.begin(), expanded.end(), data.begin()));

  // The same when the room runs out in plain text, which long matches copy
  // whole: the first match that does not fit goes item by item, as the
  // reference writes it.
  Bytes mixed(data.begin(), data.begin() + 2400);
  Bytes text = corpus::Text(6000);
  mixed.insert(mixed.end(), text.begin(), text.end());
  body = Body(Encode(mixed));
  for (int32_t limit : {static_cast<int32_t>(mixed.size()), 3000, 3011}) {
    Bytes got(static_cast<size_t>(limit) + 64, 0xAA), want(got);
    r = LzhDecodeEx(1, limit, nullptr, nullptr, body.data(), static_cast<int32_t>(body.size()), got.data());
    count = LzhLastCount();
    EXPECT_EQ(r,
              ref::LzhDecodeEx(1, limit, nullptr, nullptr, body.data(), static_cast<int32_t>(body.size()), want.data()))
        << limit;
    EXPECT_EQ(count, ref::LzhLastCount()) << limit;
    EXPECT_EQ(got, want) << limit;
  }

  // Runs shrink in coded form: that fits, and expands back to the data.
  Bytes runs = corpus::Runs(5000);
  body = Body(Encode(runs));
  Bytes coded(runs.size());
  r = LzhDecodeEx(1, static_cast<int32_t>(runs.size()), nullptr, nullptr, body.data(),
                  static_cast<int32_t>(body.size()), coded.data());
  EXPECT_GE(r, static_cast<int32_t>(runs.size()));
  FILE* fp = StreamOf(coded);
  Bytes back(runs.size());
  RleExpand(fp, static_cast<int32_t>(runs.size()), back.data());
  std::fclose(fp);
  EXPECT_EQ(back, runs);
}

TEST(Decoder, FailedWritesAreReported) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  Bytes body = Body(Encode(corpus::Text(100000)));
  EXPECT_EQ(LzhDecodeEx(0, 100000, nullptr, full, body.data(), static_cast<int32_t>(body.size()), nullptr), LZH_FAILED);
  EXPECT_EQ(LzhLastError(), LZH_EWRITE);
  std::fclose(full);
}

TEST(Decoder, AllocationFailuresTouchNothing) {
  Bytes body = Body(Encode(corpus::Text(1000)));
  for (int n = 1; n <= 5; n++) {
    FILE* in = StreamOf(body);
    Bytes sink(1000, 0xAA);
    FailNthAllocation(n);
    EXPECT_EQ(LzhDecode(0, 1000, in, nullptr, nullptr, sink.data()), LZH_NOMEM) << n;
    EXPECT_EQ(LzhLastError(), LZH_ENOMEM);
    FailNthAllocation(0);
    EXPECT_EQ(std::ftell(in), 0) << n;
    EXPECT_EQ(sink, Bytes(1000, 0xAA)) << n;
    std::fclose(in);
  }
}

}  // namespace
