// The run-length layer in both directions, the sink's limit and counting, and
// the stand-alone expansion from a stream.
#include <gtest/gtest.h>

#include "codec.h"
#include "codec_internal.h"
#include "test_util.h"

namespace {

Bytes Rep(size_t n, uint8_t b) { return Bytes(n, b); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The coded form the encoder's reader delivers for `data`.
Bytes RleCode(const Bytes& data) {
  // The reset comes before the input fields are set, and the loop below relies on cbCodecIn
  // starting at 0 for each case.
  CodecResetState();
  EXPECT_EQ(HuffCreate(), 0);
  hpCodecIn = data.data();
  fRleInput = 1;
  cbInLimit = static_cast<int32_t>(data.size());
  // The loop stops on raw bytes consumed, not on coded bytes delivered, so the expected forms hold
  // only if the count reaches the limit together with the last coded byte. Three markers, for
  // example, must yield six bytes before cbCodecIn is 3. Empty data gives an empty result.
  Bytes out;
  while (cbCodecIn < cbInLimit) out.push_back(static_cast<uint8_t>(CodecReadByte()));
  EXPECT_EQ(cbCodecIn, static_cast<int32_t>(data.size()));
  HuffDestroy();
  return out;
}

// The count is the codec's own tally. It is kept beside the bytes because the two differ in
// pass-through and when there is no sink.
struct Expanded {
  Bytes bytes;
  int32_t count;
};

// Feeds coded bytes through the output side into memory (or, with toMemory
// false, into no sink at all).
Expanded Expand(const Bytes& coded, bool passThrough = false, int32_t limit = 0, bool toMemory = true) {
  CodecResetState();
  Bytes sink(4096, 0xAA);
  fRleOutput = 1;
  fPassThrough = passThrough;
  // A limit of 0 stands for no limit: the cases that pass 0 expect their input to be taken in
  // full.
  cbOutLimit = limit;
  cbMemOutRoom = static_cast<int32_t>(sink.size());
  hpCodecOut = toMemory ? sink.data() : nullptr;
  for (uint8_t b : coded) CodecWriteByte(b);
  // Writing moves hpCodecOut along the sink, so its distance from the start is the number of bytes
  // written. Without a sink there is no pointer to subtract from.
  size_t written = toMemory ? static_cast<size_t>(hpCodecOut - sink.data()) : 0;
  sink.resize(written);
  return {sink, cbCodecOut};
}

// A run becomes the marker 0xE7, the byte and a count, and the run's last byte follows plain: 5
// equal bytes give a count of 4, and 401 give 200 + 200 + 1. Four equal bytes would still take
// four bytes when coded, so they stay as they are.
TEST(RunLength, CodingOfRunsAndMarkers) {
  // Alternating 0 and 1 keeps the filler free of runs. Its 1,016 bytes leave 8 before the 1,024
  // mark, so the 16 equal bytes that follow are coded as two runs of 8, each with a count of 7 and
  // a plain byte.
  Bytes filler;
  for (int i = 0; i < 1016; i++) filler.push_back(static_cast<uint8_t>(i & 1));
  struct {
    const char* name;
    Bytes data;
    Bytes coded;
  } const cases[] = {
      {"five equal bytes", Rep(5, 0x41), {0xE7, 0x41, 4, 0x41}},
      {"four stay plain", Rep(4, 0x41), Rep(4, 0x41)},
      {"201 equal bytes", Rep(201, 0x41), {0xE7, 0x41, 200, 0x41}},
      {"202 equal bytes", Rep(202, 0x41), {0xE7, 0x41, 200, 0x41, 0x41}},
      {"401 equal bytes", Rep(401, 0x41), {0xE7, 0x41, 200, 0xE7, 0x41, 200, 0x41}},
      {"markers are escaped, never run", Rep(3, 0xE7), Rep(6, 0xE7)},
      {"a run of markers", Rep(5, 0xE7), Rep(10, 0xE7)},
      {"run then other byte", Cat({Rep(6, 0x20), {0x21}}), {0xE7, 0x20, 5, 0x20, 0x21}},
      {"zero count bytes are data", Rep(7, 0x00), {0xE7, 0x00, 6, 0x00}},
      {"run across the block boundary", Cat({filler, Rep(16, 0x41), {0x42}}),
       Cat({filler, {0xE7, 0x41, 7, 0x41}, {0xE7, 0x41, 7, 0x41}, {0x42}})},
  };
  for (const auto& c : cases) EXPECT_EQ(RleCode(c.data), c.coded) << c.name;
}

// The byte after a marker settles the item. A second 0xE7 completes an escape, so the 0x05 in the
// last case is data. Any other byte waits for a count, where 0xE7 simply means 231 and 0 writes
// nothing.
TEST(RunLength, ExpansionOfItems) {
  struct {
    const char* name;
    Bytes coded;
    Bytes data;
  } const cases[] = {
      {"empty run", {0xE7, 0x41, 0}, {}},
      {"count that looks like a marker", {0xE7, 0x41, 0xE7}, Rep(231, 0x41)},
      {"escaped marker", {0x40, 0xE7, 0xE7, 0x40}, {0x40, 0xE7, 0x40}},
      {"run of 255", {0xE7, 0x00, 255}, Rep(255, 0x00)},
      {"marker, run byte E7 is an escape", {0xE7, 0xE7, 0x05}, {0xE7, 0x05}},
  };
  for (const auto& c : cases) {
    Expanded e = Expand(c.coded);
    EXPECT_EQ(e.bytes, c.data) << c.name;
    EXPECT_EQ(e.count, static_cast<int32_t>(c.data.size())) << c.name;
  }
}

TEST(RunLength, LimitsCountingAndPassThrough) {
  // When expanding, the limit may fall inside a run: 3 of its 5 bytes are written and counted.
  Expanded cut = Expand({0xE7, 0x41, 5}, false, 3);
  EXPECT_EQ(cut.bytes, Rep(3, 0x41));
  EXPECT_EQ(cut.count, 3);

  // With no sink the tally still runs: 1 plain byte and a run of 9 make 10.
  Expanded counted = Expand({0x01, 0xE7, 0x41, 9}, false, 0, false);
  EXPECT_TRUE(counted.bytes.empty());
  EXPECT_EQ(counted.count, 10);

  Expanded pass = Expand({0xE7, 0x41, 5});
  EXPECT_EQ(pass.count, 5);
  // The three coded bytes go out unchanged, yet the count is 5, the size they expand to.
  pass = Expand({0xE7, 0x41, 5}, true);
  EXPECT_EQ(pass.bytes, Bytes({0xE7, 0x41, 5}));
  EXPECT_EQ(pass.count, 5);

  // Pass-through counts each item as it expands, and an item that begins at
  // or beyond the limit is neither written nor counted.
  struct {
    const char* name;
    Bytes coded;
    int32_t limit;
    Bytes written;
    int32_t count;
  } const cases[] = {
      {"escape counts one", {0xE7, 0xE7, 0x41}, 0, {0xE7, 0xE7, 0x41}, 2},
      {"empty run counts nothing", {0xE7, 0x41, 0, 0x42}, 0, {0xE7, 0x41, 0, 0x42}, 1},
      {"item crossing the limit is whole", {0x41, 0xE7, 0x42, 9}, 3, {0x41, 0xE7, 0x42, 9}, 10},
      {"items after the limit are dropped", {0x41, 0x42, 0xE7, 0x43, 9, 0xE7, 0xE7}, 2, {0x41, 0x42}, 2},
      {"no count goes down", {0xE7, 0x41, 9, 0xE7, 0x41, 2, 0xE7, 0xE7}, 5, {0xE7, 0x41, 9}, 9},
  };
  // In the crossing case the count is 1 when the run begins, below the limit of 3, so the whole
  // item is written and the count becomes 1 + 9 = 10. In the last case the first run already
  // brings it to 9, past 5, and the later items leave it there.
  for (const auto& c : cases) {
    Expanded e = Expand(c.coded, true, c.limit);
    EXPECT_EQ(e.bytes, c.written) << c.name;
    EXPECT_EQ(e.count, c.count) << c.name;
  }
}

// Past the end of the stream, expansion goes on as if it read 0xFF bytes until the limit is
// reached. A pending marker takes one as its run byte and one as a count of 255, and the limit
// cuts that run to the 4 bytes still wanted.
TEST(RleExpandFromStream, ExpandsAndPadsAShortStreamWithFF) {
  struct {
    const char* name;
    Bytes stream;
    int32_t limit;
    Bytes out;
  } const cases[] = {
      {"whole", {0x41, 0xE7, 0x42, 3, 0xE7, 0xE7}, 5, {0x41, 0x42, 0x42, 0x42, 0xE7}},
      {"short: plain FF", {0x41, 0x42}, 5, {0x41, 0x42, 0xFF, 0xFF, 0xFF}},
      {"short: pending marker takes FF FF as a run", {0x41, 0xE7}, 5, {0x41, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"stops at the limit", {0xE7, 0x30, 200, 0x31}, 7, Rep(7, 0x30)},
  };
  for (const auto& c : cases) {
    FILE* fp = StreamOf(c.stream);
    // The expected size equals the limit in these cases, so the first of the eight spare 0xAA
    // bytes shows a write beyond it.
    Bytes out(c.out.size() + 8, 0xAA);
    EXPECT_EQ(RleExpand(fp, c.limit, out.data()), 0) << c.name;
    std::fclose(fp);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.out.size())), c.out) << c.name;
    EXPECT_EQ(out[c.out.size()], 0xAA) << c.name << ": wrote past the limit";
  }
  // The stream expands to 9 bytes and the 0xFF padding supplies the other 91, hence the count of
  // 100.
  FILE* fp = StreamOf({0xE7, 0x41, 9});
  EXPECT_EQ(RleExpand(fp, 100, nullptr), 0);  // counts only
  std::fclose(fp);
  EXPECT_EQ(LzhLastCount(), 100);
}

}  // namespace
