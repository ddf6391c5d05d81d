// Speed of the codec on generated data: each class at 1 MB and 16 MB, in both
// directions, memory to memory and stream to stream. Throughput is in bytes of
// uncompressed data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codec.h"
#include "corpus.h"
#include "reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The values index kNames and travel as the first benchmark argument, so the enum and the name
// list must keep the same order.
enum Class { kText, kBinary, kRandom, kRuns, kDeep, kRepetitive, kMix };
const char* const kNames[] = {"text", "binary", "random", "runs", "deep_trees", "repetitive", "mix"};

// Generates each pair of class and size once and keeps it for the life of the process, so that
// benchmarks of one class work on the same bytes. The returned reference stays good while later
// calls add entries, because a std::map does not move its elements. A class without a case of its
// own gets the mix.
const Bytes& Data(int cls, size_t n) {
  static std::map<std::pair<int, size_t>, Bytes> cache;
  auto key = std::make_pair(cls, n);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Bytes d;
  switch (cls) {
    case kText: d = corpus::Text(n); break;
    case kBinary: d = corpus::Binary(n); break;
    case kRandom: d = corpus::Random(n); break;
    case kRuns: d = corpus::Runs(n); break;
    case kDeep: d = corpus::DeepTrees(n); break;
    case kRepetitive: d = corpus::Repetitive(n); break;
    default: d = corpus::Mix(n); break;
  }
  return cache[key] = std::move(d);
}

// The encoded form of Data(cls, n), cached in the same way. It is made by the codec under test,
// and both Decode and RefDecode read it.
const Bytes& Packed(int cls, size_t n) {
  static std::map<std::pair<int, size_t>, Bytes> cache;
  auto key = std::make_pair(cls, n);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const Bytes& d = Data(cls, n);
  // The buffer has to hold the worst case before the encoded length is known. The encoder's result
  // leaves out the 4-byte size in front, so the trimmed length is r + 4.
  Bytes out(static_cast<size_t>(LZH_MAX_ENCODED(d.size())));
  int32_t r = LzhEncode(static_cast<int32_t>(d.size()), nullptr, nullptr, d.data(), out.data());
  out.resize(4 + static_cast<size_t>(r));
  return cache[key] = std::move(out);
}

// Input and output buffer are ready before the loop, so neither generation nor allocation is
// timed.
void Encode(benchmark::State& state) {
  int cls = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  const Bytes& d = Data(cls, n);
  Bytes out(static_cast<size_t>(LZH_MAX_ENCODED(n)));
  int32_t r = 0;
  for (auto _ : state) {
    r = LzhEncode(static_cast<int32_t>(n), nullptr, nullptr, d.data(), out.data());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  // The four bytes are the size header, which r does not count. For n = 1048576 and r = 524284 the
  // ratio is 524288 / 1048576 = 0.5; smaller is better.
  state.counters["ratio"] = static_cast<double>(r + 4) / static_cast<double>(n);
  state.SetLabel(kNames[cls]);
}

// The encoder kept to the caller's thread, for the gain of the finder threads.
void EncodeOneThread(benchmark::State& state) {
  // The setting outlasts the call, so it is set to 0 after the run; otherwise the one-thread limit
  // would carry over into the benchmarks that follow.
  LzhSetEncoderThreads(1);
  Encode(state);
  LzhSetEncoderThreads(0);
}

void Decode(benchmark::State& state) {
  int cls = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  const Bytes& p = Packed(cls, n);
  Bytes out(n);
  for (auto _ : state) {
    // The decoder is given the plain size as an argument, so the input starts behind the 4-byte
    // header and its length is reduced to match.
    int32_t r = LzhDecodeEx(0, static_cast<int32_t>(n), nullptr, nullptr, p.data() + 4,
                            static_cast<int32_t>(p.size() - 4), out.data());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.SetLabel(kNames[cls]);
}

// The straightforward reference, for the speed-up under the same conditions.
void RefEncode(benchmark::State& state) {
  int cls = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  const Bytes& d = Data(cls, n);
  Bytes out(static_cast<size_t>(LZH_MAX_ENCODED(n)));
  for (auto _ : state)
    benchmark::DoNotOptimize(ref::LzhEncode(static_cast<int32_t>(n), nullptr, nullptr, d.data(), out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.SetLabel(kNames[cls]);
}

void RefDecode(benchmark::State& state) {
  int cls = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  // This is the main codec's output, not the reference's own, so both decoders are timed on
  // identical input.
  const Bytes& p = Packed(cls, n);
  Bytes out(n);
  for (auto _ : state)
    benchmark::DoNotOptimize(ref::LzhDecodeEx(0, static_cast<int32_t>(n), nullptr, nullptr, p.data() + 4,
                                              static_cast<int32_t>(p.size() - 4), out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.SetLabel(kNames[cls]);
}

// Through temporary files, as the tool runs.
void EncodeStream(benchmark::State& state) {
  int cls = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  const Bytes& d = Data(cls, n);
  FILE* in = std::tmpfile();
  std::fwrite(d.data(), 1, n, in);
  FILE* out = std::tmpfile();
  for (auto _ : state) {
    // Each pass reads the input from its start and overwrites the output in place, so the output
    // file does not grow with the iterations. The first rewind also makes the change from writing
    // to reading that a C stream requires.
    std::rewind(in);
    std::rewind(out);
    benchmark::DoNotOptimize(LzhEncode(static_cast<int32_t>(n), in, out, nullptr, nullptr));
  }
  std::fclose(in);
  std::fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.SetLabel(kNames[cls]);
}

void DecodeStream(benchmark::State& state) {
  int cls = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  const Bytes& p = Packed(cls, n);
  FILE* in = std::tmpfile();
  // The size header stays out of the file because LzhDecode takes the size as an argument.
  std::fwrite(p.data() + 4, 1, p.size() - 4, in);
  FILE* out = std::tmpfile();
  for (auto _ : state) {
    std::rewind(in);
    std::rewind(out);
    benchmark::DoNotOptimize(LzhDecode(0, static_cast<int32_t>(n), in, out, nullptr, nullptr));
  }
  std::fclose(in);
  std::fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.SetLabel(kNames[cls]);
}

// Eleven runs for each benchmark: six classes at 1 << 20 = 1048576 bytes and five at 16 << 20 =
// 16777216. Deep trees and repetitive data run only at the small size, the mix only at the large
// one.
void Classes(benchmark::internal::Benchmark* b) {
  for (int cls : {kText, kBinary, kRandom, kRuns, kDeep, kRepetitive}) b->Args({cls, 1 << 20});
  for (int cls : {kText, kBinary, kRandom, kRuns, kMix}) b->Args({cls, 16 << 20});
  b->Unit(benchmark::kMillisecond);
  // Elapsed time: the encoder may find matches on threads of their own.
  b->UseRealTime();
}

void StreamClasses(benchmark::internal::Benchmark* b) {
  for (int cls : {kText, kBinary, kRandom, kRuns}) b->Args({cls, 1 << 20});
  b->Unit(benchmark::kMillisecond);
  b->UseRealTime();
}

BENCHMARK(Encode)->Apply(Classes);
BENCHMARK(EncodeOneThread)->Apply(Classes);
BENCHMARK(Decode)->Apply(Classes);
// The sizes and classes are a subset of those in Classes, so each reference row has a codec row to
// stand beside. Real time is not requested here, so the library rates these runs by CPU time.
void RefClasses(benchmark::internal::Benchmark* b) {
  for (int cls : {kText, kBinary, kRandom, kRuns}) b->Args({cls, 1 << 20});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(RefEncode)->Apply(RefClasses);
BENCHMARK(RefDecode)->Apply(RefClasses);
BENCHMARK(EncodeStream)->Apply(StreamClasses);
BENCHMARK(DecodeStream)->Apply(StreamClasses);

}  // namespace

BENCHMARK_MAIN();
