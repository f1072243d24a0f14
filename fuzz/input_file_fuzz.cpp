// Fuzz target for the input file reader: any bytes must parse or be refused
// without a crash, never leave a count or reach number that cannot index the
// arrays, and whatever parsed must write out as a file that reads back to the
// same text (the writer never writes a line the reader refuses).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inputs/input_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Indexable(int value) {
  return value >= 0 && value <= inputs::kMaxReaches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static inputs::ModelInputs parsed;
  inputs::SetDefaultInputs(parsed);
  const auto error = inputs::ParseInputFile(text, parsed);
  if (error) {
    Check(error->number == platform::kInvalidNumericFormat ||
          error->number == platform::kValueOutOfRange);
    Check(error->line >= 1);
    Check(platform::DescribeFileError(*error).size() <= 74);
    return 0;
  }
  Check(Indexable(parsed.ReachCount));
  Check(Indexable(parsed.DischargeCount));
  for (auto reach : parsed.DischargeReach) Check(Indexable(reach));
  Check(parsed.ReceivingStreamName.size() <= 80 && parsed.RunTitle.size() <= 80);

  const std::string written = inputs::FormatInputFile(parsed);
  static inputs::ModelInputs again;
  inputs::SetDefaultInputs(again);
  Check(!inputs::ParseInputFile(written, again).has_value());
  Check(inputs::FormatInputFile(again) == written);
  return 0;
}
