// The libraries a run loads: the optimiser and the vector graphics only when a
// run uses them, and the math library only when it computes, so that a plain
// headless run and `--help` start quickly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace {

// The libraries the dynamic loader reports loading for a run of the program
// with these arguments (its output thrown away), in this environment.
std::string LibrariesLoaded(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " LD_DEBUG=libs '" + std::string(QUELMA3_BINARY) +
                              "' " + arguments + " 2>&1 >/dev/null";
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

#ifdef QUELMA3_MATH_ON_DEMAND
// Where the program loads the math library itself, the help and the version
// need nothing but the C library; every function that the program takes from
// libm must be in the loader's list (platform/math_library.cpp), or the link
// names libm again.
TEST(StartupLibraries, TheHelpLoadsOnlyTheCLibraryAndARunLoadsTheMathLibraryToo) {
  for (const char* option : {"--help", "--version"}) {
    std::string loaded = LibrariesLoaded(option);
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    std::string others;
    for (const std::string& line : testing_support::Lines(loaded)) {
      if (line.find("/libc.so.6") == std::string::npos &&
          line.find("/ld-linux") == std::string::npos) {
        others += line + "\n";
      }
    }
    EXPECT_EQ(others, "") << option;
  }
  const std::string river = testing_support::Fixture("forty_reaches.qm3").string();
  const std::string run = LibrariesLoaded("--run '" + river + "' --csv /dev/null");
  EXPECT_NE(run.find("libm.so"), std::string::npos) << run;
}

// The paths of the math libraries in the loader's report.
std::string MathLibraries(const std::string& loaded) {
  std::string paths;
  for (const std::string& line : testing_support::Lines(loaded)) {
    const std::size_t at = line.find("calling init: ");
    if (at != std::string::npos && line.find("/libm.so") != std::string::npos) {
      paths += line.substr(at + 14) + "\n";
    }
  }
  return paths;
}

// A libm of the user's own, given by LD_LIBRARY_PATH or LD_PRELOAD, is the one
// a run computes with, as for a program linked with libm, and the only one.
TEST(StartupLibraries, ARunTakesTheMathLibraryTheLoaderWouldGiveIt) {
  const std::string river = testing_support::Fixture("forty_reaches.qm3").string();
  const std::string run = "--run '" + river + "' --csv /dev/null";
  std::string system = MathLibraries(LibrariesLoaded(run));
  ASSERT_EQ(std::count(system.begin(), system.end(), '\n'), 1) << system;
  system.pop_back();
  testing_support::TempDir dir;
  const std::filesystem::path copy = dir.path() / std::filesystem::path(system).filename();
  std::filesystem::copy_file(system, copy);
  for (const std::string& environment :
       {"LD_LIBRARY_PATH='" + dir.path().string() + "'", "LD_PRELOAD='" + copy.string() + "'"}) {
    EXPECT_EQ(MathLibraries(LibrariesLoaded(run, environment)), copy.string() + "\n")
        << environment;
  }
}

struct RunWithoutLibm {
  int status = -1;
  std::string out, err;
};

// The program run in `dir` with the math library refused as `refuse` says
// (tests/app/refusing_dlopen.cpp).
RunWithoutLibm RunRefusingLibm(const std::string& refuse, const std::string& arguments,
                               const testing_support::TempDir& dir) {
  const std::string folder = dir.path().string();
  const std::string command = "cd '" + folder + "' && QUELMA3_REFUSE_LIBM=" + refuse +
                              " LD_PRELOAD='" + QUELMA3_REFUSING_DLOPEN + "' '" + QUELMA3_BINARY +
                              "' " + arguments + " >.out 2>.err";
  RunWithoutLibm run;
  const int wait = std::system(command.c_str());
  if (wait != -1 && WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
  run.out = testing_support::ReadFile(dir.path() / ".out");
  run.err = testing_support::ReadFile(dir.path() / ".err");
  return run;
}

// libm is looked for beside the C library first and then where the loader
// looks; where it is in neither, a run ends at once with the loader's status
// 127 and a message, having written nothing, while the help still answers.
TEST(StartupLibraries, AMathLibraryElsewhereIsFoundAndAMissingOneEndsARunWith127) {
  testing_support::TempDir dir;
  const std::string river = testing_support::Fixture("mill_creek.qm3").string();
  const RunWithoutLibm plain = RunRefusingLibm("none", "--run '" + river + "' --csv -", dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_NE(plain.out, "");

  // Beside the C library refused: the loader's search finds it, same numbers.
  const RunWithoutLibm elsewhere = RunRefusingLibm("path", "--run '" + river + "' --csv -", dir);
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(elsewhere.out, plain.out);
  EXPECT_EQ(elsewhere.err, "");

  const struct {
    std::string arguments;
    int status;
  } missing[] = {
      {"--run '" + river + "' --csv profiles.csv", 127},
      {"--run '" + river + "' --report report.txt", 127},
      {"--no-such-option", 127},  // reported before the command line is read
      {"--version", 0},
  };
  for (const auto& c : missing) {
    const RunWithoutLibm run = RunRefusingLibm("all", c.arguments, dir);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    if (c.status == 127) {
      EXPECT_EQ(run.err.rfind("quelma3: cannot load the math library: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find("libm.so"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "") << c.arguments;
    } else {
      EXPECT_EQ(run.out, "QUELMA3 version 2.0\n");
      EXPECT_EQ(run.err, "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "profiles.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.txt"));
}
#endif

// The program never constructs the standard stream objects (std::cout, ...):
// setting them up builds the whole classic locale before main on every start.
// The option parser's header is included without <iostream>
// (app/option_parser.h), so a std::cout written into the program would still
// compile and link, and then write through a stream nobody constructed.
TEST(StartupLibraries, TheProgramHoldsNoStandardStreamObject) {
  if (!testing_support::HaveTool("nm")) QUELMA3_TOOL_MISSING("nm is not installed");
  const std::string command = "nm '" + std::string(QUELMA3_BINARY) + "' 2>/dev/null";
  std::string symbols;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 4096> buf;
  std::size_t count = 0;
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe) != nullptr) {
    ++count;
    std::string line = buf.data();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string symbol = line.substr(line.rfind(' ') + 1);
    bool stream = symbol.starts_with("_ZNSt8ios_base4InitC");
    for (const char* name : {"_ZSt3cin", "_ZSt4cout", "_ZSt4cerr", "_ZSt4clog", "_ZSt4wcin",
                             "_ZSt5wcout", "_ZSt5wcerr", "_ZSt5wclog"}) {
      stream = stream || symbol == name;
    }
    if (stream) symbols += line + "\n";
  }
  ASSERT_EQ(pclose(pipe), 0) << "nm could not read the program";
  ASSERT_GT(count, 1000u) << "the program's symbols are not there to check";
  EXPECT_EQ(symbols, "");
}

}  // namespace
