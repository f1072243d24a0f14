// Cairo and fontconfig keep the fonts they found until the process ends; the
// leak checker of the sanitizer builds is told of it by releasing them when
// the tests are over. Included by every test that draws text with cairo.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace testing_support {

class ReleaseFonts : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

inline const auto* const kReleaseFonts = ::testing::AddGlobalTestEnvironment(new ReleaseFonts);

}  // namespace testing_support
