// Writing and reading one input file of a full river: 40 reaches, 40
// discharges, comments and observed data, every real with 15 significant digits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/inputs/input_file.h"

namespace {

// Times the input file's text form in memory and on disk, always with the same made-up river.
// Formatting and parsing are timed on strings alone; writing and reading add the file system, once
// in the temporary directory and once in memory. The two disk benchmarks get their path from the
// benchmark argument and remove the file when their loop ends. Comparing them with the in-memory
// pair shows what the file handling adds.
inputs::ModelInputs FullRiver() {
  inputs::ModelInputs m;
  inputs::SetDefaultInputs(m);
  m.ReceivingStreamName = "Upper Sandy River below the confluence";
  m.PollutantName = "Cadmium";
  m.ConcentrationUnits = "UG/L";
  m.UnitsFactor = 1e6;
  m.RunTitle = "Summer low flow, design conditions";
  m.PrinterType = "LJ";
  m.GraphQuality = "HIGH";
  m.ReachCount = 40;
  m.DischargeCount = 40;
  m.UpstreamRiverMile = 86.4;
  for (int i = 0; i <= 40; ++i) {
    // Runs from 1 at index 0 to about 6.71 at index 40. Dividing by 7 gives fractions that do not
    // end, such as 1.142857... at index 1, so the reals fill all their digits.
    const double x = 1.0 + i / 7.0;
    for (int layer = 1; layer <= 2; ++layer) {
      m.TotalConcentration[layer][i] = x * 0.37;
      m.DissolvedConcentration[layer][i] = x * 0.21;
      m.ParticulateConcentration[layer][i] = x * 0.16;
      m.SolidsConcentration[layer][i] = layer == 1 ? 12.5 * x : 1.5e6;
      m.DissolvedFraction[layer][i] = 1 / (1 + x);
      // The two fractions add up to 1: at index 7, x is 2 and they are 1/3 and 2/3.
      m.ParticulateFraction[layer][i] = x / (1 + x);
      m.PartitionCoefficient[layer][i] = 0.1 / x;
      m.Depth[layer][i] = layer == 1 ? 3.1 * x : 0.05;
      m.DissolvedDecayRate[layer][i] = 0.013 * x;
      m.ParticulateDecayRate[layer][i] = 0.007 * x;
      m.OverallDecayRate[layer][i] = 0.02 * x;
      m.EffluentConcentration[layer][i] = 35.0 / x;
    }
    m.SettlingVelocity[i] = 1.7 / x;
    m.ResuspensionVelocity[i] = 2.3e-4 * x;
    m.BurialVelocity[i] = -1.1e-5 * x;
    // Index 0 is the flow entering at the top, far larger than the discharges; index 7 gets 2.5.
    m.Flow[i] = i == 0 ? 412.0 : 1.25 * x;
    m.Velocity[i] = 0.8 + 0.01 * i;
    m.DiffusiveExchange[i] = 0.03 / x;
    m.AtmosphericDeposition[i] = 1e-3 * x;
    m.VolatilizationRate[i] = std::sqrt(x) / 10;
    // Discharge i enters reach i, so every one of the 40 reaches has one.
    m.DischargeReach[i] = static_cast<std::int16_t>(i);
    // 40 reaches of 2.16 miles make 86.4, the upstream river mile, so the river ends at mile 0.
    m.ReachLength[i] = 2.16;
    m.DischargerName[i] = "Discharger number " + std::to_string(i) + " treatment plant";
  }
  for (int r = 1; r <= 40; ++r) {
    for (int k = 1; k <= 5; ++k) m.DischargeComments[r][k] = "permit value " + std::to_string(k);
    for (int k = 1; k <= 15; ++k) m.ReachComments[r][k] = "survey 1998 #" + std::to_string(k);
  }
  for (int k = 1; k <= 5; ++k) m.UpstreamComments[k] = "gauge record";
  for (int row = 1; row <= 50; ++row) {
    for (int column = 0; column < 8; ++column) {
      // Stays positive down to row 50, where 86.4 - 85 leaves 1.4. The 1.3 keeps the divisor of
      // column 0 from being zero and makes the quotients long.
      m.ObservedData[column][row] = (86.4 - row * 1.7) / (column + 1.3);
    }
  }
  m.ProfilePointCount = 301;
  return m;
}

// The file for the disk benchmarks: the system's temporary directory, or
// with the argument 1 a memory file system (/dev/shm), which shows the cost
// of the program's own work without the disk's.
std::filesystem::path BenchFile(const benchmark::State& state) {
  // Reads the benchmark's first argument, so only benchmarks registered with Arg may call this.
  const std::filesystem::path directory = state.range(0) == 1
                                              ? std::filesystem::path("/dev/shm")
                                              : std::filesystem::temp_directory_path();
  // The process id keeps two runs at the same time from sharing a file.
  return directory / ("quelma3-bench-" + std::to_string(::getpid()) + ".qm3");
}

void BM_FormatInputFile(benchmark::State& state) {
  const inputs::ModelInputs m = FullRiver();
  for (auto _ : state) benchmark::DoNotOptimize(inputs::FormatInputFile(m));
}
BENCHMARK(BM_FormatInputFile)->Unit(benchmark::kMicrosecond);

void BM_ParseInputFile(benchmark::State& state) {
  // Formatted before the loop, so only the parsing is timed; each iteration parses the same text
  // into the same m.
  const std::string text = inputs::FormatInputFile(FullRiver());
  inputs::ModelInputs m;
  for (auto _ : state) {
    auto error = inputs::ParseInputFile(text, m);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_ParseInputFile)->Unit(benchmark::kMicrosecond);

// Formatting and writing through the temporary file, flush and rename.
void BM_WriteInputFile(benchmark::State& state) {
  const inputs::ModelInputs m = FullRiver();
  const auto file = BenchFile(state);
  for (auto _ : state) {
    // A true result means an error. The break leaves the loop but still reaches the removal below.
    if (inputs::WriteInputFileTo(file, m)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  std::filesystem::remove(file);
}
// Runs twice: 0 for the temporary directory, 1 for /dev/shm.
BENCHMARK(BM_WriteInputFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reading the file from disk and parsing it into a copy of the inputs.
void BM_ReadInputFile(benchmark::State& state) {
  const auto file = BenchFile(state);
  // The file must exist before the first read. It is written once, outside the timing, and a
  // failure ends the benchmark before its loop.
  if (inputs::WriteInputFileTo(file, FullRiver())) {
    state.SkipWithError("write failed");
    return;
  }
  inputs::ModelInputs m;
  inputs::SetDefaultInputs(m);
  for (auto _ : state) {
    if (inputs::ReadInputFileInto(file, m)) {
      state.SkipWithError("read failed");
      break;
    }
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadInputFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
