/*
 * Reads and writes the input file on behalf of the screens, showing a status window first and, on
 * failure, a message with the reason. The result tells the caller whether the file was read or
 * written.
 */
#include "screens/shell/input_file_screens.h"

#include <string>

#include "core/inputs/input_file.h"
#include "platform/directory.h"
#include "platform/file_error.h"

namespace shell {

bool ReadInputFile(Toolkit& tk, bool startup, inputs::ModelInputs& inputs, std::string_view name) {
  // An empty name gives false without a message.
  if (name.empty()) return false;
  if (startup) {
    ShowStatusWindow(tk, "", "Reading data from file: " + std::string(name), false);
  } else {
    ShowStatusWindow(tk, "Reading data from file:", name, true);
  }
  // Brings the status window to the display before the file work begins.
  tk.console->Flush();
  std::string shortFileNotice;
  const auto error =
      inputs::ReadInputFileInto(platform::PathOnDisk(name), inputs, &shortFileNotice);
  if (error) {
    ShowMessage(tk, platform::DescribeFileError(*error));
    return false;
  }
  // A short file was read, but the user must know what stands in for the rest.
  if (!shortFileNotice.empty()) ShowMessage(tk, shortFileNotice);
  // A short file counts as read; its notice does not change the result.
  return true;
}

bool WriteInputFile(Toolkit& tk, const inputs::ModelInputs& inputs, std::string_view name) {
  if (name.empty()) return false;
  ShowStatusWindow(tk, "Writing data to file:", name, true);
  tk.console->Flush();
  const auto error = inputs::WriteInputFileTo(platform::PathOnDisk(name), inputs);
  if (error) {
    ShowMessage(tk, platform::DescribeFileError(*error));
    return false;
  }
  return true;
}

}  // namespace shell
