// The file layer under the install's access patterns: the viewer written one
// byte per fwrite through a drive stream, the document copied in 4,048-byte
// _lwrite chunks, a WIN.INI lookup and a DOS path resolution.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "win16/dos.h"
#include "win16/kernel.h"
#include "win16host/machine.h"

namespace {

// A machine in a temporary directory of its own, open for as long as the object lives. Each
// benchmark makes one before its loop, so the setup is not timed.
struct Machine {
  std::filesystem::path dir;
  Machine() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hcbench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::filesystem::create_directories(dir / "c" / "WINDOWS");
    std::filesystem::create_directories(dir / "c" / "DAZARUZI");
    std::ofstream(dir / "machine.ini") << "[Drives]\nC = c\n[DiskFree]\nC = 100000000\n";
    std::ofstream ini(dir / "c" / "WINDOWS" / "WIN.INI", std::ios::binary);
    for (int i = 0; i < 40; i++) ini << "[section" << i << "]\r\nkey=value\r\nother=text\r\n\r\n";
    // The section looked up by ProfileLookup comes last, behind forty others, so a search from the
    // top has to pass them all.
    ini << "[Extensions]\r\nHCV=C:\\DAZARUZI\\DAZARUZI.EXE ^.HCV\r\n";
    std::string error;
    if (!win16::OpenMachine(dir, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  ~Machine() {
    // The machine is closed before the directory beneath it is deleted.
    win16::CloseMachine();
    std::filesystem::remove_all(dir);
  }
};

void StreamBytewise(benchmark::State& state) {
  Machine m;
  const int64_t size = state.range(0);
  for (auto _ : state) {
    FILE* f = _fsopen("C:\\DAZARUZI\\DAZARUZI.EXE", "wb", _SH_DENYNO);
    for (int64_t i = 0; i < size; i++) {
      // Keeps the low byte of the counter, so the content repeats every 256 bytes.
      unsigned char b = static_cast<unsigned char>(i);
      std::fwrite(&b, 1, 1, f);
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(StreamBytewise)->Arg(117248);

void LwriteChunks(benchmark::State& state) {
  Machine m;
  std::vector<char> chunk(4048, 'd');
  // Whole chunks only: 1048576 / 4048 gives 259, and the remaining 144 bytes are not written. The
  // byte count below uses the chunks, so the rate matches what was written.
  const int64_t chunks = state.range(0) / 4048;
  for (auto _ : state) {
    OFSTRUCT ofs;
    HFILE h = OpenFile("C:\\INSTALL.HCV", &ofs, OF_CREATE | OF_WRITE);
    for (int64_t i = 0; i < chunks; i++) _lwrite(h, chunk.data(), 4048);
    _lclose(h);
  }
  state.SetBytesProcessed(state.iterations() * chunks * 4048);
}
BENCHMARK(LwriteChunks)->Arg(1 << 20);

void ProfileLookup(benchmark::State& state) {
  Machine m;
  char buf[200];
  for (auto _ : state) benchmark::DoNotOptimize(GetProfileString("Extensions", "HCV", "", buf, 199));
}
BENCHMARK(ProfileLookup);

void ResolvePath(benchmark::State& state) {
  Machine m;
  win16::ResolvedPath r;
  // The path goes into a directory and out again through "..", so the resolver has a step back to
  // handle as well as plain names.
  for (auto _ : state) benchmark::DoNotOptimize(win16::ResolveDosPath("C:\\DAZARUZI\\..\\WINDOWS\\WIN.INI", &r));
}
BENCHMARK(ResolvePath);

}  // namespace

BENCHMARK_MAIN();
