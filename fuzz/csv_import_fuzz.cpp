// Fuzz target for the CSV import of survey and reach data: any bytes must be
// taken or refused without a crash; a refusal changes nothing and names a
// line of the text; what is taken keeps every count and stays within the
// arrays (the reach numbers and the 50 rows).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/inputs/csv_import.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

int LinesOf(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

// A small river whose inputs the import may change.
void River(inputs::ModelInputs& in, int complexity) {
  inputs::SetDefaultInputs(in);
  in.ModelComplexity = static_cast<std::int16_t>(complexity);
  in.ReachCount = 5;
  in.UnitsFactor = 1e6;
  in.SolidsConcentration[2][1] = complexity == 3 ? 2000 : 0;
  for (int r = 1; r <= 5; ++r) in.Velocity[r] = 1;
}

void Take(std::string_view text, bool observed, int complexity) {
  static auto in = std::make_unique<inputs::ModelInputs>();
  static auto before = std::make_unique<inputs::ModelInputs>();
  River(*in, complexity);
  *before = *in;
  const inputs::CsvImportResult r =
      observed ? inputs::ImportObservedCsv(text, *in) : inputs::ImportReachesCsv(text, *in);
  if (r.problem) {
    Check(r.problem->line >= 0 && r.problem->line <= LinesOf(text));
    Check(!r.problem->Describe().empty());
    Check(in->ObservedData == before->ObservedData && in->Velocity == before->Velocity &&
          in->Depth == before->Depth);
    return;
  }
  Check(in->ReachCount == before->ReachCount && in->DischargeCount == before->DischargeCount);
  Check(r.rows >= 0 && r.rows <= (observed ? inputs::kObservedRows : in->ReachCount));
  // Nothing beyond the reaches changes.
  for (int i = in->ReachCount + 1; i < inputs::kIndexCount; ++i) {
    Check(in->Velocity[i] == before->Velocity[i]);
  }
  Check(in->Velocity[0] == before->Velocity[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)inputs::ReadCsvRecords(text);
  for (int complexity = 1; complexity <= 3; ++complexity) {
    Take(text, true, complexity);
  }
  Take(text, false, 3);
  return 0;
}
