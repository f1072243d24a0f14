// The vector graphs and the report: one graph as an SVG and as a PDF, each
// made in memory, and the PDF report of a calibration run formatted (the
// whole process of --report is timed by bench/report_process.sh).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/forty_reach_river.h"
#include "core/model/simulation.h"
#include "core/output/document_report.h"
#include "core/output/vector_graphs.h"

namespace {

// A calibration run of the 40-reach river with 50 observations.
struct Run {
  std::unique_ptr<inputs::ModelInputs> in = bench_rivers::FortyReachRiver(false);
  model::ResultBookkeeping results;
  Run() {
    results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
    results.BlockPointCount[1] = results.ProfilePointCount =
        model::SimulateInputs(*in, *results.ResultBlocks[1]);
    results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
    results.ResultsRunType = model::kCalibrationRun;
    results.RunCompleted = true;
    in->ResultsComplexity = 3;
    for (int row = 1; row <= inputs::kObservedRows; ++row) {
      in->ObservedData[0][row] = 212.4 - 3.0 * row;
      for (int p = 1; p <= 7; ++p) in->ObservedData[p][row] = 1.0 + 0.01 * row;
    }
  }
};

void VectorGraph(benchmark::State& state, platform::VectorFormat format) {
  Run run;
  output::GraphData data{*run.in, run.results};
  const output::GraphViewState view;
  std::string error;
  for (auto _ : state) {
    const auto bytes = output::RenderVectorGraph(format, 640, 480, false, view, data, 1, error);
    if (!bytes) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(bytes->data());
  }
}

void BM_SvgGraph(benchmark::State& state) {
  VectorGraph(state, platform::VectorFormat::kSvg);
}
BENCHMARK(BM_SvgGraph)->Unit(benchmark::kMillisecond);

void BM_PdfGraph(benchmark::State& state) {
  VectorGraph(state, platform::VectorFormat::kPdf);
}
BENCHMARK(BM_PdfGraph)->Unit(benchmark::kMillisecond);

void BM_PdfReport(benchmark::State& state) {
  Run run;
  output::ReportContent content;
  content.inputs = run.in.get();
  content.results = &run.results;
  content.fileName = "broad_river.qm3";
  content.runDate = "2027-01-03 06:00";
  content.view.TitleMode = true;
  content.sections = output::StandardSections(content);
  std::string error;
  for (auto _ : state) {
    const auto bytes = output::RenderReportPdf(content, output::Paper::kA4, error);
    if (!bytes) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(bytes->data());
  }
}
BENCHMARK(BM_PdfReport)->Unit(benchmark::kMillisecond);

}  // namespace
