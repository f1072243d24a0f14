// Start-up, the main menu and the way out of the interactive program.
#pragma once

#include <optional>
#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "platform/graphics.h"
#include "screens/shell/app_state.h"
#include "screens/shell/toolkit.h"

namespace shell {

// The records the main menu works on; one set for the interactive program.
struct Session {
  Toolkit& tk;
  inputs::ModelInputs& inputs;
  AppFlags& flags;
  model::ResultBookkeeping& results;
  // The graphics drivers: the screen back ends registered at start-up; none
  // and the graphs cannot be shown.
  platform::DriverTable* graphicsDrivers = nullptr;
};

// Start-up from the graphics drivers and the banner to the main menu: defaults,
// then the file named by `argument` or remembered in "Quelma3.fil". False when
// the program must end at once (the screen graphics drivers could not be
// registered; the message has been shown).
bool RunStartup(Session& s, const std::optional<std::string>& argument);
// Runs the main menu until the user quits.
void RunMainMenu(Session& s);
// Asks whether to save changed inputs: 1 yes (written), 2 no, -1 Esc.
int OfferToSaveChanges(Session& s);
// The way out: "Quelma3.fil", the result blocks, the screen.
void RunExit(Session& s);

// When the program is ended from outside (SIGTERM, SIGHUP) with inputs not
// yet saved: writes them, as the user gave them, beside the input file under
// the name NAME.save, or NAME.save.1 ... when that is taken (an existing file
// is never replaced). Returns the message for standard error that says
// where, or why nothing could be saved; empty when nothing was unsaved.
std::string SaveInputsBeforeEnd(Session& s, int signal);

}  // namespace shell
