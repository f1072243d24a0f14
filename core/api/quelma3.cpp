// The C interface over the core: one handle holds one set of inputs and the
// results computed from it. Every call catches what the core may throw, so no
// C++ exception crosses into a C caller.
#include "quelma3/quelma3.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/handle.h"
#include "core/inputs/csv_import.h"
#include "core/inputs/input_file.h"
#include "core/inputs/input_table.h"
#include "core/inputs/model_inputs.h"
#include "core/model/allocation.h"
#include "core/model/allowable.h"
#include "core/model/calibration.h"
#include "core/model/csv_output.h"
#include "core/model/fit_statistics.h"
#include "core/model/input_checks.h"
#include "core/model/loads.h"
#include "core/model/multiple_runs.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "core/model/uncertainty.h"
#include "core/output/json_output.h"
#include "platform/file_error.h"
#include "platform/printable.h"

using namespace q3api;

namespace {

using inputs::InputDescription;
using inputs::InputType;

constexpr const char* kVersion = "2.0.0";

// The library's own error texts; file errors take theirs from the program's
// table of file errors.
struct OwnError {
  // The table is searched by this code and not by position, so entries may stand in any order.
  int code;
  const char* text;
};
constexpr OwnError kOwnErrors[] = {
    {Q3_OK, "no error"},
    {Q3_ERR_ARGUMENT, "invalid argument"},
    {Q3_ERR_NAME, "no input or column of that name"},
    {Q3_ERR_INDEX, "layer or index out of range"},
    {Q3_ERR_TYPE, "wrong type of value for the input"},
    {Q3_ERR_RANGE, "value refused by the input checks"},
    {Q3_ERR_CHECK, "the inputs cannot be run"},
    {Q3_ERR_RUN, "the run gave no usable profiles"},
    {Q3_ERR_NO_RESULTS, "no results of that kind"},
    {Q3_ERR_BUFFER, "buffer too small"},
    {Q3_ERR_MEMORY, "not enough memory"},
    {Q3_ERR_MODE, "the run mode cannot go ahead"},
    {Q3_ERR_CSV, "the CSV text is refused"},
};

// Copies `text` and a NUL into buffer[0..size): Q3_ERR_BUFFER, and what fits,
// when it does not fit.
int CopyText(std::string_view text, char* buffer, std::size_t size) {
  // A null buffer passes only with an empty text, whatever the size. A real buffer of size 0 is
  // refused even for an empty text, because there is no room for the NUL.
  if (!buffer || size == 0) return text.empty() && !buffer ? Q3_OK : Q3_ERR_BUFFER;
  // One byte is kept for the NUL. A text of 5 characters in a buffer of 4 copies min(5, 3) = 3
  // characters, ends them with the NUL and returns Q3_ERR_BUFFER; a buffer of 6 takes the whole
  // text.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n == text.size() ? Q3_OK : Q3_ERR_BUFFER;
}

// Common end of q3_open and q3_open_text. A file error's number is itself the code returned, which
// is why q3_error_message also knows the file errors. On success the reader's notice is kept as
// the message, so Q3_OK can come with a message that is not empty; calling Succeed here would wipe
// it.
int OpenInto(q3_handle* h, const std::optional<platform::FileError>& error,
             const std::string& notice) {
  if (error) return Fail(h, error->number, platform::DescribeFileErrorInFull(*error));
  h->message = notice;
  return Q3_OK;
}

// Returns null when there is no memory for the handle, which the callers turn into Q3_ERR_MEMORY.
// The defaults are set here, so a handle whose file could not be read still holds a set of inputs.
q3_handle* NewHandle() {
  auto* h = new (std::nothrow) q3_handle;
  if (h) inputs::SetDefaultInputs(h->in);
  return h;
}

// The input `name` at (layer, index), or an error code with its message.
int Lookup(q3_handle* h, const char* name, int layer, int index, const InputDescription*& d) {
  if (!name) return Fail(h, Q3_ERR_ARGUMENT, "no input name given");
  // The description found here also does the reading and writing: its accessors take the inputs,
  // the layer and the index, so callers need no switch on the name.
  d = inputs::FindInput(name);
  if (!d) return Fail(h, Q3_ERR_NAME, "No input named \"" + platform::PrintableText(name) + "\"");
  if (!d->InRange(layer, index)) {
    // The range is tested before any accessor is called with the layer and index. The message
    // gives both allowed ranges, so a caller can correct either number from the text alone.
    return Fail(h, Q3_ERR_INDEX,
                std::string(d->name) + " has layers " + std::to_string(d->layerFirst) + ".." +
                    std::to_string(d->layerLast) + " and indices " + std::to_string(d->indexFirst) +
                    ".." + std::to_string(d->indexLast) + ", not layer " + std::to_string(layer) +
                    " index " + std::to_string(index));
  }
  // Callers write "if (const int code = Lookup(...)) return code", which goes on only when the
  // code is zero. That pattern, used with the other helpers too, depends on Q3_OK being 0.
  return Q3_OK;
}

std::optional<int> ColumnNumber(const char* column) {
  if (!column) return std::nullopt;
  for (int k = 0; k < model::kResultColumns; ++k) {
    // The comparison is exact, capitals included. The position found serves directly as the index
    // into SimulationResults::column, so the names must stand in the same order as the result
    // columns.
    if (std::strcmp(column, model::kResultColumnNames[k]) == 0) return k;
  }
  return std::nullopt;
}

// Shared by q3_profile and q3_set_profile, which must first have made sure that the results exist
// and that points is the count belonging to that block. The column name is checked before the
// buffer, and a refused call writes nothing to out.
int CopyProfile(q3_handle* h, const model::SimulationResults& results, int points,
                const char* column, double* out, int n) {
  const auto k = ColumnNumber(column);
  if (!k) {
    return Fail(h, Q3_ERR_NAME,
                "No profile column named \"" + platform::PrintableText(column ? column : "") +
                    "\"; the columns are " + model::kProfileCsvHeader);
  }
  // A buffer larger than the profile is accepted, and the places after the last point are left
  // untouched. A negative n is shown as 0 in the message.
  if (!out || n < points) {
    return Fail(h, Q3_ERR_BUFFER,
                "The profile has " + std::to_string(points) + " points; the buffer holds " +
                    std::to_string(std::max(n, 0)));
  }
  std::copy_n(results.column[*k].begin(), points, out);
  return Succeed(h);
}

std::string JoinedMessages(const model::Messages& messages) {
  std::string text;
  for (const std::string& m : messages) {
    // The line break goes before each message but the first, so two messages give "A", a break and
    // "B", with none at the end.
    if (!text.empty()) text += '\n';
    text += platform::PrintableText(m);
  }
  return text;
}

// The profile number is used directly as the table index, so callers must pass it through
// ValidProfile first. The structure is cleared, then the statistics are set to NaN, so that a
// profile without statistics reads as available = 0 with NaN figures and cannot be taken for a
// perfect fit with errors of 0.
void FillFit(const model::FitTable& table, int profile, q3_fit_statistics* out) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  *out = q3_fit_statistics{};
  out->profile = profile;
  const auto& s = table[static_cast<std::size_t>(profile)];
  out->mean_observed = out->mean_modelled = out->bias = out->percent_bias = out->rmse = out->nse =
      out->r2 = nan;
  if (!s) return;
  out->available = 1;
  out->n = s->n;
  out->off_river = s->offRiver;
  out->after_zero_mile = s->afterZeroMile;
  out->not_finite = s->notFinite;
  out->mean_observed = s->meanObserved;
  out->mean_modelled = s->meanModelled;
  out->bias = s->bias;
  out->rmse = s->rmse;
  // These three can be missing even when the profile has its other statistics; each then stays NaN
  // by itself while available is 1.
  out->percent_bias = s->percentBias.value_or(nan);
  out->nse = s->nse.value_or(nan);
  out->r2 = s->r2.value_or(nan);
}

// Writes only the answer itself. The discharge, reach and given fields are left alone, so a caller
// may fill them before or after, and the common factor, which belongs to no single discharge, can
// use the same function.
void FillAllowance(const model::Allowance& a, q3_allowance* out) {
  out->kind = a.kind == model::AllowanceKind::kLimited
                  ? Q3_LIMITED
                  : (a.kind == model::AllowanceKind::kNoLimit ? Q3_NO_LIMIT : Q3_NONE_MEETS_IT);
  out->value = a.value;
  out->standard = a.standard;
  out->mile = a.mile;
  out->excess = a.excess;
}

// Profiles count from 1. The check has to come before FillFit, which casts the number to an
// unsigned index.
bool ValidProfile(int profile) {
  return profile >= 1 && profile <= model::kFitProfiles;
}

}  // namespace

namespace q3api {

// Accepts a null handle, in which case the message is dropped and the code alone tells the caller
// what happened. It returns the code it was given, so a failing call can end with "return
// Fail(...)".
int Fail(q3_handle* h, int code, std::string message) {
  if (h) h->message = std::move(message);
  return code;
}

// Clears the message, so the text of a failure lasts only until the next call that ends here. The
// handle must not be null. Calls that have something to say on success, such as the opening of a
// file or a CSV import, set the message themselves instead.
int Succeed(q3_handle* h) {
  h->message.clear();
  return Q3_OK;
}

// Called at the start of a new computation, so that one that fails leaves no older answer behind,
// and after an import has changed the inputs. The result block of q3_run is not freed but kept for
// the next run; ran alone tells whether its contents count. Settings and times also stay, and have
// a meaning only beside a filled calibration or uncertainty result.
void ForgetResults(q3_handle* h) {
  h->ran = false;
  h->points = 0;
  model::FreeResultBlocks(h->sets);
  h->captions.clear();
  h->allocation.reset();
  h->loads.reset();
  h->allocationInputs.reset();
  h->calibration.reset();
  h->calibrated.reset();
  h->uncertainty.reset();
  h->uncertaintyColumns.clear();
  h->uncertaintyInputs.reset();
}

// The checks of a headless run: Q3_OK, or Q3_ERR_CHECK with the messages.
int CheckForRun(q3_handle* h, const inputs::ModelInputs& in) {
  // The inputs are a parameter because the allocation and uncertainty calls check a copy with the
  // stretches filled in, not h->in. When there is nothing to report, the handle's message is left
  // as it was; clearing it is up to the caller.
  const model::Messages messages = model::CheckInputsForRun(in);
  if (messages.empty()) return Q3_OK;
  return Fail(h, Q3_ERR_CHECK, JoinedMessages(messages));
}

// The handle's standards with their stretches filled in, as the allocation
// and uncertainty modes use them.
inputs::StandardsTable StandardsWithStretches(const q3_handle* h) {
  // A copy is changed, so the miles the user entered stay in the handle and a later save does not
  // write the filled-in ones.
  inputs::StandardsTable standards = h->in.Standards;
  for (int s = 1; s <= model::kMaxStandards; ++s) {
    // A value of 0 marks a standard that is not set; its miles are passed on unchanged. The table
    // is indexed by field and then by the standard's number, counted from 1.
    if (standards[model::kStandardValue][s] == 0) continue;
    const model::StandardStretch stretch = model::ResolveStandardStretch(
        h->in, standards[model::kStandardFromMile][s], standards[model::kStandardToMile][s], true);
    standards[model::kStandardFromMile][s] = stretch.fromMile;
    standards[model::kStandardToMile][s] = stretch.toMile;
  }
  return standards;
}

// Gives the caller its own full set of inputs, which can be kept with the results after the
// handle's inputs change.
std::unique_ptr<inputs::ModelInputs> WithStretches(const q3_handle* h) {
  auto in = std::make_unique<inputs::ModelInputs>(h->in);
  in->Standards = StandardsWithStretches(h);
  return in;
}

int PrepareUncertainty(q3_handle* h, int runs, const int* groups, const double* cv, int n,
                       uint64_t seed, int threads, model::UncertaintyOptions& options,
                       std::unique_ptr<inputs::ModelInputs>& in) {
  // The two arrays may be null only when n is 0. This has to be settled before the loop below
  // reads them.
  if (n < 0 || (n > 0 && (!groups || !cv))) return Fail(h, Q3_ERR_ARGUMENT, "no groups given");
  options = model::UncertaintyOptions{};
  options.runs = runs;
  options.seed = seed;
  options.threads = std::max(threads, 0);
  // The arrays run in parallel: groups {1, 4} with cv {10, 20} become the pairs (1, 10) and (4,
  // 20). Whether the groups and figures are acceptable is left to CheckUncertaintyOptions, called
  // next.
  for (int k = 0; k < n; ++k) options.vary.push_back({groups[k], cv[k]});
  if (const auto problem = model::CheckUncertaintyOptions(options))
    return Fail(h, Q3_ERR_MODE, *problem);
  in = WithStretches(h);
  // The inputs are checked before the groups are compared with the complexity, so an input error
  // is reported ahead of an absent group.
  if (const int code = CheckForRun(h, *in)) return code;
  // A group the complexity does not compute would vary nothing and give a
  // band of width 0: refused, as the calibration refuses it.
  for (const model::UncertainGroup& g : options.vary) {
    // The text returned is the reason for the refusal; an empty optional means that the group
    // exists at this complexity.
    if (auto absent = model::GroupAbsentAt(g.group, in->ModelComplexity)) {
      return Fail(h, Q3_ERR_MODE, std::move(*absent));
    }
  }
  return Q3_OK;
}

// Splits the header, stores the result and sets the point count. Column names are appended to the
// list in the handle, so ForgetResults must have emptied it beforehand, as q3_uncertainty does;
// otherwise the names would stand twice and the count would no longer match the bands. A result
// with a problem is refused before anything is stored.
int KeepUncertainty(q3_handle* h, model::UncertaintyResult result,
                    const model::UncertaintyOptions& options, const inputs::ModelInputs& in,
                    double seconds) {
  if (result.problem) return Fail(h, Q3_ERR_RUN, *result.problem);
  // The columns are those of the CSV's header line.
  const std::string header = model::FormatUncertaintyCsv(model::UncertaintyResult{});
  std::string_view rest(header);
  // The line break is taken off so that it does not become part of the last name. A header "a,b,c"
  // gives three names in that order, and q3_uncertainty_profile works out from a name's position
  // which band to copy.
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    h->uncertaintyColumns.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // The count is read before the result is moved into the handle on the next line.
  h->points = result.points;
  h->uncertainty = std::move(result);
  h->uncertaintyInputs = std::make_unique<inputs::ModelInputs>(in);
  h->uncertaintyOptions = options;
  h->uncertaintySeconds = seconds;
  return Succeed(h);
}

}  // namespace q3api

extern "C" {

// Takes a code alone and needs no handle, so it also serves when none could be made. The library's
// own codes are looked up first, then the file errors.
const char* q3_error_message(int code) {
  for (const OwnError& e : kOwnErrors) {
    if (e.code == code) return e.text;
  }
  // Only the numbers listed here are passed on to the program's table; any other gives "unknown
  // error". A new file error code has to be added to this list to get its text.
  for (int number : {Q3_FILE_NOT_FOUND, Q3_PATH_NOT_FOUND, Q3_TOO_MANY_OPEN_FILES, Q3_ACCESS_DENIED,
                     Q3_UNEXPECTED_END_OF_FILE, Q3_DISK_READ_ERROR, Q3_DISK_WRITE_ERROR,
                     Q3_INVALID_NUMERIC_FORMAT, Q3_DATA_AFTER_LAST_VALUE, Q3_FILE_TOO_LARGE,
                     Q3_VALUE_OUT_OF_RANGE}) {
    if (code == number) return platform::FileErrorNature(code);
  }
  return "unknown error";
}

// The pointer leads into the handle's own string. It stops being valid when a later call changes
// the message or the handle is closed, so a caller that wants to keep the text must copy it.
const char* q3_last_message(const q3_handle* handle) {
  return handle ? handle->message.c_str() : "";
}

const char* q3_version(void) {
  return kVersion;
}

int q3_new(q3_handle** out) {
  if (!out) return Q3_ERR_ARGUMENT;
  *out = NewHandle();
  // On a lack of memory *out has already been set to null, so the caller does not keep an old
  // pointer.
  return *out ? Q3_OK : Q3_ERR_MEMORY;
}

// The handle is given out even when the file cannot be read, so that q3_last_message can say why.
// The caller therefore has to close it after a failure too; *out is null only when memory for the
// handle ran out.
int q3_open(const char* path, q3_handle** out) {
  if (!out) return Q3_ERR_ARGUMENT;
  *out = NewHandle();
  q3_handle* h = *out;
  if (!h) return Q3_ERR_MEMORY;
  if (!path || !*path) return Fail(h, Q3_ERR_ARGUMENT, "no file name given");
  return Guarded(h, [&] {
    std::string notice;
    const auto error = inputs::ReadInputFileInto(path, h->in, &notice);
    return OpenInto(h, error, notice);
  });
}

int q3_open_text(const char* text, size_t length, q3_handle** out) {
  if (!out) return Q3_ERR_ARGUMENT;
  *out = NewHandle();
  q3_handle* h = *out;
  if (!h) return Q3_ERR_MEMORY;
  if (!text && length > 0) return Fail(h, Q3_ERR_ARGUMENT, "no text given");
  return Guarded(h, [&] {
    // The size limit is applied before the text is parsed, and is reported with the same file
    // error number that a file too large has.
    if (length > inputs::kMaxInputFileBytes) {
      platform::FileError error;
      error.number = platform::kFileTooLarge;
      return OpenInto(h, error, "");
    }
    // Parsed into a copy, so that a damaged text leaves the defaults whole.
    auto parsed = std::make_unique<inputs::ModelInputs>(h->in);
    std::string notice;
    const auto error =
        inputs::ParseInputFile(std::string_view(text ? text : "", length), *parsed, &notice);
    // The handle takes the parsed inputs only if the whole text was accepted.
    if (!error) h->in = *parsed;
    return OpenInto(h, error, notice);
  });
}

// Copies the inputs alone: the new handle starts with no results and no message, and must be
// closed separately. *out is cleared before the source is checked, so after a null source the
// caller holds null and not an old pointer.
int q3_copy(const q3_handle* handle, q3_handle** out) {
  if (!out) return Q3_ERR_ARGUMENT;
  *out = nullptr;
  if (!handle) return Q3_ERR_ARGUMENT;
  auto* h = new (std::nothrow) q3_handle;
  if (!h) return Q3_ERR_MEMORY;
  h->in = handle->in;
  *out = h;
  return Q3_OK;
}

int q3_save(q3_handle* h, const char* path) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!path || !*path) return Fail(h, Q3_ERR_ARGUMENT, "no file name given");
  return Guarded(h, [&] {
    if (const auto error = inputs::WriteInputFileTo(path, h->in))
      return Fail(h, error->number, platform::DescribeFileErrorInFull(*error));
    return Succeed(h);
  });
}

int q3_save_text(q3_handle* h, char* buffer, size_t size, size_t* length) {
  if (!h) return Q3_ERR_ARGUMENT;
  return Guarded(h, [&] {
    const std::string text = inputs::FormatInputFile(h->in);
    // The length, without the NUL, is set before the buffer is looked at. A caller can thus ask
    // with a null buffer of size 0, allocate length + 1 bytes and call again.
    if (length) *length = text.size();
    if (!buffer && size == 0) return Succeed(h);
    // The comparison includes equality because of the NUL: a text of 100 bytes needs a buffer of
    // 101, and one of 100 is refused. Nothing is written to a buffer that is too small, unlike in
    // CopyText, which fills in what fits.
    if (!buffer || size <= text.size()) {
      return Fail(h, Q3_ERR_BUFFER,
                  "The file text needs " + std::to_string(text.size() + 1) +
                      " bytes; the buffer has " + std::to_string(size));
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return Succeed(h);
  });
}

// Frees the handle with the results it owns. A null pointer is accepted, since delete does nothing
// with it. Texts obtained from q3_last_message are gone afterwards.
void q3_close(q3_handle* handle) {
  delete handle;
}

int q3_input_count(void) {
  return static_cast<int>(inputs::InputTable().size());
}

int q3_describe_input(int i, q3_input_info* out) {
  const auto table = inputs::InputTable();
  // Inputs are numbered from 0 here, up to q3_input_count() - 1. The sign is tested before the
  // cast, which would turn a negative number into a huge index.
  if (!out || i < 0 || static_cast<std::size_t>(i) >= table.size()) return Q3_ERR_ARGUMENT;
  const InputDescription& d = table[static_cast<std::size_t>(i)];
  out->name = d.name;
  switch (d.type) {
    case InputType::kNumber:
      out->type = Q3_NUMBER;
      break;
    case InputType::kInteger:
      out->type = Q3_INTEGER;
      break;
    case InputType::kText:
      out->type = Q3_TEXT;
      break;
    case InputType::kFlag:
      out->type = Q3_FLAG;
      break;
  }
  out->layer_first = d.layerFirst;
  out->layer_last = d.layerLast;
  out->index_first = d.indexFirst;
  out->index_last = d.indexLast;
  out->max_length = d.maxLength;
  out->units = d.units;
  // The structure has room for one group only, so an input with two layers is given as 0 and not
  // with the group of its first layer.
  out->sensitivity_group = d.IsTwoLayer() ? 0 : d.group[0];
  return Q3_OK;
}

int q3_get(q3_handle* h, const char* name, int layer, int index, double* value) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!value) return Fail(h, Q3_ERR_ARGUMENT, "no place for the value given");
  const InputDescription* d = nullptr;
  if (const int code = Lookup(h, name, layer, index, d)) return code;
  // The value comes out as a double whatever the input's type: an integer is widened and a flag
  // becomes 1 or 0. A text has no number to give and is refused with the name of the call to use.
  switch (d->type) {
    case InputType::kNumber:
      *value = d->real(h->in, layer, index);
      break;
    case InputType::kInteger:
      *value = d->integer(h->in, layer, index);
      break;
    case InputType::kFlag:
      *value = d->flag(h->in, layer, index) ? 1 : 0;
      break;
    case InputType::kText:
      return Fail(h, Q3_ERR_TYPE, std::string(d->name) + " is a text: use q3_get_text");
  }
  return Succeed(h);
}

int q3_set(q3_handle* h, const char* name, int layer, int index, double value) {
  if (!h) return Q3_ERR_ARGUMENT;
  const InputDescription* d = nullptr;
  if (const int code = Lookup(h, name, layer, index, d)) return code;
  if (d->type == InputType::kText)
    return Fail(h, Q3_ERR_TYPE, std::string(d->name) + " is a text: use q3_set_text");
  // The value is checked against the inputs as they stand, before anything is written, so a
  // refused value leaves the old one in place.
  if (auto problem = model::CheckInputValue(h->in, *d, layer, index, value))
    return Fail(h, Q3_ERR_RANGE, *problem);
  switch (d->type) {
    case InputType::kNumber:
      d->real(h->in, layer, index) = value;
      break;
    case InputType::kInteger:
      // Converting a double beyond the range of a 16-bit integer is undefined in C++, so the check
      // above must stay ahead of this switch.
      d->integer(h->in, layer, index) = static_cast<std::int16_t>(value);
      break;
    case InputType::kFlag:
      d->flag(h->in, layer, index) = value != 0;
      break;
    // Texts were turned away above; the case is here so that the switch names each type.
    case InputType::kText:
      break;
  }
  return Succeed(h);
}

int q3_get_text(q3_handle* h, const char* name, int layer, int index, char* buffer, size_t size) {
  if (!h) return Q3_ERR_ARGUMENT;
  const InputDescription* d = nullptr;
  if (const int code = Lookup(h, name, layer, index, d)) return code;
  if (d->type != InputType::kText)
    return Fail(h, Q3_ERR_TYPE, std::string(d->name) + " is a number: use q3_get");
  const std::string_view text = inputs::GetText(*d, h->in, layer, index);
  // When the text does not fit, the buffer still receives the beginning of it, ended with a NUL,
  // and the message gives the size needed: 6 bytes for a text of 5 characters.
  if (CopyText(text, buffer, size) != Q3_OK) {
    return Fail(h, Q3_ERR_BUFFER,
                std::string(d->name) + " needs " + std::to_string(text.size() + 1) + " bytes");
  }
  return Succeed(h);
}

int q3_set_text(q3_handle* h, const char* name, int layer, int index, const char* text) {
  if (!h) return Q3_ERR_ARGUMENT;
  const InputDescription* d = nullptr;
  if (const int code = Lookup(h, name, layer, index, d)) return code;
  if (d->type != InputType::kText)
    return Fail(h, Q3_ERR_TYPE, std::string(d->name) + " is a number: use q3_set");
  if (!text) return Fail(h, Q3_ERR_ARGUMENT, "no text given");
  std::string stored;
  // The check also produces the form to be stored, and it is that form, not the caller's text,
  // which goes into the inputs. A refused text changes nothing.
  if (auto problem = model::CheckInputText(*d, text, stored))
    return Fail(h, Q3_ERR_RANGE, *problem);
  inputs::SetText(*d, h->in, layer, index, stored);
  // The run information screen sets the units' scale with the units.
  if (d->CheckOf(0) == inputs::ValueCheck::kUnits) {
    // The optional is read without a test, which relies on CheckInputText having accepted only
    // units that have a factor. The units must already have been stored by SetText, because the
    // factor is looked up from the inputs and not from the argument.
    h->in.UnitsFactor = *model::UnitsFactorFor(h->in.ConcentrationUnits);
  }
  return Succeed(h);
}

int q3_set_discharge(q3_handle* h, int discharge, double concentration) {
  if (!h) return Q3_ERR_ARGUMENT;
  // NaN and the infinities are refused here, before the inputs are touched.
  if (!std::isfinite(concentration))
    return Fail(h, Q3_ERR_RANGE, "The concentration must be a finite number");
  // A false answer means that there is no discharge of that number; the message then tells how
  // many the inputs have.
  if (!model::SetDischargeConcentration(h->in, discharge, concentration)) {
    return Fail(h, Q3_ERR_INDEX,
                "No discharge " + std::to_string(discharge) + ": the inputs have " +
                    std::to_string(inputs::ClampedDischargeCount(h->in)));
  }
  return Succeed(h);
}

int q3_set_standard(q3_handle* h, int standard, double value, double from_mile, double to_mile) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (standard < 1 || standard > model::kMaxStandards)
    return Fail(h, Q3_ERR_INDEX, "Standards are numbered 1 to 3");
  // A value of 0 is allowed and switches the standard off, since StandardsWithStretches passes
  // over it. NaN needs the isfinite test, because "value < 0" is false for it.
  if (!std::isfinite(value) || !std::isfinite(from_mile) || !std::isfinite(to_mile) || value < 0)
    return Fail(h, Q3_ERR_RANGE, "A standard is a concentration of 0 or more and finite miles");
  // The standard's number is the index itself, with no shift by 1.
  h->in.Standards[model::kStandardValue][standard] = value;
  h->in.Standards[model::kStandardFromMile][standard] = from_mile;
  h->in.Standards[model::kStandardToMile][standard] = to_mile;
  return Succeed(h);
}

int q3_check(q3_handle* h, char* messages, size_t size) {
  if (!h) return Q3_ERR_ARGUMENT;
  return Guarded(h, [&] {
    const int code = CheckForRun(h, h->in);
    // A buffer that is too small gets the beginning of the messages, and the code returned is
    // still that of the check; the full text stays in the handle. When the inputs pass, the buffer
    // receives an empty text, so the caller need not clear it.
    if (messages && size > 0) CopyText(code == Q3_OK ? "" : h->message, messages, size);
    return code == Q3_OK ? Succeed(h) : code;
  });
}

int q3_run(q3_handle* h, q3_progress progress, void* user) {
  if (!h) return Q3_ERR_ARGUMENT;
  return Guarded(h, [&] {
    // Results are dropped before the checks, so after a refused run q3_profile answers "No run"
    // and does not give the profiles of an earlier one.
    ForgetResults(h);
    if (const int code = CheckForRun(h, h->in)) return code;
    // The block is allocated on the first run and written over by later ones.
    if (!h->results) h->results = std::make_unique<model::SimulationResults>();
    model::SimulationResults& results = *h->results;
    // Stays empty when the caller gave no progress function; otherwise a small wrapper carries the
    // caller's user pointer along with the reach numbers.
    model::ProgressFunction report;
    if (progress)
      report = [progress, user](int reach, int reaches) { progress(reach, reaches, user); };
    const int points = model::SimulateInputs(h->in, results, report);
    // The inputs keep the run's working values, as after a run of the program,
    // so that a save after it writes the file the program writes.
    model::KeepWorkingValues(results, h->in);
    // The count is checked before the results are searched for values that are not finite, because
    // that search uses the count.
    if (points < 1 || points > model::kMaxProfilePoints) {
      return Fail(h, Q3_ERR_RUN, "The run stored " + std::to_string(points) + " profile points");
    }
    if (const auto bad = model::ProblemWithResults(results, points, h->in.ModelComplexity)) {
      return Fail(h, Q3_ERR_RUN, "The run gave a value that is not a finite number (" + *bad + ")");
    }
    // Set only after both checks, as this flag is what opens the results to q3_profile, q3_fit and
    // q3_exceedances. The complexity is noted along with it, because q3_set may change the one in
    // the inputs before the results are read.
    h->ran = true;
    h->points = points;
    h->runComplexity = h->in.ModelComplexity;
    return Succeed(h);
  });
}

int q3_point_count(q3_handle* h) {
  // The count belongs to the last run, sensitivity analysis or uncertainty analysis. It is 0 after
  // an allocation or a calibration, since these forget the earlier results and set no count of
  // their own. The message is not changed.
  return h ? h->points : 0;
}

int q3_profile(q3_handle* h, const char* column, double* out, int n) {
  if (!h) return Q3_ERR_ARGUMENT;
  // The flag is tested and not the pointer, because the block outlives the run it was filled by.
  if (!h->ran) return Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
  return CopyProfile(h, *h->results, h->points, column, out, n);
}

int q3_fit(q3_handle* h, int profile, q3_fit_statistics* out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out || !ValidProfile(profile))
    return Fail(h, Q3_ERR_ARGUMENT, "Profiles are numbered 1 to 7");
  if (!h->ran) return Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
  return Guarded(h, [&] {
    // Worked out anew on each call from the inputs as they are now and the stored profiles, but
    // with the complexity of the run that made those profiles.
    const model::FitTable table =
        model::ComputeAllFitStatistics(h->in, *h->results, h->points, h->runComplexity);
    FillFit(table, profile, out);
    return Succeed(h);
  });
}

int q3_sensitivity(q3_handle* h, const double percent[14], int* sets) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!percent) return Fail(h, Q3_ERR_ARGUMENT, "no percentages given");
  return Guarded(h, [&] {
    ForgetResults(h);
    std::array<double, 16> pct{};
    // The caller's array counts from 0 and the model's groups from 1, so percent[0] goes to pct[1]
    // and percent[3] to pct[4]. Places of pct outside the groups keep their 0.
    for (int k = 1; k <= model::kSensitivityGroups; ++k) pct[k] = percent[k - 1];
    if (const auto k = model::FirstPercentTooLarge(pct)) {
      // In the words of --sensitivity.
      return Fail(h, Q3_ERR_MODE,
                  std::string(model::kPercentTooLarge) + " (group " + std::to_string(*k) + ": " +
                      model::ShortNumberText(pct[*k]) + ")");
    }
    if (const int code = CheckForRun(h, h->in)) return code;
    const std::vector<model::SensitivitySet> plan = model::PlanSensitivitySets(pct);
    model::ResultBookkeeping& results = h->sets;
    // Blocks for the whole plan are taken before any set is computed, so a lack of memory shows up
    // before the work is done; those already taken are then given back. Sets count from 1 in the
    // bookkeeping and from 0 in the plan: set 3 is ResultBlocks[3] and plan[2].
    for (std::size_t s = 1; s <= plan.size(); ++s) {
      if (!model::TakeResultBlock(results, static_cast<int>(s))) {
        model::FreeResultBlocks(results);
        return Fail(h, Q3_ERR_MEMORY, model::kNotEnoughMemory);
      }
    }
    results.ResultsRunType = model::kSensitivityRun;
    results.SensitivityBlocksUsed = static_cast<int>(plan.size());
    results.ResultBlocksUsed = 1;
    // The sets vary a copy of the parameters: the handle's inputs stay as they are.
    model::RunSensitivitySets(h->in, plan, results);
    for (std::size_t s = 1; s <= plan.size(); ++s) {
      if (auto bad = model::ProblemWithResults(*results.ResultBlocks[s], results.BlockPointCount[s],
                                               h->in.ModelComplexity)) {
        model::FreeResultBlocks(results);
        return Fail(h, Q3_ERR_RUN,
                    "The set \"" + plan[s - 1].caption +
                        "\" gave a value that is not a finite number (" + *bad + ")");
      }
      h->captions.push_back(plan[s - 1].caption);
    }
    // The handle's count is that of the first set. Sets have counts of their own, and
    // q3_set_profile uses the one of the set it is asked for.
    h->points = results.BlockPointCount[1];
    if (sets) *sets = static_cast<int>(plan.size());
    return Succeed(h);
  });
}

int q3_set_caption(q3_handle* h, int set, char* buffer, size_t size) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (h->captions.empty()) return Fail(h, Q3_ERR_NO_RESULTS, "No sensitivity analysis");
  if (set < 1 || static_cast<std::size_t>(set) > h->captions.size())
    return Fail(h, Q3_ERR_INDEX, "Sets are numbered 1 to " + std::to_string(h->captions.size()));
  // Captions are stored from 0, so set 1 has captions[0].
  if (CopyText(h->captions[static_cast<std::size_t>(set) - 1], buffer, size) != Q3_OK)
    return Fail(h, Q3_ERR_BUFFER, "The caption does not fit the buffer");
  return Succeed(h);
}

int q3_set_profile(q3_handle* h, int set, const char* column, double* out, int n) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (h->captions.empty()) return Fail(h, Q3_ERR_NO_RESULTS, "No sensitivity analysis");
  if (set < 1 || static_cast<std::size_t>(set) > h->captions.size())
    return Fail(h, Q3_ERR_INDEX, "Sets are numbered 1 to " + std::to_string(h->captions.size()));
  // Blocks and counts are indexed by the set's number itself, unlike the captions. The buffer has
  // to hold the points of this set, which need not be the number q3_point_count gives.
  return CopyProfile(h, *h->sets.ResultBlocks[static_cast<std::size_t>(set)],
                     h->sets.BlockPointCount[static_cast<std::size_t>(set)], column, out, n);
}

int q3_exceedances(q3_handle* h, int standard, double* from_miles, double* to_miles, int n,
                   int* count) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (standard < 1 || standard > model::kMaxStandards)
    return Fail(h, Q3_ERR_INDEX, "Standards are numbered 1 to 3");
  if (!h->ran) return Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
  if (n > 0 && (!from_miles || !to_miles)) return Fail(h, Q3_ERR_ARGUMENT, "no buffers given");
  return Guarded(h, [&] {
    // The standards are read from the inputs at the time of the call and held against the stored
    // profiles, so a standard changed after the run can be tested without running again.
    const auto checks = model::CheckStandards(StandardsWithStretches(h), *h->results, h->points);
    // Searched by the standard's number and not by position; a number that is not found is
    // reported as a standard that is not set.
    const auto it = std::find_if(checks.begin(), checks.end(),
                                 [standard](const auto& c) { return c.standard == standard; });
    if (it == checks.end())
      return Fail(h, Q3_ERR_NO_RESULTS, "Standard " + std::to_string(standard) + " is not set");
    const int total = static_cast<int>(it->stretches.size());
    // The total is given before the buffers are filled, so a caller can learn it even from a call
    // that fails. With 3 stretches and n = 2, count becomes 3, the first two pairs are written and
    // Q3_ERR_BUFFER is returned. With n = 0 the buffers may be null.
    if (count) *count = total;
    for (int k = 0; k < std::min(n, total); ++k) {
      from_miles[k] = it->stretches[static_cast<std::size_t>(k)].fromMile;
      to_miles[k] = it->stretches[static_cast<std::size_t>(k)].toMile;
    }
    if (n < total) {
      return Fail(h, Q3_ERR_BUFFER,
                  "Standard " + std::to_string(standard) + " is exceeded over " +
                      std::to_string(total) + " stretches");
    }
    return Succeed(h);
  });
}

// Helpers of the calls below, inside the C linkage block.
extern "C++" {
namespace {

// Does the work of q3_allocate and q3_allocate_margin; an empty margin means that none was asked
// for. The computation uses a copy of the inputs with the stretches filled in, and nothing is kept
// in the handle if it reports a problem.
int Allocate(q3_handle* h, std::optional<double> margin, int* discharges) {
  if (!h) return Q3_ERR_ARGUMENT;
  return Guarded(h, [&] {
    ForgetResults(h);
    auto in = WithStretches(h);
    if (const int code = CheckForRun(h, *in)) return code;
    model::AllowableLoads loads = model::ComputeAllowableLoads(*in, margin);
    if (loads.problem) return Fail(h, Q3_ERR_RUN, *loads.problem);
    if (discharges) *discharges = static_cast<int>(loads.answer.discharges.size());
    // The answer is copied out before the loads are moved into the handle; the other order would
    // copy from an object already emptied. The inputs used are kept too, because
    // q3_allocation_json needs them as they were.
    h->allocation = loads.answer;
    h->loads = std::move(loads);
    h->allocationInputs = std::move(in);
    return Succeed(h);
  });
}

// Maps the three kinds in the same way as FillAllowance, so a new kind has to be added in both
// places.
q3_load LoadOf(const model::Load& l) {
  q3_load out{};
  out.kind = l.kind == model::AllowanceKind::kLimited
                 ? Q3_LIMITED
                 : (l.kind == model::AllowanceKind::kNoLimit ? Q3_NO_LIMIT : Q3_NONE_MEETS_IT);
  out.kg_per_day = l.kilogramsPerDay;
  out.lb_per_day = l.poundsPerDay;
  out.discharge = l.discharge;
  return out;
}

// The load table of the last allocation, or the failure's code.
int LoadTableOf(q3_handle* h, const model::LoadTable** table) {
  if (!h->loads) return Fail(h, Q3_ERR_NO_RESULTS, "No allocation: call q3_allocate first");
  // An allocation can succeed without loads, when the units cannot be turned into a mass. The
  // allowed concentrations are then still there for q3_allowable, and only the calls that need the
  // table fail. The pointer given leads into the handle and lasts until the results are forgotten.
  if (!h->loads->loads) {
    return Fail(h, Q3_ERR_NO_RESULTS,
                "No loads: " + h->loads->unitsProblem.value_or("the units name no mass per litre"));
  }
  *table = &*h->loads->loads;
  return Q3_OK;
}

// Gives `text` as q3_save_text gives the file text.
int GiveText(q3_handle* h, const std::string& text, char* buffer, size_t size, size_t* length) {
  // Set even when the buffer turns out too small, so that a second call can bring one of length +
  // 1 bytes.
  if (length) *length = text.size();
  if (!buffer && size == 0) return Succeed(h);
  if (!buffer || size <= text.size()) {
    return Fail(h, Q3_ERR_BUFFER,
                "The text needs " + std::to_string(text.size() + 1) + " bytes; the buffer has " +
                    std::to_string(size));
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return Succeed(h);
}

// C++ allows no template with C linkage, hence its place in the inner block. The two import calls
// differ only in the function passed here, which gets the text and the handle's inputs.
template <typename Import>
int ImportCsv(q3_handle* h, const char* text, size_t length, Import import) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!text && length > 0) return Fail(h, Q3_ERR_ARGUMENT, "no CSV text given");
  return Guarded(h, [&] {
    const inputs::CsvImportResult result =
        import(std::string_view(text ? text : "", text ? length : 0), h->in);
    // Results are kept when the text is refused, since the inputs they came from have not changed.
    if (result.problem) {
      return Fail(h, Q3_ERR_CSV, result.problem->Describe() + "; nothing was taken from it");
    }
    // The inputs changed: results of the old ones no longer belong to them.
    ForgetResults(h);
    std::string warnings;
    for (const std::string& w : result.warnings) {
      if (!warnings.empty()) warnings += '\n';
      warnings += w;
    }
    // Warnings are left as the message of a successful call, one to a line, so Succeed is not used
    // here. The cast on the return gives this path the type int, as Fail does: a lambda with a
    // deduced return type needs the same type on each path.
    h->message = warnings;
    return static_cast<int>(Q3_OK);
  });
}

}  // namespace
}

int q3_allocate(q3_handle* h, int* discharges) {
  return Allocate(h, std::nullopt, discharges);
}

int q3_allocate_margin(q3_handle* h, double margin_percent, int* discharges) {
  if (!h) return Q3_ERR_ARGUMENT;
  // Written as a negated range so that NaN is refused as well, since both comparisons are false
  // for it. 0 and 99.5 pass; 100 and -1 do not.
  if (!(margin_percent >= 0 && margin_percent < 100)) {
    return Fail(h, Q3_ERR_ARGUMENT,
                "the margin of safety must be a percentage from 0 up to (not including) 100, not " +
                    model::ShortNumberText(margin_percent));
  }
  // A margin of 0 is passed on as a margin that was asked for, which differs from the empty one
  // q3_allocate passes.
  return Allocate(h, margin_percent, discharges);
}

int q3_load_totals_of(q3_handle* h, q3_load_totals* out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out) return Fail(h, Q3_ERR_ARGUMENT, "no place for the answer given");
  const model::LoadTable* t = nullptr;
  if (const int code = LoadTableOf(h, &t)) return code;
  *out = q3_load_totals{};
  out->discharges = static_cast<int>(t->discharges.size());
  out->upstream_flow_cfs = t->upstreamFlowCfs;
  out->upstream_concentration = t->upstreamConcentration;
  out->upstream = LoadOf(t->upstream);
  out->deposition = LoadOf(t->deposition);
  out->total = LoadOf(t->total);
  out->common_total = LoadOf(t->commonTotal);
  // The margin fields are filled only when a margin was asked for and the loads without it are at
  // hand; otherwise has_margin and the fields beside it keep the 0 they were cleared to.
  if (h->loads->marginPercent && h->loads->fullLoads) {
    out->has_margin = 1;
    out->margin_percent = *h->loads->marginPercent;
    out->full_total = LoadOf(h->loads->fullLoads->total);
    out->margin = LoadOf(h->loads->margin);
  }
  return Succeed(h);
}

int q3_discharge_load_of(q3_handle* h, int discharge, q3_discharge_load* out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out) return Fail(h, Q3_ERR_ARGUMENT, "no place for the answer given");
  const model::LoadTable* t = nullptr;
  if (const int code = LoadTableOf(h, &t)) return code;
  if (discharge < 1 || static_cast<std::size_t>(discharge) > t->discharges.size()) {
    return Fail(h, Q3_ERR_INDEX,
                "Discharges are numbered 1 to " + std::to_string(t->discharges.size()));
  }
  // Discharges count from 1 for the caller and from 0 in the table.
  const model::DischargeLoad& d = t->discharges[static_cast<std::size_t>(discharge) - 1];
  *out = q3_discharge_load{};
  out->discharge = d.discharge;
  out->reach = d.reach;
  // A name longer than the field is cut so that the NUL still fits.
  const std::size_t n = std::min(d.name.size(), sizeof out->name - 1);
  std::memcpy(out->name, d.name.data(), n);
  out->name[n] = '\0';
  out->flow_mgd = d.flowMgd;
  out->allowance.discharge = d.discharge;
  out->allowance.reach = d.reach;
  // The load table does not supply this concentration, so it comes from the allocation at the same
  // position. This depends on both lists holding the discharges in the same order; Allocate stores
  // them together from one computation.
  out->allowance.given = h->allocation->discharges[static_cast<std::size_t>(discharge) - 1].given;
  FillAllowance(d.allowance, &out->allowance);
  out->load = LoadOf(d.load);
  out->same_reach_as = d.sameReachAs;
  return Succeed(h);
}

int q3_load_table_text(q3_handle* h, char* buffer, size_t size, size_t* length) {
  if (!h) return Q3_ERR_ARGUMENT;
  // Only an allocation is required, not the table LoadTableOf looks for, because the formatter is
  // given the whole answer.
  if (!h->loads) return Fail(h, Q3_ERR_NO_RESULTS, "No allocation: call q3_allocate first");
  return Guarded(
      h, [&] { return GiveText(h, model::FormatLoadTable(*h->loads), buffer, size, length); });
}

int q3_allocation_json(q3_handle* h, char* buffer, size_t size, size_t* length) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->loads) return Fail(h, Q3_ERR_NO_RESULTS, "No allocation: call q3_allocate first");
  return Guarded(h, [&] {
    // The JSON is indented by two spaces. Bytes that are not valid UTF-8 are replaced by the
    // replacement character; with the library's default setting, dump would throw on them and the
    // call would fail.
    const std::string text =
        output::AllowableLoadsJson(*h->allocationInputs, *h->loads)
            .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return GiveText(h, text, buffer, size, length);
  });
}

int q3_import_observed_csv(q3_handle* h, const char* text, size_t length) {
  return ImportCsv(h, text, length, inputs::ImportObservedCsv);
}

int q3_import_reaches_csv(q3_handle* h, const char* text, size_t length) {
  return ImportCsv(h, text, length, inputs::ImportReachesCsv);
}

int q3_allowable(q3_handle* h, int discharge, q3_allowance* out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out) return Fail(h, Q3_ERR_ARGUMENT, "no place for the answer given");
  if (!h->allocation) return Fail(h, Q3_ERR_NO_RESULTS, "No allocation: call q3_allocate first");
  const auto& all = h->allocation->discharges;
  // 0 is let through on purpose: it asks for the common factor, while 1 and up ask for single
  // discharges.
  if (discharge < 0 || static_cast<std::size_t>(discharge) > all.size())
    return Fail(h, Q3_ERR_INDEX, "Discharges are numbered 1 to " + std::to_string(all.size()));
  *out = q3_allowance{};
  // For the common factor the discharge, reach and given fields stay 0, because it belongs to no
  // one discharge.
  if (discharge == 0) {
    FillAllowance(h->allocation->commonFactor, out);
  } else {
    const model::DischargeAllowance& a = all[static_cast<std::size_t>(discharge) - 1];
    out->discharge = a.discharge;
    out->reach = a.reach;
    out->given = a.given;
    FillAllowance(a.allowance, out);
  }
  return Succeed(h);
}

int q3_calibrate(q3_handle* h, const int* groups, int n, double lower, double upper,
                 const uint64_t* seed, int threads) {
  if (!h) return Q3_ERR_ARGUMENT;
  // The array is tested here because it is copied below, before CheckCalibration judges the
  // settings.
  if (n < 1 || !groups) return Fail(h, Q3_ERR_ARGUMENT, "no groups given");
  return Guarded(h, [&] {
    ForgetResults(h);
    if (const int code = CheckForRun(h, h->in)) return code;
    model::CalibrationSettings settings;
    settings.groups.assign(groups, groups + n);
    settings.lowerBound = lower;
    settings.upperBound = upper;
    settings.threads = std::max(threads, 0);
    // Without a seed from the caller the default of the settings applies.
    if (seed) settings.seed = *seed;
    if (const auto problem = model::CheckCalibration(h->in, settings))
      return Fail(h, Q3_ERR_MODE, *problem);
    // Only the calibration itself is timed; the checks before it and the copying after it are left
    // out.
    const auto started = std::chrono::steady_clock::now();
    model::CalibrationResult result = model::Calibrate(h->in, settings);
    h->calibrationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    h->calibrationSettings = settings;
    auto calibrated = std::make_unique<inputs::ModelInputs>(h->in);
    // The multipliers are applied to a copy, so the handle's inputs stay as they were and
    // q3_calibrated can hand out the changed ones. This must come before the result is moved into
    // the handle, since it reads the multipliers from it.
    model::ApplyMultipliers(*calibrated, settings.groups, result.multipliers);
    h->calibration = std::move(result);
    h->calibrated = std::move(calibrated);
    return Succeed(h);
  });
}

int q3_calibration_multiplier(q3_handle* h, int i, double* multiplier) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->calibration) return Fail(h, Q3_ERR_NO_RESULTS, "No calibration: call q3_calibrate");
  if (!multiplier) return Fail(h, Q3_ERR_ARGUMENT, "no place for the value given");
  const auto& m = h->calibration->multipliers;
  // Multipliers count from 0, in step with the groups given to q3_calibrate, so multiplier 0
  // belongs to groups[0].
  if (i < 0 || static_cast<std::size_t>(i) >= m.size())
    return Fail(h, Q3_ERR_INDEX, "Multipliers are numbered 0 to " + std::to_string(m.size() - 1));
  *multiplier = m[static_cast<std::size_t>(i)];
  return Succeed(h);
}

int q3_calibration_objective(q3_handle* h, int after, double* objective) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->calibration) return Fail(h, Q3_ERR_NO_RESULTS, "No calibration: call q3_calibrate");
  if (!objective) return Fail(h, Q3_ERR_ARGUMENT, "no place for the value given");
  *objective = after ? h->calibration->objectiveAfter : h->calibration->objectiveBefore;
  return Succeed(h);
}

int q3_calibration_runs(q3_handle* h, long* runs) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->calibration) return Fail(h, Q3_ERR_NO_RESULTS, "No calibration: call q3_calibrate");
  if (!runs) return Fail(h, Q3_ERR_ARGUMENT, "no place for the value given");
  *runs = h->calibration->runs;
  return Succeed(h);
}

int q3_calibration_fit(q3_handle* h, int after, int profile, q3_fit_statistics* out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->calibration) return Fail(h, Q3_ERR_NO_RESULTS, "No calibration: call q3_calibrate");
  if (!out || !ValidProfile(profile))
    return Fail(h, Q3_ERR_ARGUMENT, "Profiles are numbered 1 to 7");
  // Both tables were made during the calibration, so this reads them and does no new run.
  FillFit(after ? h->calibration->after : h->calibration->before, profile, out);
  return Succeed(h);
}

// Gives a new handle with the calibrated inputs and no results, which the caller has to close. It
// is a copy, so it can be changed and run without touching this handle, and each call gives
// another one.
int q3_calibrated(q3_handle* h, q3_handle** out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out) return Fail(h, Q3_ERR_ARGUMENT, "no place for the handle given");
  *out = nullptr;
  if (!h->calibrated) return Fail(h, Q3_ERR_NO_RESULTS, "No calibration: call q3_calibrate");
  auto* c = new (std::nothrow) q3_handle;
  if (!c) return Fail(h, Q3_ERR_MEMORY, model::kNotEnoughMemory);
  c->in = *h->calibrated;
  *out = c;
  return Succeed(h);
}

int q3_uncertainty(q3_handle* h, int runs, const int* groups, const double* cv, int n,
                   uint64_t seed, int threads, q3_runs_progress progress, void* user) {
  if (!h) return Q3_ERR_ARGUMENT;
  return Guarded(h, [&] {
    ForgetResults(h);
    model::UncertaintyOptions options;
    std::unique_ptr<inputs::ModelInputs> in;
    // The options and the inputs are filled in by this call. When it fails, its code is returned
    // with the message already in the handle, and no run is made.
    if (const int code = PrepareUncertainty(h, runs, groups, cv, n, seed, threads, options, in))
      return code;
    model::RunProgressFunction report;
    if (progress) report = [progress, user](long done, long total) { progress(done, total, user); };
    // The time kept for the report covers the runs and not the preparation.
    const auto started = std::chrono::steady_clock::now();
    model::UncertaintyResult result = model::RunUncertainty(*in, options, report);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return KeepUncertainty(h, std::move(result), options, *in, seconds);
  });
}

int q3_uncertainty_column_count(q3_handle* h) {
  // ForgetResults empties the list, so the count is 0 while no uncertainty analysis is held.
  return h ? static_cast<int>(h->uncertaintyColumns.size()) : 0;
}

int q3_uncertainty_column_name(q3_handle* h, int i, char* buffer, size_t size) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->uncertainty) return Fail(h, Q3_ERR_NO_RESULTS, "No uncertainty analysis");
  if (i < 0 || static_cast<std::size_t>(i) >= h->uncertaintyColumns.size())
    return Fail(h, Q3_ERR_INDEX, "No column " + std::to_string(i));
  if (CopyText(h->uncertaintyColumns[static_cast<std::size_t>(i)], buffer, size) != Q3_OK)
    return Fail(h, Q3_ERR_BUFFER, "The column name does not fit the buffer");
  return Succeed(h);
}

int q3_uncertainty_profile(q3_handle* h, const char* column, double* out, int n) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->uncertainty) return Fail(h, Q3_ERR_NO_RESULTS, "No uncertainty analysis");
  const auto& cols = h->uncertaintyColumns;
  // A null name is replaced by an empty text for the search, because a string_view must not be
  // made from a null pointer; the test on the next line then refuses it.
  const auto it = std::find(cols.begin(), cols.end(), std::string_view(column ? column : ""));
  if (!column || it == cols.end()) {
    return Fail(h, Q3_ERR_NAME,
                "No column named \"" + platform::PrintableText(column ? column : "") + "\"");
  }
  const model::UncertaintyResult& r = *h->uncertainty;
  if (!out || n < r.points) {
    return Fail(h, Q3_ERR_BUFFER, "The bands have " + std::to_string(r.points) + " points");
  }
  const std::size_t i = static_cast<std::size_t>(it - cols.begin());
  // The first column is the river mile. It has no percentiles and is taken from the run with the
  // unvaried inputs.
  if (i == 0) {
    std::copy_n(r.baseline->column[model::kRiverMile].begin(), r.points, out);
  } else {
    // Columns 1..8 of the results, each with its percentiles in turn.
    const std::size_t per = model::kUncertaintyPercents.size();
    // The mile column is taken off first, then the quotient gives the result column and the
    // remainder the percentile. If there were 3 percentiles, name number 5 would give 1 + 4 / 3 =
    // 2 and 4 % 3 = 1: the second percentile of result column 2.
    const std::size_t col = 1 + (i - 1) / per;
    const std::size_t k = (i - 1) % per;
    std::copy_n(r.percentile[col][k].begin(), r.points, out);
  }
  return Succeed(h);
}

int q3_uncertainty_exceedance(q3_handle* h, int standard, double* probability,
                              double* standard_error) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->uncertainty) return Fail(h, Q3_ERR_NO_RESULTS, "No uncertainty analysis");
  for (const model::StandardExceedance& e : h->uncertainty->exceedances) {
    if (e.standard != standard) continue;
    // A stretch that lies wholly off the river was never tested: NaN, not a
    // probability of 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Either pointer may be null when the caller wants only the other figure.
    if (probability) *probability = e.onRiver ? e.probability : nan;
    if (standard_error) *standard_error = e.onRiver ? e.standardError : nan;
    return Succeed(h);
  }
  return Fail(h, Q3_ERR_NO_RESULTS, "Standard " + std::to_string(standard) + " is not set");
}

int q3_uncertainty_exceedance_bounds(q3_handle* h, int standard, double* lower, double* upper) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!h->uncertainty) return Fail(h, Q3_ERR_NO_RESULTS, "No uncertainty analysis");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const model::StandardExceedance& e : h->uncertainty->exceedances) {
    if (e.standard != standard) continue;
    // A bound the analysis did not give comes out as NaN while the call still succeeds, so the
    // caller has to test for NaN and not only look at the code.
    if (lower) *lower = e.lowerBound95.value_or(nan);
    if (upper) *upper = e.upperBound95.value_or(nan);
    return Succeed(h);
  }
  return Fail(h, Q3_ERR_NO_RESULTS, "Standard " + std::to_string(standard) + " is not set");
}

}  // extern "C"
