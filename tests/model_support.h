// Helpers for the tests of the model: a river of tests/data read into fresh
// inputs, and inputs as a run mode holds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "core/model/profile.h"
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

// `in` with the complexity overrides applied, as a run mode holds it.
inline std::unique_ptr<inputs::ModelInputs> Overridden(std::unique_ptr<inputs::ModelInputs> in) {
  model::SavedReachInputs saved;
  model::ApplyComplexityOverrides(*in, saved);
  return in;
}

}  // namespace testing_support
