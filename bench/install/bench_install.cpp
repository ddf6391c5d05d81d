// The whole install on the default machine, in process, against its two heavy
// parts: decoding the viewer and copying the document. What the whole run costs
// beyond those two is the platform's own share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "codec/codec.h"
#include "defaultmachine.h"
#include "machines.h"
#include "session.h"

namespace fs = std::filesystem;

namespace {

fs::path Scratch(const char* name) { return fs::temp_directory_path() / (std::string("hc_bench_") + name); }

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_WholeInstall(benchmark::State& state) {
  fs::path dir = Scratch("machine");
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    if (!benchinstall::FreshMachine(dir, nullptr, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.ResumeTiming();
    if (!benchinstall::RunOnce(dir, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeInstall)->Unit(benchmark::kMillisecond);

// The same run with nothing to decode or copy: the image's viewer is an empty
// file and no document is attached, so what is left is the platform's own work.
// With argument 1 the new machine's files first get older than the file clock's
// tick, as an installer and WIN.INI are on a real machine; only then are the
// copies the platform keeps of what it read trusted within the run.
void BM_WholeInstallWithoutHeavyParts(benchmark::State& state) {
  std::string error;
  std::vector<uint8_t> light = benchinstall::LightImage(&error);
  if (light.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  fs::path dir = Scratch("light");
  for (auto _ : state) {
    state.PauseTiming();
    if (!benchinstall::FreshMachine(dir, &light, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (state.range(0)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
    if (!benchinstall::RunOnce(dir, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeInstallWithoutHeavyParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The viewer's compressed bytes, as the extraction hands them to the decoder:
// the stored resource is found through the built image's own copy on disk.
void BM_DecodeViewer(benchmark::State& state) {
  fs::path dir = Scratch("decode");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string viewer = ReadHost(HC_BINARY_DIR "/res/DAZARUZI.EXE");
  std::vector<uint8_t> encoded(LZH_MAX_ENCODED(viewer.size()));
  int32_t n = LzhEncode(static_cast<int32_t>(viewer.size()), nullptr, nullptr,
                        reinterpret_cast<const uint8_t*>(viewer.data()), encoded.data());
  if (n <= 0) {
    state.SkipWithError("cannot encode the stand-in viewer");
    return;
  }
  for (auto _ : state) {
    FILE* fp = std::fopen((dir / "V.EXE").c_str(), "wb");
    int32_t out = LzhDecodeEx(0, static_cast<int32_t>(viewer.size()), nullptr, fp, encoded.data() + 4, n, nullptr);
    std::fclose(fp);
    if (out != static_cast<int32_t>(viewer.size())) state.SkipWithError("decode failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(viewer.size()));
  fs::remove_all(dir);
}
BENCHMARK(BM_DecodeViewer)->Unit(benchmark::kMillisecond);

// The document copy's own work: 4,048-byte reads of the installer file and the
// writes of the bytes behind the image, host files only.
void BM_CopyDocument(benchmark::State& state) {
  fs::path dir = Scratch("copy");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string image = ReadHost(hcinstall::BuiltImage());
  std::vector<uint8_t> doc = hcinstall::SampleDocument();
  {
    std::ofstream out(dir / "INSTALL.EXE", std::ios::binary);
    out << image;
    out.write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
  }
  std::vector<char> buffer(4048);
  for (auto _ : state) {
    FILE* in = std::fopen((dir / "INSTALL.EXE").c_str(), "rb");
    FILE* out = std::fopen((dir / "INSTALL.HCV").c_str(), "wb");
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);
    size_t skipped = 0, got;
    while ((got = std::fread(buffer.data(), 1, skipped < 99840 ? std::min<size_t>(4048, 99840 - skipped) : 4048, in)) >
           0) {
      if (skipped < 99840)
        skipped += got;
      else
        std::fwrite(buffer.data(), 1, got, out);
    }
    std::fclose(in);
    std::fclose(out);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
