// The test helpers whose mistakes would let a run pass that tested nothing.
#include "tests/test_support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/cups_support.h"

namespace {

using testing_support::ScopedEnv;

// A global, because EXPECT_FATAL_FAILURE runs its statement in a static function that cannot see
// the test's local variables.
bool g_bodyGoesOn = false;

void NeedsAMissingTool() {
  g_bodyGoesOn = false;
  QUELMA3_TOOL_MISSING("frobnicator is not installed");
  // Reached only if the macro fails to return from the function; the reset above keeps one pass of
  // the loop from deciding the next.
  g_bodyGoesOn = true;
}

TEST(ToolMissing, FailsTheTestUnderContinuousIntegration) {
  for (const char* value : {"1", "true", "yes"}) {
    ScopedEnv ci("CI", value);
    EXPECT_FATAL_FAILURE(NeedsAMissingTool(), "frobnicator is not installed");
    EXPECT_FALSE(g_bodyGoesOn) << "CI=" << value;
  }
}

TEST(ToolMissing, ContinuousIntegrationIsSeenOnlyWhenCiIsSetAndNotEmpty) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv ci("CI", value);
    EXPECT_FALSE(testing_support::InContinuousIntegration());
  }
  {
    ScopedEnv ci("CI", "1");
    EXPECT_TRUE(testing_support::InContinuousIntegration());
  }
}

}  // namespace
