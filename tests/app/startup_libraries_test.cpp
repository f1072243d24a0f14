// The libraries a run loads: the optimiser and the vector graphics only when a
// run uses them, so that a plain headless run starts quickly.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/test_support.h"

namespace {

// The libraries the dynamic loader reports loading for a run of the program
// with these arguments (its output thrown away).
std::string LibrariesLoaded(const std::string& arguments) {
  const std::string command =
      "LD_DEBUG=libs '" + std::string(QUELMA3_BINARY) + "' " + arguments + " 2>&1 >/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe) != nullptr) {
    const std::string line = buf.data();
    if (line.find("calling init:") != std::string::npos) out += line;
  }
  pclose(pipe);
  return out;
}

TEST(StartupLibraries, AHeadlessRunLoadsNeitherTheOptimiserNorCairo) {
  const std::string river = testing_support::Fixture("forty_reaches.qm3").string();
  const std::string plain = LibrariesLoaded("--run '" + river + "' --csv /dev/null");
  ASSERT_NE(plain.find("libc.so"), std::string::npos) << plain;  // the loader reported
  EXPECT_EQ(plain.find("libnlopt"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("libcairo"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("libX11"), std::string::npos) << plain;
  const std::string help = LibrariesLoaded("--help");
  EXPECT_EQ(help.find("libnlopt"), std::string::npos) << help;
  EXPECT_EQ(help.find("libcairo"), std::string::npos) << help;
  // An SVG loads cairo when it is drawn.
  const std::string svg = LibrariesLoaded("--run '" + river + "' --svg /dev/null");
  EXPECT_NE(svg.find("libcairo"), std::string::npos) << svg;
}

}  // namespace
