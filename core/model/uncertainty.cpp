#include "core/model/uncertainty.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "core/model/allowable.h"
#include "core/model/csv_output.h"
#include "core/model/sampling.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"

namespace model {

namespace {

using inputs::ModelInputs;

// The profile columns whose percentiles are kept: every column but the mile.
constexpr int kFirstValueColumn = 1;
constexpr int kValueColumns = kResultColumns - kFirstValueColumn;

// Runs `body(index)` for index 0..count-1 on `threads` threads (the calling
// thread waits and reports progress), each index exactly once. `body` returns
// false to stop the rest.
template <typename Body>
void InParallel(long count, int threads, const RunProgressFunction& progress, long progressBase,
                long progressTotal, Body&& body) {
  std::atomic<long> next{0};
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = threads;
  auto worker = [&](int thread) {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) break;
      const long i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      if (!body(thread, i)) stop.store(true, std::memory_order_relaxed);
      done.fetch_add(1, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) finished.notify_all();
  };
  std::vector<std::jthread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, std::chrono::milliseconds(100));
      if (progress && running > 0) {
        lock.unlock();
        progress(progressBase + done.load(), progressTotal);
        lock.lock();
      }
    }
  }
  pool.clear();
  if (progress) progress(progressBase + done.load(), progressTotal);
}

// What one thread needs for its runs: its own copy of the inputs and a block.
struct ThreadState {
  std::unique_ptr<ModelInputs> in;
  std::unique_ptr<SimulationResults> results = std::make_unique<SimulationResults>();
};

// The first failure of a run, by run number, so that the message does not
// depend on which thread met it first.
class FirstFailure {
 public:
  void Record(long run, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run_ < 0 || run < run_) {
      run_ = run;
      text_ = std::move(text);
    }
  }
  std::optional<std::string> Text() const {
    if (run_ < 0) return std::nullopt;
    return text_;
  }

 private:
  std::mutex mutex_;
  long run_ = -1;
  std::string text_;
};

std::string FactorsText(const UncertaintyOptions& options, std::span<const double> factors) {
  std::string text;
  for (std::size_t k = 0; k < options.vary.size(); ++k) {
    if (k > 0) text += ", ";
    text += "group " + std::to_string(options.vary[k].group) + " x " +
            FormatCsvNumber(factors[k]).substr(0, 8);
  }
  return text;
}

}  // namespace

std::optional<std::string> CheckUncertaintyOptions(const UncertaintyOptions& options) {
  if (options.runs < 1 || options.runs > kMaxUncertaintyRuns) {
    return "the number of runs must be from 1 to " + std::to_string(kMaxUncertaintyRuns);
  }
  if (options.vary.empty()) return "no sensitivity group is varied";
  for (std::size_t k = 0; k < options.vary.size(); ++k) {
    const UncertainGroup& g = options.vary[k];
    if (g.group < 1 || g.group > kSensitivityGroups) {
      return "group " + std::to_string(g.group) + " is not a sensitivity group (1 to " +
             std::to_string(kSensitivityGroups) + ")";
    }
    if (!(g.cv > 0) || !std::isfinite(g.cv)) {
      return "the coefficient of variation of group " + std::to_string(g.group) +
             " must be a positive number";
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (options.vary[j].group == g.group) {
        return "group " + std::to_string(g.group) + " is given twice";
      }
    }
  }
  return std::nullopt;
}

UncertaintyResult RunUncertainty(const ModelInputs& in, const UncertaintyOptions& options,
                                 const RunProgressFunction& progress) {
  UncertaintyResult result;
  if (auto problem = CheckUncertaintyOptions(options)) {
    result.problem = problem;
    return result;
  }
  const long runs = options.runs;
  const std::size_t groups = options.vary.size();
  result.runs = options.runs;

  // The baseline: every factor 1, which also fixes the points and the places
  // where the standards are checked (the river's geometry does not vary).
  result.baseline = std::make_unique<SimulationResults>();
  {
    auto copy = std::make_unique<ModelInputs>(in);
    const int points = RunSimulation(*copy, *result.baseline);
    if (auto problem = ProblemWithResults(*result.baseline, points, in.ModelComplexity)) {
      result.problem = "the baseline run failed: " + *problem;
      return result;
    }
    result.points = points;
  }
  const int points = result.points;
  const std::vector<StretchPoint> stretch = StretchPoints(in, *result.baseline, points);

  std::vector<double> cv(groups);
  for (std::size_t k = 0; k < groups; ++k) cv[k] = options.vary[k].cv;
  const std::vector<double> factors = LognormalFactors(options.runs, cv, options.seed);

  auto baseline = std::make_unique<SensitivityBaseline>();
  SaveSensitivityBaseline(in, *baseline);

  int threads = options.threads > 0
                    ? options.threads
                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<int>(std::min<long>(threads, runs));
  std::vector<ThreadState> state(static_cast<std::size_t>(threads));
  for (ThreadState& s : state) s.in = std::make_unique<ModelInputs>(in);

  // The series kept: (column, point) pairs, each with one value per run,
  // as many per pass as the memory budget allows.
  const long series = static_cast<long>(kValueColumns) * points;
  const std::size_t perSeries = static_cast<std::size_t>(runs) * sizeof(double);
  const long seriesPerPass =
      std::clamp<long>(static_cast<long>(options.memoryBudgetBytes / perSeries), 1, series);
  result.passes = static_cast<int>((series + seriesPerPass - 1) / seriesPerPass);
  for (int col = kFirstValueColumn; col < kResultColumns; ++col) {
    for (auto& band : result.percentile[col]) band.assign(static_cast<std::size_t>(points), 0);
  }

  // Which standards are exceeded in each run (first pass only).
  std::vector<int> standardsChecked;
  for (int s = 1; s <= 3; ++s) {
    if (in.Standards[0][s] != 0) standardsChecked.push_back(s);
  }
  std::vector<std::uint8_t> exceeded(standardsChecked.size() * static_cast<std::size_t>(runs), 0);

  // One row per run of the pass's series, so that a run writes its values
  // side by side; the percentiles then take the series in blocks.
  std::vector<double> kept;
  FirstFailure failure;
  const long totalWork = runs * result.passes;
  const auto N = static_cast<std::size_t>(runs);
  for (int pass = 0; pass < result.passes; ++pass) {
    const long first = pass * seriesPerPass;
    const long last = std::min(series, first + seriesPerPass);
    const auto width = static_cast<std::size_t>(last - first);
    kept.assign(width * N, 0);
    InParallel(runs, threads, progress, pass * runs, totalWork, [&](int t, long i) {
      ThreadState& ts = state[static_cast<std::size_t>(t)];
      RestoreSensitivityBaseline(*ts.in, *baseline);
      const std::span<const double> f(factors.data() + static_cast<std::size_t>(i) * groups,
                                      groups);
      for (std::size_t k = 0; k < groups; ++k) {
        ScaleSensitivityGroup(*ts.in, options.vary[k].group, f[k]);
      }
      const int n = RunSimulation(*ts.in, *ts.results);
      std::optional<std::string> problem =
          n != points
              ? std::optional<std::string>("the run stored " + std::to_string(n) +
                                           " profile points instead of " + std::to_string(points))
              : ProblemWithResults(*ts.results, n, in.ModelComplexity);
      if (problem) {
        failure.Record(i, "run " + std::to_string(i + 1) + " (" + FactorsText(options, f) +
                              ") failed: " + *problem);
        return false;
      }
      double* row = kept.data() + static_cast<std::size_t>(i) * width;
      for (long s = first; s < last; ++s) {
        const int col = kFirstValueColumn + static_cast<int>(s / points);
        const int p = static_cast<int>(s % points);
        row[s - first] = ts.results->at(col, p);
      }
      if (pass == 0) {
        for (const StretchPoint& sp : stretch) {
          if (!(ValueAt(sp, *ts.results) > sp.limit)) continue;
          const auto k = static_cast<std::size_t>(
              std::find(standardsChecked.begin(), standardsChecked.end(), sp.standard) -
              standardsChecked.begin());
          exceeded[k * N + static_cast<std::size_t>(i)] = 1;
        }
      }
      return true;
    });
    if (auto text = failure.Text()) {
      result.problem = *text;
      return result;
    }
    // The percentiles of this pass's series, a block of series at a time on
    // each thread: the block's columns gathered from the rows, then
    // selected.
    // Up to 16 series a block, fewer for many runs so that the threads'
    // buffers stay near 1 MB each.
    const std::size_t kBlock = std::clamp<std::size_t>((std::size_t{1} << 17) / N, 1, 16);
    const long blocks = static_cast<long>((width + kBlock - 1) / kBlock);
    std::vector<std::vector<double>> gathered(static_cast<std::size_t>(threads));
    InParallel(blocks, threads, {}, 0, 0, [&](int t, long b) {
      const std::size_t from = static_cast<std::size_t>(b) * kBlock;
      const std::size_t count = std::min(kBlock, width - from);
      std::vector<double>& buf = gathered[static_cast<std::size_t>(t)];
      buf.resize(count * N);
      for (std::size_t i = 0; i < N; ++i) {
        const double* row = kept.data() + i * width + from;
        for (std::size_t c = 0; c < count; ++c) buf[c * N + i] = row[c];
      }
      std::array<double, kUncertaintyPercents.size()> qs{}, out{};
      for (std::size_t k = 0; k < qs.size(); ++k) qs[k] = kUncertaintyPercents[k] / 100.0;
      for (std::size_t c = 0; c < count; ++c) {
        const long s = first + static_cast<long>(from + c);
        const int col = kFirstValueColumn + static_cast<int>(s / points);
        const auto p = static_cast<std::size_t>(s % points);
        Percentiles(std::span<double>(buf.data() + c * N, N), qs, out);
        for (std::size_t k = 0; k < qs.size(); ++k) result.percentile[col][k][p] = out[k];
      }
      return true;
    });
  }

  for (std::size_t k = 0; k < standardsChecked.size(); ++k) {
    StandardExceedance e;
    e.standard = standardsChecked[k];
    e.value = in.Standards[0][e.standard];
    e.fromMile = in.Standards[1][e.standard];
    e.toMile = in.Standards[2][e.standard];
    e.onRiver = std::any_of(stretch.begin(), stretch.end(),
                            [&](const StretchPoint& sp) { return sp.standard == e.standard; });
    for (std::size_t i = 0; i < N; ++i) e.runsExceeding += exceeded[k * N + i];
    e.probability = static_cast<double>(e.runsExceeding) / static_cast<double>(runs);
    e.standardError = std::sqrt(e.probability * (1 - e.probability) / static_cast<double>(runs));
    // A count of 0 (or of every run) has a standard error of 0, which says
    // nothing about the probability: the rule of three bounds it instead.
    const double bound = std::min(1.0, 3.0 / static_cast<double>(runs));
    if (e.onRiver && e.runsExceeding == 0) e.upperBound95 = bound;
    if (e.onRiver && e.runsExceeding == runs) e.lowerBound95 = 1 - bound;
    result.exceedances.push_back(e);
  }
  return result;
}

std::string FormatUncertaintyCsv(const UncertaintyResult& result) {
  std::string out = kResultColumnNames[kRiverMile];
  for (int col = kFirstValueColumn; col < kResultColumns; ++col) {
    for (int percent : kUncertaintyPercents) {
      out += ',';
      out += kResultColumnNames[col];
      out += "_p" + std::to_string(percent);
    }
  }
  out += '\n';
  if (!result.baseline) return out;
  for (int p = 0; p < result.points; ++p) {
    out += FormatCsvNumber(result.baseline->at(kRiverMile, p));
    for (int col = kFirstValueColumn; col < kResultColumns; ++col) {
      for (std::size_t k = 0; k < kUncertaintyPercents.size(); ++k) {
        out += ',';
        out += FormatCsvNumber(result.percentile[col][k][static_cast<std::size_t>(p)]);
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace model
