// Round trips over every class of input, bit for bit against the reference
// transcription, through memory and through streams.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "codec.h"
#include "codec_internal.h"
#include "corpus.h"
#include "reference.h"
#include "test_util.h"

namespace {

struct Class {
  const char* name;
  Bytes (*make)(size_t n);
};

const Class kClasses[] = {
    {"text", [](size_t n) { return corpus::Text(n); }},
    {"binary", [](size_t n) { return corpus::Binary(n); }},
    {"random", [](size_t n) { return corpus::Random(n); }},
    {"runs", [](size_t n) { return corpus::Runs(n); }},
    {"deep trees", [](size_t n) { return corpus::DeepTrees(n); }},
    {"repetitive", [](size_t n) { return corpus::Repetitive(n); }},
    // Every other byte one value, a new one every 3,000 bytes: its leaf
    // climbs near the root and the old one sinks, so subtrees trade places
    // at the top of the tree, where the decoder's lookup entries change.
    {"half of it one byte, another every 3000",
     [](size_t n) {
       corpus::Rng rng(7);
       Bytes v(n);
       for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i % 2 ? rng.Next() >> 24 : i / 3000 * 37);
       return v;
     }},
    // Keys that repeat ones far down a chain-like tree: the replacements
    // happen past the steps that pick links without branches.
    {"deep trees, then their last stretch again",
     [](size_t n) {
       size_t k = n / 4 < 2000 ? n / 4 : 2000;
       Bytes v = corpus::DeepTrees(n - k);
       v.insert(v.end(), v.end() - static_cast<std::ptrdiff_t>(k), v.end());
       return v;
     }},
};

TEST(RoundTrip, EveryClassMatchesTheReferenceAndDecodes) {
  for (const auto& c : kClasses) {
    for (size_t n : {1u, 3u, 59u, 61u, 1023u, 1024u, 1025u, 4097u, 65537u, 300001u}) {
      Bytes data = c.make(n);
      Bytes packed = Encode(data);
      ASSERT_EQ(packed, RefEncode(data)) << c.name << " " << n;
      int32_t r;
      ASSERT_EQ(Decode(packed, &r), data) << c.name << " " << n;
      ASSERT_EQ(r, static_cast<int32_t>(n));
      Bytes viaRef(n);
      ASSERT_EQ(ref::LzhDecodeEx(0, static_cast<int32_t>(n), nullptr, nullptr, packed.data() + 4,
                                 static_cast<int32_t>(packed.size() - 4), viaRef.data()),
                static_cast<int32_t>(n));
      ASSERT_EQ(viaRef, data) << c.name << " " << n;
    }
  }
}

// Long inputs have their matches found on threads of their own; with any
// number of them, or none, the encoder gives the same bytes.
TEST(RoundTrip, FinderThreadsGiveTheSameBytes) {
  for (const auto& c : kClasses) {
    Bytes data = c.make(150000);
    LzhSetEncoderThreads(1);
    Bytes single = Encode(data);
    for (int16_t threads : {2, 3, 8, 0}) {
      LzhSetEncoderThreads(threads);
      EXPECT_EQ(Encode(data), single) << c.name << ", " << threads << " threads";
    }
  }
}

// A finder that falls far behind the others, its positions never the start
// of a step for long stretches, must still leave every score where the coder
// reads it. The pace hook holds finder 0 back; "half of it one byte" gives it
// few of the steps.
TEST(RoundTrip, AFinderFarBehindTheOthers) {
  pfnFinderPace = [](unsigned id, uint32_t) {
    if (id == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  for (const Class* c : {&kClasses[0], &kClasses[1], &kClasses[6]}) {
    Bytes data = c->make(300000);
    LzhSetEncoderThreads(1);
    Bytes single = Encode(data);
    LzhSetEncoderThreads(5);
    EXPECT_EQ(Encode(data), single) << c->name;
  }
  pfnFinderPace = nullptr;
  LzhSetEncoderThreads(0);
}

// Short inputs through the finder threads as well: random bytes without
// markers code to themselves, so these lengths put the input's end on either
// side of the least the finders take (119 coded bytes, which write each of
// the window's mirrored bytes), of the window, and of the first hand-over.
TEST(RoundTrip, FinderThreadsAtTheEdges) {
  Bytes noMarkers = corpus::Random(70000);
  for (auto& b : noMarkers)
    if (b == 0xE7) b = 0x7E;
  for (size_t n : {0u, 1u, 60u, 118u, 119u, 120u, 4095u, 4096u, 4155u, 4156u, 4157u, 65535u, 65536u, 65537u, 70000u}) {
    Bytes data(noMarkers.begin(), noMarkers.begin() + static_cast<std::ptrdiff_t>(n));
    Bytes want = RefEncode(data);
    cbEncoderPipeMin = 0;
    Bytes split = Encode(data);
    cbEncoderPipeMin = 0x10000;
    EXPECT_EQ(split, want) << n;
  }
  // Short runs of spaces at the start match into the window's initial
  // spaces, whose positions went into the trees in falling order, before the
  // first step.
  for (size_t lead : {1u, 3u, 4u, 30u, 61u}) {
    Bytes data;
    for (size_t i = 0; data.size() < lead; i++) data.push_back(i % 5 == 4 ? 'x' : ' ');
    Bytes text = corpus::Text(3000);
    data.insert(data.end(), text.begin(), text.end());
    cbEncoderPipeMin = 0;
    Bytes split = Encode(data);
    cbEncoderPipeMin = 0x10000;
    EXPECT_EQ(split, RefEncode(data)) << lead;
  }
}

TEST(RoundTrip, StreamsGiveTheSameBytesAsMemory) {
  for (const auto& c : kClasses) {
    Bytes data = c.make(150001);
    Bytes packed = Encode(data);
    FILE* in = StreamOf(data);
    FILE* out = std::tmpfile();
    ASSERT_EQ(LzhEncode(static_cast<int32_t>(data.size()), in, out, nullptr, nullptr),
              static_cast<int32_t>(packed.size() - 4));
    EXPECT_EQ(ContentsOf(out), packed) << c.name;
    std::fclose(in);
    std::fclose(out);

    in = StreamOf(Bytes(packed.begin() + 4, packed.end()));
    out = std::tmpfile();
    ASSERT_EQ(LzhDecode(0, static_cast<int32_t>(data.size()), in, out, nullptr, nullptr),
              static_cast<int32_t>(data.size()));
    EXPECT_EQ(ContentsOf(out), data) << c.name;
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(RoundTrip, PassThroughGivesTheCodedForm) {
  for (const auto& c : kClasses) {
    Bytes data = c.make(40000);
    Bytes packed = Encode(data);
    FILE* coded = std::tmpfile();
    int32_t r = LzhDecode(1, static_cast<int32_t>(data.size()), nullptr, coded, packed.data() + 4, nullptr);
    EXPECT_GE(r, static_cast<int32_t>(data.size())) << c.name;
    std::rewind(coded);
    Bytes back(data.size());
    RleExpand(coded, static_cast<int32_t>(data.size()), back.data());
    std::fclose(coded);
    EXPECT_EQ(back, data) << c.name;
  }
}

// Small inputs of mixed make-up, many of them, against the reference.
TEST(RoundTrip, ManySmallMixedInputs) {
  corpus::Rng rng(99);
  for (int t = 0; t < 400; t++) {
    size_t n = rng.Below(3000);
    Bytes data;
    while (data.size() < n) {
      switch (rng.Below(5)) {
        case 0:
          data.insert(data.end(), 1 + rng.Below(300), static_cast<uint8_t>(rng.Below(3) ? rng.Next() : 0xE7));
          break;
        case 1:
          for (uint32_t i = 0, k = 1 + rng.Below(20); i < k; i++) data.push_back(static_cast<uint8_t>(rng.Next()));
          break;
        case 2:
          if (!data.empty()) {
            size_t from = rng.Below(static_cast<uint32_t>(data.size()));
            size_t k = 1 + rng.Below(80);
            for (size_t i = 0; i < k; i++) data.push_back(data[from + i]);
          }
          break;
        case 3: data.push_back(0xE7); break;
        default: {
          Bytes s = corpus::Text(1 + rng.Below(40), rng.Next());
          data.insert(data.end(), s.begin(), s.end());
        }
      }
    }
    data.resize(n);
    Bytes packed = Encode(data);
    ASSERT_EQ(packed, RefEncode(data)) << "case " << t;
    ASSERT_EQ(Decode(packed), data) << "case " << t;
  }
}

}  // namespace
