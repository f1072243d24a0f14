// One run of the model over the whole river, stored as a SimulationResults
// block: reaches walked from upstream, discharges mixed in at reach heads,
// points stored on a grid of river miles plus every reach's head and end.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "core/model/run_parameters.h"

namespace model {

// Progress of a run: called before each reach with (reach, reach count).
using ProgressFunction = std::function<void(int reach, int reachCount)>;

// Working values of a run (not filed).
struct RunWorkspace {
  inputs::PerIndex ReachFlow{};          // L/s; [i] the flow leaving reach i
  inputs::PerIndex HeadSolids{};         // mg/L at reach heads after mixing
  inputs::PerIndex HeadConcentration{};  // toxicant at reach heads after mixing
  double CurrentSolids = 0;
  double CurrentConcentration = 0;
};

// River miles between stored points, and how a reach is stepped.
struct StepState {
  double PointSpacing = 0;    // miles between stored points, the same for the whole river
  double StepLength = 0;      // the computation step: miles while planned, metres while walking
  int StepsPerPoint = 1;      // computation steps per stored point
  int StepsToFirstPoint = 1;  // steps from the head to the first grid point below it
};

// One run in progress: the parameters it reads, the records it writes, and the
// state of the reach being walked.
struct ProfileRun {
  const RunParameters& in;
  RunWorkspace& work;
  SimulationResults& results;
  StepState steps{};
  int PointCount = 0;        // points stored so far
  double HeadRiverMile = 0;  // river mile of the head of the reach being walked
  double EndRiverMile = 0;   // river mile of its end, the next reach's head
  // The reach lengths above reach LengthsAboveReach summed from upstream (0:
  // none summed yet).
  int LengthsAboveReach = 0;
  double LengthsAbove = 0;
  double SorptionRatio = 0;  // bed-to-water sorbed ratio R of the last computed point
  // The per-reach factors of the stored columns, for reach StoreReach.
  int StoreReach = 0;
  double BedScale = 0;        // mb Kw / fpb: the bed total per R C fdw
  double PerSolidsScale = 0;  // the particulate bed toxicant per milligram of bed solids
  double InverseBedSolids = 0;
};

// The spacing ladder, in miles.
inline constexpr std::array<double, 9> kStepLadder = {10, 5, 1, 0.5, 0.1, 0.05, 0.01, 0.005, 0.001};

// The largest ladder value strictly below v; 10 above 10, 0.001 at and below 0.005.
double RoundDownToStep(double v);

// Flow-weighted mean of two concentrations; a second flow of 0 leaves C1 as it is.
double MixFlows(double Q1, double C1, double Q2, double C2);

// The river miles between stored points for the whole river: the finest ladder
// value whose points fit in a block with the head and end of every reach.
// Rivers too long for a 10-mile spacing, and rivers whose exact point count
// would overflow the block, get the next coarser spacing that fits (the ladder
// continues 50, 100, 500, 1000, ...).
double ChoosePointSpacing(const RunParameters& in);
double ChoosePointSpacing(const inputs::ModelInputs& in);

// The exact number of points a run stores with this spacing; counting stops
// early once it passes `limit`.
int CountProfilePoints(const RunParameters& in, double pointSpacing, int limit = kMaxProfilePoints);
int CountProfilePoints(const inputs::ModelInputs& in, double pointSpacing,
                       int limit = kMaxProfilePoints);

// Sets the step state of a reach (1..40) for the spacing already in
// st.PointSpacing; returns the length of the first step in metres, leaving
// st.StepLength in metres too.
double PlanReachSteps(const RunParameters& in, int reach, StepState& st);
double PlanReachSteps(const inputs::ModelInputs& in, int reach, StepState& st);

// The computation steps of a deposition reach of L metres below its head, the
// last of them ending at x = L: a first step of `first` metres, then steps of
// `step`, each position the sum of the one above and the step, until a step
// would end past L or within 1 metre of it, which ends at L instead.
int DepositionStepCount(double L, double first, double step);

// River mile of the head of a reach: the upstream mile less the lengths above
// it (reach + 1 gives the reach's end).
double ReachHeadRiverMile(const RunParameters& in, int reach);
double ReachHeadRiverMile(const inputs::ModelInputs& in, int reach);

// Walk one reach (1..40) into the run's block: without, or with, atmospheric
// deposition. run.steps.PointSpacing must be set.
void ComputeReach(ProfileRun& run, int reach);
void ComputeDepositionReach(ProfileRun& run, int reach);

// Writes the columns of one point x metres below the head at index
// run.PointCount (without advancing it), from the run's current values and the
// working values of the reach, and keeps the point's working values. Returns
// false, writing no columns, when the block is full.
bool StoreProfilePoint(ProfileRun& run, int reach, double x);

// Fills ReachFlow from the upstream flow (cfs) and the discharges (MGD).
void ComputeReachFlows(const RunParameters& in, RunWorkspace& work);
void ComputeReachFlows(const inputs::ModelInputs& in, RunWorkspace& work);

// Computes all reaches of the parameters as they stand into `results`: the
// profile columns, and the per-reach working values and the point count in
// results.working. Returns the number of points stored. work.ReachFlow must
// have been filled by ComputeReachFlows, and the inputs the parameters come
// from must have passed CheckRunnable (model/input_checks.h). `progress` is
// called as (reach, reach count) before each reach.
int RunProfile(const RunParameters& in, RunWorkspace& work, SimulationResults& results,
               const ProgressFunction& progress = {});

// The progress text for a reach: "Simulating in reach 3 of 12".
std::string ProgressText(int reach, int reachCount);

}  // namespace model
