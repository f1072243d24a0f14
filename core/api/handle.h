// What the C interface's source files share: the handle and the helpers that
// every call uses to report its outcome. Not part of the public interface.
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/allowable.h"
#include "core/model/calibration.h"
#include "core/model/loads.h"
#include "core/model/multiple_runs.h"
#include "core/model/results.h"
#include "core/model/simulation.h"
#include "core/model/uncertainty.h"
#include "quelma3/quelma3.h"

struct q3_handle {
  inputs::ModelInputs in;
  std::string message;

  // The last run; the block is kept from one run to the next.
  std::unique_ptr<model::SimulationResults> results;
  bool ran = false;
  int points = 0;
  int runComplexity = 0;

  // The last sensitivity analysis.
  model::ResultBookkeeping sets;
  std::vector<std::string> captions;

  std::optional<model::AllocationAnswer> allocation;
  // The loads of the last allocation, with the margin it was asked with.
  std::optional<model::AllowableLoads> loads;
  std::unique_ptr<inputs::ModelInputs> allocationInputs;

  std::optional<model::CalibrationResult> calibration;
  std::unique_ptr<inputs::ModelInputs> calibrated;
  // What the calibration was asked and how long it took, for its report.
  model::CalibrationSettings calibrationSettings;
  double calibrationSeconds = 0;

  std::optional<model::UncertaintyResult> uncertainty;
  std::vector<std::string> uncertaintyColumns;
  // The inputs (with the standards' stretches) and the settings of the
  // analysis, and how long it took, for its report.
  std::unique_ptr<inputs::ModelInputs> uncertaintyInputs;
  model::UncertaintyOptions uncertaintyOptions;
  double uncertaintySeconds = 0;
};

namespace q3api {

// The outcome of a call: the code, with the message kept in the handle.
int Fail(q3_handle* h, int code, std::string message);
int Succeed(q3_handle* h);

// Runs `body`, turning what the core throws into an error code.
template <typename F>
int Guarded(q3_handle* h, F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(h, Q3_ERR_MEMORY, model::kNotEnoughMemory);
  } catch (const std::exception& e) {
    return Fail(h, Q3_ERR_RUN, e.what());
  }
}

// Drops every result the handle holds.
void ForgetResults(q3_handle* h);

// The checks of a headless run: Q3_OK, or Q3_ERR_CHECK with the messages.
int CheckForRun(q3_handle* h, const inputs::ModelInputs& in);

// The handle's standards with their stretches filled in, as the allocation
// and uncertainty modes use them.
inputs::StandardsTable StandardsWithStretches(const q3_handle* h);
// The handle's inputs with those standards (one copy for an uncertainty
// analysis, which keeps its inputs).
std::unique_ptr<inputs::ModelInputs> WithStretches(const q3_handle* h);

// The settings and the inputs of an uncertainty analysis as --uncertainty
// makes it (checked, with the stretches and the complexity overrides), or
// the failure's code with the message in the handle.
int PrepareUncertainty(q3_handle* h, int runs, const int* groups, const double* cv, int n,
                       uint64_t seed, int threads, model::UncertaintyOptions& options,
                       std::unique_ptr<inputs::ModelInputs>& in);

// Keeps a finished analysis of `in` (with the standards' stretches) made
// with `options` in `seconds` in the handle for q3_uncertainty_profile, the
// other getters and the report.
int KeepUncertainty(q3_handle* h, model::UncertaintyResult result,
                    const model::UncertaintyOptions& options, const inputs::ModelInputs& in,
                    double seconds);

}  // namespace q3api
