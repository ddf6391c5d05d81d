// Text drawing with the machine's real fonts: the wrapped block, the table,
// the message panel, and the GDI text output beneath them.
#include <benchmark/benchmark.h>

#include <string>

#include "present.h"
#include "win16host/machine.h"
#include "win16host/screen.h"

namespace {

// Fonts, background brush and a 640 by 480 memory device context, shared by the benchmarks below.
// The brush and the context use the same grey.
struct Setup {
  HDC hdc;
  Setup() {
    win16::SetFontMode(win16::FontMode::Real);
    win16::AttachScreen();
    CreateFontSet(0);
    hbrBackground = CreateSolidBrush(RGB(127, 127, 127));
    hdc = win16::CreateMemoryDC(640, 480, RGB(127, 127, 127));
    win16::SetClockStep(1);
  }
};
// Built on the first call and kept until the process ends, so the fonts are set up only once.
Setup& S() {
  static Setup s;
  return s;
}

const std::string kProse =
    "The Halcyra Viewer displays downloaded Halcyra documents. It has been installed in the directory you chose, "
    "and an icon for it waits in the Halcyras group of Program Manager. Double-click the icon to start the viewer, "
    "then open a document from its File menu.";

void BM_WrappedText(benchmark::State& state) {
  RECT box{20, 20, 620, 460}, result;
  int16_t anchor;
  for (auto _ : state) {
    // The drawing routine gets a writable pointer, so each pass hands it a new copy and kProse
    // stays as it is. The copy is part of the measured time.
    std::string text = kProse;
    benchmark::DoNotOptimize(DrawWrappedText(S().hdc, 1, 1, 0x10, 8, 4, text.data(), &box, &result, &anchor));
  }
}
BENCHMARK(BM_WrappedText);

void BM_TableText(benchmark::State& state) {
  std::string table;
  // Twelve rows of three fields divided by semicolons, such as VIEWER3.EXE;3000;01-02-93.
  for (int i = 0; i < 12; ++i)
    table += "VIEWER" + std::to_string(i) + ".EXE;" + std::to_string(1000 * i) + ";01-02-93\r\n";
  RECT box{20, 20, 620, 460}, result;
  int16_t anchor;
  for (auto _ : state) {
    std::string text = table;
    benchmark::DoNotOptimize(DrawWrappedText(S().hdc, 1, 2, 3, 3, 2, text.data(), &box, &result, &anchor));
  }
}
BENCHMARK(BM_TableText);

void BM_MessagePanel(benchmark::State& state) {
  RECT area{0, 0, 640, 480}, inner;
  for (auto _ : state) {
    std::string text = "The Halcyra Viewer\r\nhas been installed.";
    benchmark::DoNotOptimize(DrawMessagePanel(text.data(), S().hdc, &area, &inner, 1));
  }
}
BENCHMARK(BM_MessagePanel);

void BM_TextOut(benchmark::State& state) {
  // S() has to run before FontSet is read, as its constructor creates the fonts.
  HDC hdc = S().hdc;
  SelectObject(hdc, FontSet.hFont[FONT_INDEX(0, 4)]);
  SetBkMode(hdc, TRANSPARENT);
  for (auto _ : state) benchmark::DoNotOptimize(TextOut(hdc, 10, 10, kProse.data(), 60));
  // An item is one character, so the reported rate is characters per second.
  state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_TextOut);

}  // namespace

BENCHMARK_MAIN();
