// Calls the page needs besides the library's: the sensitivity groups of a
// complexity with their labels, and one group scaled by a multiplier, as the
// sliders move it. They work on the library's handle.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/api/handle.h"
#include "core/model/calibration.h"
#include "core/model/csv_output.h"
#include "core/model/sensitivity.h"
#include "core/output/report.h"

namespace {

std::string Trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

// The calibration's progress, handed to the page's script if it asked for
// it: 0 when the script wants the calibration to stop (its answer false, or
// an error, which the script keeps: a JavaScript error must not unwind the
// engine's frames). The body is the preprocessor's tokens: no "===".
EM_JS(int, q3web_calibration_progress, (double runs, double best), {
  var told = Module["onCalibrationProgress"];
  if (!told) return 1;
  try {
    var go = told(runs, best);
    return typeof go == "boolean" && !go ? 0 : 1;
  } catch (e) {
    Module["calibrationProgressError"] = e;
    return 0;
  }
});

namespace {

// The settings of a calibration from the page's arguments, checked as
// q3_calibrate checks them; then `body`, guarded.
template <typename Body>
int Calibration(q3_handle* h, const int* groups, int n, double lower, double upper,
                uint32_t seedLow, uint32_t seedHigh, model::CalibrationSettings& settings,
                Body&& body) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (n < 1 || !groups) return q3api::Fail(h, Q3_ERR_ARGUMENT, "no groups given");
  return q3api::Guarded(h, [&] {
    q3api::ForgetResults(h);
    if (const int code = q3api::CheckForRun(h, h->in)) return code;
    settings.groups.assign(groups, groups + n);
    settings.lowerBound = lower;
    settings.upperBound = upper;
    settings.threads = 1;
    settings.seed = (static_cast<std::uint64_t>(seedHigh) << 32) | seedLow;
    // A stop is an error of the progress call: the calibration abandons its
    // starts at their next run and reaches Guarded with it.
    settings.progress = [](long runs, double best) {
      if (!q3web_calibration_progress(static_cast<double>(runs), best))
        throw std::runtime_error("the calibration was stopped");
    };
    if (const auto problem = model::CheckCalibration(h->in, settings))
      return q3api::Fail(h, Q3_ERR_MODE, *problem);
    return body();
  });
}

// The answer kept in the handle, for the getters of q3_calibrate.
void Keep(q3_handle* h, const model::CalibrationSettings& settings,
          model::CalibrationResult result) {
  auto calibrated = std::make_unique<inputs::ModelInputs>(h->in);
  model::ApplyMultipliers(*calibrated, settings.groups, result.multipliers);
  h->calibration = std::move(result);
  h->calibrated = std::move(calibrated);
}

// Gives `text` to the page: its length into `*length`, and with a buffer of
// room enough the text and a NUL.
int GiveText(q3_handle* h, const std::string& text, char* buffer, size_t size, size_t* length) {
  if (length) *length = text.size();
  if (!buffer) return q3api::Succeed(h);
  if (size < text.size() + 1) return q3api::Fail(h, Q3_ERR_BUFFER, "buffer too small");
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return q3api::Succeed(h);
}

}  // namespace

extern "C" {

// The number of sensitivity groups offered at a complexity, and group i
// (0..count-1) of them: its number, and its label into `buffer`.
__attribute__((used)) int q3web_group_count(int complexity) {
  return static_cast<int>(model::SensitivityScreenRows(complexity).size());
}

__attribute__((used)) int q3web_group(int complexity, int i, char* buffer, size_t size) {
  const auto rows = model::SensitivityScreenRows(complexity);
  if (i < 0 || i >= static_cast<int>(rows.size()) || !buffer || size == 0) return 0;
  const std::string label = Trimmed(rows[static_cast<std::size_t>(i)].label);
  const std::size_t n = label.size() < size - 1 ? label.size() : size - 1;
  std::memcpy(buffer, label.data(), n);
  buffer[n] = '\0';
  return rows[static_cast<std::size_t>(i)].group;
}

// The profiles of the handle's last run as the CSV text of --run --csv:
// `*length` receives its length; with buffer NULL only that.
__attribute__((used)) int q3web_profile_csv(q3_handle* h, char* buffer, size_t size,
                                            size_t* length) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->ran || !h->results) return q3api::Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
  return q3api::Guarded(h, [&] {
    const std::string text = model::FormatProfileCsv(*h->results, h->points);
    return GiveText(h, text, buffer, size, length);
  });
}

// The results report of the handle's last run, as "Print Results" prints it
// (pages of 60 lines with form feeds), `file` named on its first line.
__attribute__((used)) int q3web_report(q3_handle* h, const char* file, char* buffer, size_t size,
                                       size_t* length) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->ran || !h->results) return q3api::Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
  return q3api::Guarded(h, [&] {
    const std::string text =
        output::FormatPrinterReport(h->in, file ? file : "", *h->results, h->points);
    return GiveText(h, text, buffer, size, length);
  });
}

// Multiplies what group 1..14 varies by `multiplier`, as a sensitivity run
// or a calibration does. Q3_ERR_ARGUMENT for a group that does not exist at
// the handle's complexity or a multiplier that is not positive and finite.
__attribute__((used)) int q3web_scale_group(q3_handle* h, int group, double multiplier) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!model::GroupExistsAt(group, h->in.ModelComplexity) || !(multiplier > 0) ||
      !(multiplier < 1e300)) {
    return q3api::Fail(h, Q3_ERR_ARGUMENT, "no such group, or a multiplier that is not positive");
  }
  return q3api::Guarded(h, [&] {
    model::ScaleSensitivityGroup(h->in, group, multiplier);
    return q3api::Succeed(h);
  });
}

// The seed of a calibration when none is given (as the command line's).
__attribute__((used)) double q3web_default_calibration_seed() {
  return static_cast<double>(model::kDefaultCalibrationSeed);
}

// Calibration as q3_calibrate makes it (as --calibrate with --seed), with the
// progress told to the page's script; the seed comes as two 32-bit halves,
// which JavaScript's numbers hold exactly. In parts for the page's workers:
// q3web_calibration_starts runs starts first..first+count-1 and writes, per
// start, its misfit, its model runs, 1 when it met a point (else 0) and its
// n log-multipliers; q3web_calibration_finish takes all 16 of them, laid out
// so, and leaves the answer as q3web_calibrate does (the same bits).
__attribute__((used)) int q3web_calibrate(q3_handle* h, const int* groups, int n, double lower,
                                          double upper, uint32_t seedLow, uint32_t seedHigh) {
  model::CalibrationSettings settings;
  return Calibration(h, groups, n, lower, upper, seedLow, seedHigh, settings, [&] {
    Keep(h, settings, model::Calibrate(h->in, settings));
    return q3api::Succeed(h);
  });
}

__attribute__((used)) int q3web_calibration_starts(q3_handle* h, const int* groups, int n,
                                                   double lower, double upper, uint32_t seedLow,
                                                   uint32_t seedHigh, int first, int count,
                                                   double* out) {
  model::CalibrationSettings settings;
  return Calibration(h, groups, n, lower, upper, seedLow, seedHigh, settings, [&] {
    if (!out) return q3api::Fail(h, Q3_ERR_ARGUMENT, "no place for the starts given");
    const auto found = model::RunCalibrationStarts(h->in, settings, first, count);
    for (const model::CalibrationStart& s : found) {
      const bool met = s.logMultipliers.size() == static_cast<std::size_t>(n);
      *out++ = s.misfit;
      *out++ = static_cast<double>(s.runs);
      *out++ = met ? 1 : 0;
      for (int k = 0; k < n; ++k) *out++ = met ? s.logMultipliers[static_cast<std::size_t>(k)] : 0;
    }
    return q3api::Succeed(h);
  });
}

__attribute__((used)) int q3web_calibration_finish(q3_handle* h, const int* groups, int n,
                                                   double lower, double upper, uint32_t seedLow,
                                                   uint32_t seedHigh, const double* starts) {
  model::CalibrationSettings settings;
  return Calibration(h, groups, n, lower, upper, seedLow, seedHigh, settings, [&] {
    if (!starts) return q3api::Fail(h, Q3_ERR_ARGUMENT, "no starts given");
    std::vector<model::CalibrationStart> found(static_cast<std::size_t>(model::kCalibrationStarts));
    for (model::CalibrationStart& s : found) {
      s.misfit = *starts++;
      s.runs = static_cast<long>(*starts++);
      const bool met = *starts++ != 0;
      if (met) s.logMultipliers.assign(starts, starts + n);
      starts += n;
    }
    Keep(h, settings, model::FinishCalibration(h->in, settings, found));
    return q3api::Succeed(h);
  });
}
}
