// Helpers for the tests of the model: a river of tests/data read into fresh
// inputs, and inputs as a run mode holds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "core/model/profile.h"
#include "core/model/run_parameters.h"
#include "tests/test_support.h"

namespace testing_support {

// tests/data/NAME read over the default inputs; a failed read fails the test.
inline std::unique_ptr<inputs::ModelInputs> LoadFixture(const std::string& name) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  const std::filesystem::path path = Fixture(name);
  EXPECT_FALSE(inputs::ReadInputFileInto(path.string(), *in).has_value()) << path;
  return in;
}

// `in` holding the parameters a run of it sees (the complexity overrides
// applied), so that a test can also run it without the overrides and get the
// same river.
inline std::unique_ptr<inputs::ModelInputs> Overridden(std::unique_ptr<inputs::ModelInputs> in) {
  const model::RunParameters p = model::RunParametersOf(*in);
  in->SolidsConcentration = p.SolidsConcentration;
  in->PartitionCoefficient = p.PartitionCoefficient;
  in->Depth = p.Depth;
  in->DissolvedDecayRate = p.DissolvedDecayRate;
  in->ParticulateDecayRate = p.ParticulateDecayRate;
  in->SettlingVelocity = p.SettlingVelocity;
  in->ResuspensionVelocity = p.ResuspensionVelocity;
  in->DiffusiveExchange = p.DiffusiveExchange;
  in->AtmosphericDeposition = p.AtmosphericDeposition;
  in->VolatilizationRate = p.VolatilizationRate;
  return in;
}

}  // namespace testing_support
