// The graphs: one graph drawn on the 640 x 480 screen device, a LaserJet, an
// Epson LQ and an Epson FX page at their highest resolution drawn and encoded
// (the LaserJet page also drawn alone and encoded alone), one PNG made and
// written, and the text rendering of a graph into the console's cells.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/forty_reach_river.h"
#include "core/model/simulation.h"
#include "core/output/graph_printing.h"
#include "platform/atomic_file.h"
#include "platform/graphics_screen.h"
#include "platform/png_image.h"

namespace {

// A calibration run of the 40-reach river with 50 observations.
struct Graph {
  std::unique_ptr<inputs::ModelInputs> in = bench_rivers::FortyReachRiver(false);
  model::ResultBookkeeping results;
  Graph() {
    // The one run goes into block 1, and the counts below must agree with it: one block used, and
    // the same number of points in the block and in the profile.
    results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
    results.BlockPointCount[1] = results.ProfilePointCount =
        model::SimulateInputs(*in, *results.ResultBlocks[1]);
    results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
    results.ResultsRunType = model::kCalibrationRun;
    // Matches the ModelComplexity of 3 that the river was built and run with.
    in->ResultsComplexity = 3;
    for (int row = 1; row <= inputs::kObservedRows; ++row) {
      // Row 1 lies at mile 209.4 and row 50 at 62.4, evenly spaced and inside the river.
      in->ObservedData[0][row] = 212.4 - 3.0 * row;
      // Only column 1 is filled, with values rising from 1.01 to 1.50; the benchmarks below pass 1
      // as their last drawing argument.
      in->ObservedData[1][row] = 1.0 + 0.01 * row;
    }
  }
  // Built from this object's own members, so the Graph has to outlive its use; each benchmark
  // declares g first for that reason.
  output::GraphData data() { return {*in, results}; }
};

// Device, layout and view are made once outside the loop, so the time is that of DrawProfile
// alone, drawing again and again on the same device.
void BM_GraphOnTheScreenDevice(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  platform::GraphicsDevice device(640, 480, 15);
  output::GraphLayout layout;
  // The layout is set from the device, so it must come after the device is made and before the
  // first drawing.
  output::SetGraphLayout(layout, device, platform::kVgaDriver);
  output::GraphViewState view;
  for (auto _ : state) {
    output::DrawProfile(device, layout, view, data, 1);
    benchmark::DoNotOptimize(device.raster().row(0));
  }
}
BENCHMARK(BM_GraphOnTheScreenDevice)->Unit(benchmark::kMicrosecond);

// Each iteration makes the whole page anew, from drawing to the encoded bytes.
// BM_LaserJetPageDrawn and BM_LaserJetPageEncoded time the two halves with the same printer, mode
// and graph, so their sum should come near this figure.
void BM_LaserJetPageAtHighResolution(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  for (auto _ : state) {
    const std::string bytes =
        output::RenderPrintedGraph(platform::PrinterKind::kLaserJet, platform::kPrinterModeHigh, 11,
                                   output::GraphViewState{}, data, 1);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_LaserJetPageAtHighResolution)->Unit(benchmark::kMillisecond);

// Takes the same path as the LaserJet page with only the printer kind changed, so the figures can
// be compared directly.
void BM_EpsonLqPageAtHighResolution(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  for (auto _ : state) {
    const std::string bytes =
        output::RenderPrintedGraph(platform::PrinterKind::kEpsonLq, platform::kPrinterModeHigh, 11,
                                   output::GraphViewState{}, data, 1);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EpsonLqPageAtHighResolution)->Unit(benchmark::kMillisecond);

void BM_EpsonFxPageAtHighResolution(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  for (auto _ : state) {
    const std::string bytes =
        output::RenderPrintedGraph(platform::PrinterKind::kEpsonFx, platform::kPrinterModeHigh, 11,
                                   output::GraphViewState{}, data, 1);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EpsonFxPageAtHighResolution)->Unit(benchmark::kMillisecond);

// The parts of the LaserJet page: drawing it, and encoding the drawn page.
void BM_LaserJetPageDrawn(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  for (auto _ : state) {
    // The page is a new device in each iteration, so making and releasing it counts in the time.
    const platform::GraphicsDevice page =
        output::DrawPrintedGraph(platform::PrinterKind::kLaserJet, platform::kPrinterModeHigh, 11,
                                 output::GraphViewState{}, data, 1);
    benchmark::DoNotOptimize(page.dots());
  }
}
BENCHMARK(BM_LaserJetPageDrawn)->Unit(benchmark::kMillisecond);

void BM_LaserJetPageEncoded(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  // Drawn once before the loop, so that only EncodePage is timed, on the same dots each time.
  const platform::GraphicsDevice page =
      output::DrawPrintedGraph(platform::PrinterKind::kLaserJet, platform::kPrinterModeHigh, 11,
                               output::GraphViewState{}, data, 1);
  for (auto _ : state) {
    // The kind and mode must be those the page was drawn with, as the dots were laid out for them.
    const std::string bytes = platform::EncodePage(platform::PrinterKind::kLaserJet,
                                                   platform::kPrinterModeHigh, *page.dots());
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_LaserJetPageEncoded)->Unit(benchmark::kMillisecond);

// Drawn, encoded, and written through the atomic writer (with its flush to disk).
void BM_PngWritten(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  // The name is fixed, so each iteration replaces the file of the one before, and one removal
  // after the loop is enough.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "quelma3_graph_bench.png";
  for (auto _ : state) {
    const platform::GraphicsDevice device =
        output::DrawScreenGraph(640, 480, output::GraphViewState{}, data, 1);
    std::string error;
    const auto png = platform::EncodePng(device.raster(), error);
    // A true result from the writer means failure. The test of png comes first, so an image that
    // could not be encoded is never dereferenced.
    if (!png || platform::WriteFileAtomically(path, *png)) state.SkipWithError("not written");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_PngWritten)->Unit(benchmark::kMillisecond);

// The same without the file: drawing and encoding only.
void BM_PngEncoded(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  for (auto _ : state) {
    const platform::GraphicsDevice device =
        output::DrawScreenGraph(640, 480, output::GraphViewState{}, data, 1);
    std::string error;
    benchmark::DoNotOptimize(platform::EncodePng(device.raster(), error));
  }
}
BENCHMARK(BM_PngEncoded)->Unit(benchmark::kMillisecond);

void BM_TextRenderingOfAGraph(benchmark::State& state) {
  Graph g;
  output::GraphData data = g.data();
  platform::GraphicsDevice device(640, 480, 15);
  std::vector<platform::PlacedText> texts;
  // Must come before DrawProfile: the text rendering needs the strings and their places as well as
  // the raster, and only texts drawn from here on are recorded.
  device.RecordTextsInto(&texts);
  output::GraphLayout layout;
  output::SetGraphLayout(layout, device, platform::kVgaDriver);
  output::GraphViewState view;
  output::DrawProfile(device, layout, view, data, 1);
  // 25 rows of 80 columns, 2000 cells in all, kept off the stack by being static and overwritten
  // by each iteration.
  static platform::Cell cells[25][80];
  for (auto _ : state) {
    // The graph is drawn once above, so the loop times only the conversion of the finished raster
    // and its recorded texts into cells.
    platform::RenderTextScreen(device.raster(), texts, cells);
    benchmark::DoNotOptimize(cells[0][0]);
  }
}
BENCHMARK(BM_TextRenderingOfAGraph)->Unit(benchmark::kMicrosecond);

}  // namespace
