// QUELMA3: the interactive program, or a headless run when options say so.
#include <csignal>
#include <cstdio>
#include <ostream>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/internal_error.h"
#include "app/main_menu.h"
#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "platform/graphics.h"
#include "platform/math_library.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"
#include "screens/shell/app_state.h"
#include "screens/shell/toolkit.h"

namespace {

// The interactive program on the real terminal.
int RunInteractive(const shell::CommandLine& cmd) {
  // One set of records for the whole program, never on the heap.
  static inputs::ModelInputs modelInputs;
  static shell::AppFlags flags;
  static model::ResultBookkeeping results;
  static platform::DriverTable graphicsDrivers;

  auto console = platform::OpenTerminalConsole();
  if (!console) {
    platform::StandardError() << "quelma3: cannot open the terminal for full-screen use\n";
    return 1;
  }
  if (cmd.printer) flags.Printer.device = *cmd.printer;
  shell::Toolkit tk(*console);
  shell::InitScreenToolkit(tk);
  shell::Session session{tk, modelInputs, flags, results, &graphicsDrivers};
  // Ended from outside, the program first keeps the inputs not yet saved.
  platform::SetEndHandler(
      [&session](int signal) { return shell::SaveInputsBeforeEnd(session, signal); });
  struct ForgetHandler {
    ~ForgetHandler() { platform::SetEndHandler(nullptr); }
  } forget;
  if (!shell::RunStartup(session, cmd.inputFile)) return 0;
  shell::RunMainMenu(session);
  shell::RunExit(session);
  return 0;
}

int Main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) must fail as a full disk
  // does, with a message and the old file whole, not end the program with
  // the inputs unsaved and a temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const auto status = shell::AnswerHelpOrVersion(argc, argv, stdout, stderr)) return *status;
  // Every other run may compute; a math library that is missing is reported
  // now, before the terminal is taken over.
  platform::LoadMathLibrary();
  const shell::CommandLine cmd = shell::ParseCommandLine(argc, argv);
  switch (cmd.action) {
    case shell::CommandLine::Action::kExit:
      return cmd.exitStatus;
    case shell::CommandLine::Action::kHeadless:
      return shell::RunHeadless(cmd, platform::StandardOutput(), platform::StandardError());
    case shell::CommandLine::Action::kInteractive:
      break;
  }
  return RunInteractive(cmd);
}

}  // namespace

int main(int argc, char** argv) {
  return shell::RunGuarded([&] { return Main(argc, argv); }, platform::StandardError);
}
