// Storing XY points (the consumer thread's cost per sample) and drawing a
// full XY graph (the GUI thread's cost per refresh).
#include <benchmark/benchmark.h>

#include "display/graph/xy_plot.h"

namespace {

// Pair j plots channels 2j and 2j+1, so the five pairs use channels 0 to 9 and each sample must
// carry ten values. The axis limits enclose the generated values, which run from -1000 to 999.
void FivePairs(XyPlot& plot, bool rolling, int ringSize) {
  plot.hMin = plot.vMin = -1000;
  plot.hMax = plot.vMax = 1000;
  plot.accumulate = rolling ? 1 : 0;
  for (int j = 0; j < 5; ++j) plot.AddPair(2 * j, 2 * j + 1, 0x102030u * (j + 1));
  plot.SetBufferSize(ringSize);
}

void BM_AddSample(benchmark::State& state) {
  XyPlot plot;
  FivePairs(plot, true, 100000);
  int32_t values[10], valid[10];
  for (int i = 0; i < 10; ++i) valid[i] = 1;
  int32_t t = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) values[i] = (t * (i + 3)) % 2000 - 1000;
    plot.AddSample(values, valid, 10);
    ++t;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddSample);

void BM_Render(benchmark::State& state) {
  XyPlot plot;
  const int points = static_cast<int>(state.range(0));
  // The ring size equals the number of samples added below. They are stored before the timed loop,
  // so only Render is measured.
  FivePairs(plot, true, points);
  int32_t values[10], valid[10];
  for (int i = 0; i < 10; ++i) valid[i] = 1;
  for (int t = 0; t < points; ++t) {
    // Channel i steps by i + 3 per sample and wraps at 2000: for i = 1, t = 499 gives 996 and t =
    // 500 gives -1000.
    for (int i = 0; i < 10; ++i) values[i] = (t * (i + 3)) % 2000 - 1000;
    plot.AddSample(values, valid, 10);
  }
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 600, 24, 0, 0, 0, 0);
  if (TTF_WasInit() == 0) TTF_Init();
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 9);
  for (auto _ : state) plot.Render(s, font, false);
  // One item is one point of one pair, hence the factor of five.
  state.SetItemsProcessed(state.iterations() * points * 5);
  if (font != nullptr) TTF_CloseFont(font);
  SDL_FreeSurface(s);
}
BENCHMARK(BM_Render)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
