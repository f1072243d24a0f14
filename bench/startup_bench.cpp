// Start-up to the main menu: toolkit set-up, banner, defaults, reading the
// example river named on the command line, and drawing the main menu.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/main_menu.h"
#include "platform/virtual_console.h"

namespace {

void BM_StartupToMainMenu(benchmark::State& state) {
  const std::string example =
      std::filesystem::absolute(std::string(QUELMA3_SOURCE_DIR) + "/examples/cedar_river.qm3");
  static inputs::ModelInputs in;
  for (auto _ : state) {
    platform::VirtualConsole console;
    shell::Toolkit tk(console);
    shell::AppFlags flags;
    model::ResultBookkeeping results;
    shell::Session session{tk, in, flags, results};
    shell::InitScreenToolkit(tk);
    shell::RunStartup(session, example);
    console.PushKey(platform::keys::kEsc);  // the menu is drawn, then left
    shell::RunMainMenu(session);
    if (!flags.InputsLoaded) state.SkipWithError("the example river was not read");
    benchmark::DoNotOptimize(console.CellAt(28, 7));
  }
}
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
