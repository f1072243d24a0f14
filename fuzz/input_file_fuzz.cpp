// Fuzz target for the input file reader: any bytes must parse or be refused
// without a crash, never leave a count or reach number that cannot index the
// arrays, and whatever parsed must write out as a file that reads back to the
// same text (the writer never writes a line the reader refuses).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/inputs/input_file.h"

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
          error->number == platform::kValueOutOfRange ||
          error->number == platform::kUnexpectedEndOfFile ||
          error->number == platform::kDataAfterLastValue);
    // Only an empty file ends before its first line.
    Check(error->line >= 1 ||
          (error->number == platform::kUnexpectedEndOfFile && error->line == 0));
    Check(platform::DescribeFileError(*error).size() <= 74);
    return 0;
  }
  Check(Indexable(parsed.ReachCount));
  Check(Indexable(parsed.DischargeCount));
  // Element 0 of DischargeReach belongs to no discharge and indexes nothing.
  for (int d = 1; d <= inputs::kMaxDischarges; ++d) Check(Indexable(parsed.DischargeReach[d]));
  Check(parsed.ReceivingStreamName.size() <= 80 && parsed.RunTitle.size() <= 80);

  const std::string written = inputs::FormatInputFile(parsed);
  static inputs::ModelInputs again;
  inputs::SetDefaultInputs(again);
  Check(!inputs::ParseInputFile(written, again).has_value());
  Check(inputs::FormatInputFile(again) == written);
  return 0;
}
