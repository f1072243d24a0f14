// QUELMA3: the interactive program, or a headless run when options say so.
#include <iostream>

#include "shell/command_line.h"
#include "shell/headless.h"
#include "shell/main_menu.h"

int main(int argc, char** argv) {
  const shell::CommandLine cmd = shell::ParseCommandLine(argc, argv);
  switch (cmd.action) {
    case shell::CommandLine::Action::kExit:
      return cmd.exitStatus;
    case shell::CommandLine::Action::kHeadless:
      return shell::RunHeadless(cmd, std::cout, std::cerr);
    case shell::CommandLine::Action::kInteractive:
      break;
  }
  return shell::RunInteractive(cmd);
}
