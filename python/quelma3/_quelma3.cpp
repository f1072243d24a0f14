// The compiled part of the Python package: a thin layer over the C API. Each
// Handle owns one q3_handle and a lock, so that Python threads may share an
// Inputs object safely; the engine runs with the interpreter lock released,
// so runs of distinct handles go on in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelma3/quelma3.h"

namespace py = pybind11;

namespace {

// The exception classes of the Python layer, handed over when it is imported.
struct ErrorClasses {
  // Empty until SetErrorClasses is called, and Raise tests for that.
  py::object error, fileError, inputError, nameError, indexError, checkError;
};
ErrorClasses& Errors() {
  // Allocated and not deleted on purpose: a static object's destructor would run when the process
  // ends, after Python has been torn down, and would then drop references that belong to a dead
  // interpreter.
  static ErrorClasses* classes = new ErrorClasses();  // lives as long as the interpreter
  return *classes;
}

// These names are passed to the C API as they stand, and their order is the row order of the
// arrays that Profiles builds. The module's "columns" attribute repeats the same order, so Python
// can label the rows.
constexpr const char* kColumns[] = {"RiverMile",      "TotalWater",      "TotalBed",
                                    "DissolvedWater", "DissolvedBed",    "ParticulateWater",
                                    "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};
// Must equal the number of names above: Profiles takes both its array's first dimension and its
// loop bound from it.
constexpr int kColumnCount = 9;

// Turns a C API code into a Python exception and throws it through pybind11. It creates Python
// objects, so the interpreter lock must be held: callers that release it for the engine leave that
// block before they look at the code.
[[noreturn]] void Raise(int code, const std::string& message) {
  const ErrorClasses& e = Errors();
  py::object type = e.error;
  // Codes 1 to 299 are taken as file errors before any named code is compared, so 299 gives
  // fileError, while 300 goes on to the comparisons below and stays the general class if none
  // matches.
  if (code > 0 && code < 300) {
    type = e.fileError;
  } else if (code == Q3_ERR_NAME) {
    type = e.nameError;
  } else if (code == Q3_ERR_INDEX) {
    type = e.indexError;
  } else if (code == Q3_ERR_TYPE || code == Q3_ERR_RANGE || code == Q3_ERR_ARGUMENT ||
             code == Q3_ERR_MODE || code == Q3_ERR_CSV) {
    type = e.inputError;
  } else if (code == Q3_ERR_CHECK) {
    type = e.checkError;
  }
  // Before SetErrorClasses has run, the chosen class is a null object; RuntimeError stands in, so
  // that a failure still carries its message.
  if (!type) type = py::reinterpret_borrow<py::object>(PyExc_RuntimeError);
  PyErr_SetObject(type.ptr(), py::str(message).ptr());
  // The constructor picks up the Python error set in the line before, so that line has to come
  // first; pybind11 hands the error back to Python when the exception leaves the bound function.
  throw py::error_already_set();
}

// Sole owner of a q3_handle, which its destructor closes; copying is deleted because two owners
// would close the same pointer twice. The methods do no locking themselves: the bound functions
// hold a Locked while they use get().
class Handle {
 public:
  explicit Handle(q3_handle* h) : h_(h) {}
  ~Handle() { q3_close(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  q3_handle* get() const { return h_; }
  std::mutex& mutex() { return mutex_; }
  // What the reading of the file said beside success (a file that ends
  // early), or empty.
  const std::string& notice() const { return notice_; }
  void set_notice(std::string text) { notice_ = std::move(text); }

  // The message of a failed call on this handle, or the code's own text.
  [[noreturn]] void Fail(int code) const {
    // The message is copied into a string before anything is thrown, because unwinding may destroy
    // this very object, as it does when Adopt fails, and the handle's own text would go with it.
    std::string message = q3_last_message(h_);
    if (message.empty()) message = q3_error_message(code);
    Raise(code, message);
  }
  void Check(int code) const {
    if (code != Q3_OK) Fail(code);
  }

 private:
  q3_handle* h_;
  std::mutex mutex_;
  std::string notice_;
};

// Holds a handle's lock. Waiting for it never holds the interpreter lock, so
// that a thread inside the engine can always take the interpreter lock back.
class Locked {
 public:
  // The free mutex is taken at once, without giving up the interpreter lock. If it is busy, the
  // interpreter lock is released before the wait: the holder may need it to return from the
  // engine, and waiting with it held would block both threads for good. The mutex is not
  // recursive, so a function that holds a Locked must not call another that takes one on the same
  // handle.
  explicit Locked(Handle& h) : lock_(h.mutex(), std::try_to_lock) {
    if (!lock_.owns_lock()) {
      py::gil_scoped_release release;
      lock_.lock();
    }
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

// Common end of the calls that create a handle. A null handle has nowhere to keep a message, so it
// is reported as lack of memory with the code's own text. Otherwise the handle is owned before the
// code is looked at, so a failure can still read its message and the handle is closed as the
// exception passes.
std::unique_ptr<Handle> Adopt(int code, q3_handle* h) {
  if (!h) Raise(Q3_ERR_MEMORY, q3_error_message(Q3_ERR_MEMORY));
  auto handle = std::make_unique<Handle>(h);
  if (code != Q3_OK) handle->Fail(code);
  // After a success the last message is not an error but a remark on the reading; it is copied
  // now, since later calls on the handle may replace it.
  handle->set_notice(q3_last_message(h));
  return handle;
}

std::unique_ptr<Handle> NewHandle() {
  q3_handle* h = nullptr;
  const int code = q3_new(&h);
  return Adopt(code, h);
}

std::unique_ptr<Handle> OpenFile(const std::string& path) {
  q3_handle* h = nullptr;
  int code = 0;
  {
    // The block ends before Adopt, which may raise and so needs the interpreter lock back; the
    // code and the pointer are declared outside for that reason.
    py::gil_scoped_release release;
    code = q3_open(path.c_str(), &h);
  }
  return Adopt(code, h);
}

std::unique_ptr<Handle> OpenText(const py::bytes& text) {
  // A view into the bytes object, without a copy. It stays valid while the interpreter lock is
  // released, because bytes are immutable and the caller's reference keeps the object alive during
  // the call.
  const std::string_view view = text;
  q3_handle* h = nullptr;
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_open_text(view.data(), view.size(), &h);
  }
  return Adopt(code, h);
}

std::unique_ptr<Handle> CopyHandle(Handle& from) {
  Locked lock(from);
  q3_handle* h = nullptr;
  const int code = q3_copy(from.get(), &h);
  if (!h) Raise(Q3_ERR_MEMORY, q3_error_message(Q3_ERR_MEMORY));
  if (code != Q3_OK) from.Fail(code);
  return std::make_unique<Handle>(h);
}

// Asks twice: a null buffer of size 0 yields the length, then a buffer of that size is filled. The
// lock is held across both calls, so the text cannot grow in between. The result is bytes rather
// than str, so nothing is decoded.
py::bytes FileText(Handle& h) {
  Locked lock(h);
  std::size_t length = 0;
  h.Check(q3_save_text(h.get(), nullptr, 0, &length));
  // One byte more than the reported length is offered to the call, and the resize below cuts it
  // off again.
  std::string text(length + 1, '\0');
  h.Check(q3_save_text(h.get(), text.data(), text.size(), &length));
  text.resize(length);
  return py::bytes(text);
}

// The real inputs whose values the file text does not give back exactly (it
// keeps 15 significant digits): (name, layer, index, value) of each, so that
// inputs sent as their text arrive whole.
py::list Corrections(Handle& h) {
  // Saves the inputs as text, reads that text into a second handle and compares the two, number by
  // number. For example, 0.30000000000000004 written with 15 digits comes back as 0.3 and is
  // listed, while 0.1 comes back unchanged and is not.
  Locked lock(h);
  std::size_t length = 0;
  h.Check(q3_save_text(h.get(), nullptr, 0, &length));
  std::string text(length + 1, '\0');
  h.Check(q3_save_text(h.get(), text.data(), text.size(), &length));
  q3_handle* back = nullptr;
  const int code = q3_open_text(text.data(), length, &back);
  // Owns the second handle from here on, so that it is closed on the errors below as well as at
  // the normal end.
  std::unique_ptr<q3_handle, void (*)(q3_handle*)> owned(back, q3_close);
  if (!back) Raise(Q3_ERR_MEMORY, q3_error_message(Q3_ERR_MEMORY));
  if (code != Q3_OK) Raise(code, q3_last_message(back));
  py::list out;
  const int count = q3_input_count();
  for (int i = 0; i < count; ++i) {
    q3_input_info info{};
    // Just the real numbers are compared; inputs of the other types are passed over.
    if (q3_describe_input(i, &info) != Q3_OK || info.type != Q3_NUMBER) continue;
    for (int layer = info.layer_first; layer <= info.layer_last; ++layer) {
      for (int index = info.index_first; index <= info.index_last; ++index) {
        double mine = 0, read = 0;
        if (q3_get(h.get(), info.name, layer, index, &mine) != Q3_OK ||
            q3_get(back, info.name, layer, index, &read) != Q3_OK) {
          continue;
        }
        // Compares the bits and not the values: == would call 0.0 and -0.0 equal, and would report
        // a NaN as different from itself even when it came back unchanged.
        if (std::memcmp(&mine, &read, sizeof mine) != 0) {
          out.append(py::make_tuple(info.name, layer, index, mine));
        }
      }
    }
  }
  return out;
}

void Save(Handle& h, const std::string& path) {
  Locked lock(h);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_save(h.get(), path.c_str());
  }
  h.Check(code);
}

double GetNumber(Handle& h, const char* name, int layer, int index) {
  Locked lock(h);
  double value = 0;
  h.Check(q3_get(h.get(), name, layer, index, &value));
  return value;
}

void SetNumber(Handle& h, const char* name, int layer, int index, double value) {
  Locked lock(h);
  h.Check(q3_set(h.get(), name, layer, index, value));
}

std::string GetText(Handle& h, const char* name, int layer, int index) {
  Locked lock(h);
  char buffer[512];
  h.Check(q3_get_text(h.get(), name, layer, index, buffer, sizeof buffer));
  return buffer;
}

void SetText(Handle& h, const char* name, int layer, int index, const std::string& text) {
  Locked lock(h);
  // The C call gets a pointer without a length and would stop at the first NUL, so "ab", NUL, "cd"
  // would be stored as "ab" without a word; it is refused instead.
  if (text.find('\0') != std::string::npos) {
    Raise(Q3_ERR_RANGE, "a text cannot hold a NUL character");
  }
  h.Check(q3_set_text(h.get(), name, layer, index, text.c_str()));
}

// Every message of the checks a run makes first; empty when they pass.
std::vector<std::string> CheckMessages(Handle& h) {
  Locked lock(h);
  // A failed check is an answer here, not an exception: Q3_ERR_CHECK leads to the messages, and
  // any other failure is raised.
  const int code = q3_check(h.get(), nullptr, 0);
  std::vector<std::string> lines;
  if (code == Q3_OK) return lines;
  if (code != Q3_ERR_CHECK) h.Fail(code);
  const std::string all = q3_last_message(h.get());
  std::size_t start = 0;
  // Cuts the message at the line ends and drops empty lines. With "a", two line ends and "b",
  // start goes 0, 2, 3, 5 and the result is "a" and "b"; the last line needs no line end of its
  // own.
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The profiles of the last run (or of sensitivity set `set` when > 0) as one
// array of the 9 columns by the points.
// Results are read-only: they are the run's, whoever holds them.
void MakeReadOnly(py::array& a) {
  // Clears NumPy's writeable flag, so that an assignment from Python raises an error. It comes
  // last in the functions that fill an array, because pybind11's mutable_data refuses an array
  // that is already read-only.
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
}

// The caller must already hold the handle's lock, and must keep it from the computation to this
// call, or another thread's run could replace the results in between. Set 0 means the last run.
py::array_t<double> Profiles(Handle& h, int set) {
  const int n = q3_point_count(h.get());
  py::array_t<double> out({kColumnCount, n});
  double* data = out.mutable_data();
  for (int c = 0; c < kColumnCount; ++c) {
    // Row c starts at c * n, as the array is stored row after row. With 200 points, TotalBed (c =
    // 2) fills elements 400 to 599.
    const int code = set > 0 ? q3_set_profile(h.get(), set, kColumns[c], data + c * n, n)
                             : q3_profile(h.get(), kColumns[c], data + c * n, n);
    h.Check(code);
  }
  MakeReadOnly(out);
  return out;
}

py::array_t<double> Run(Handle& h) {
  // Held until the profiles are copied out, so the array belongs to this run even when several
  // threads share the handle.
  Locked lock(h);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_run(h.get(), nullptr, nullptr);
  }
  h.Check(code);
  return Profiles(h, 0);
}

py::object FitDict(const q3_fit_statistics& s) {
  // None stands for a profile without a fit, so the list that Fit returns keeps its 7 places, with
  // profile p at index p - 1.
  if (!s.available) return py::none();
  // Percent bias, NSE and r2 can be NaN; Python gets None for that. The other figures are passed
  // on as they are.
  const auto value = [](double v) -> py::object {
    if (std::isnan(v)) return py::none();
    return py::float_(v);
  };
  py::dict d;
  d["n"] = s.n;
  d["mean_observed"] = s.mean_observed;
  d["mean_modelled"] = s.mean_modelled;
  d["bias"] = s.bias;
  d["percent_bias"] = value(s.percent_bias);
  d["rmse"] = s.rmse;
  d["nse"] = value(s.nse);
  d["r2"] = value(s.r2);
  d["off_river"] = s.off_river;
  d["after_zero_mile"] = s.after_zero_mile;
  d["not_finite"] = s.not_finite;
  return d;
}

// The fit of profiles 1..7 of the last run: a list of 7 (dict or None).
py::list Fit(Handle& h) {
  Locked lock(h);
  py::list table;
  for (int p = 1; p <= 7; ++p) {
    q3_fit_statistics s{};
    h.Check(q3_fit(h.get(), p, &s));
    table.append(FitDict(s));
  }
  return table;
}

py::list Sensitivity(Handle& h, const std::vector<double>& percent) {
  // The C call gets a bare pointer without a count, so the length has to be checked here; a
  // shorter list would be read past its end.
  if (percent.size() != 14) Raise(Q3_ERR_ARGUMENT, "14 percentages are needed");
  Locked lock(h);
  int sets = 0;
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_sensitivity(h.get(), percent.data(), &sets);
  }
  h.Check(code);
  py::list out;
  // Sets are numbered from 1. That also matters to Profiles, where 0 would pick the last run
  // instead of a set.
  for (int s = 1; s <= sets; ++s) {
    char caption[256];
    h.Check(q3_set_caption(h.get(), s, caption, sizeof caption));
    out.append(py::make_tuple(py::str(caption), Profiles(h, s)));
  }
  return out;
}

void SetDischarge(Handle& h, int discharge, double concentration) {
  Locked lock(h);
  h.Check(q3_set_discharge(h.get(), discharge, concentration));
}

void SetStandard(Handle& h, int standard, double value, double from, double to) {
  Locked lock(h);
  h.Check(q3_set_standard(h.get(), standard, value, from, to));
}

// Where the last run exceeds standard k: a list of (from mile, to mile).
py::list Exceedances(Handle& h, int standard) {
  Locked lock(h);
  int count = 0;
  // Asked first for the count only, which a buffer too small also gives.
  const int code = q3_exceedances(h.get(), standard, nullptr, nullptr, 0, &count);
  // With no room offered, Q3_ERR_BUFFER just means that there are stretches to fetch, and count is
  // filled in all the same. Other failures are raised.
  if (code != Q3_OK && code != Q3_ERR_BUFFER) h.Fail(code);
  std::vector<double> from(static_cast<std::size_t>(count)), to(static_cast<std::size_t>(count));
  // With a count of 0 the second call is skipped and the list stays empty.
  if (count > 0) {
    h.Check(q3_exceedances(h.get(), standard, from.data(), to.data(), count, &count));
  }
  py::list out;
  for (std::size_t i = 0; i < from.size(); ++i) out.append(py::make_tuple(from[i], to[i]));
  return out;
}

py::dict AllowanceDict(const q3_allowance& a) {
  py::dict d;
  d["discharge"] = a.discharge;
  d["reach"] = a.reach;
  d["given"] = a.given;
  // The same three words as in KindName, with "none" for any other kind; a change to one has to be
  // made in both.
  d["kind"] = a.kind == Q3_LIMITED ? "limited" : a.kind == Q3_NO_LIMIT ? "no limit" : "none";
  d["value"] = a.value;
  d["standard"] = a.standard;
  d["mile"] = a.mile;
  d["excess"] = a.excess;
  return d;
}

// The allowable concentrations: (list of dicts per discharge, common factor
// dict); with a margin of safety in percent, against the lowered standards.
py::tuple Allocate(Handle& h, std::optional<double> margin) {
  Locked lock(h);
  int discharges = 0;
  int code = 0;
  {
    py::gil_scoped_release release;
    // The test is whether a margin was given, not its value: a margin of 0 still goes to
    // q3_allocate_margin, and None goes to q3_allocate.
    code = margin ? q3_allocate_margin(h.get(), *margin, &discharges)
                  : q3_allocate(h.get(), &discharges);
  }
  h.Check(code);
  py::list each;
  for (int d = 1; d <= discharges; ++d) {
    q3_allowance a{};
    h.Check(q3_allowable(h.get(), d, &a));
    each.append(AllowanceDict(a));
  }
  q3_allowance common{};
  // Index 0 asks for the common factor; the discharges themselves are numbered from 1.
  h.Check(q3_allowable(h.get(), 0, &common));
  return py::make_tuple(each, AllowanceDict(common));
}

const char* KindName(int kind) {
  return kind == Q3_LIMITED ? "limited" : kind == Q3_NO_LIMIT ? "no limit" : "none";
}

// A load: its kind and, when it has a value, kg/day and lb/day (None else).
py::dict LoadDict(const q3_load& l) {
  py::dict d;
  d["kind"] = KindName(l.kind);
  // The two amounts are passed on for a limited load only; for the other kinds they become None,
  // so that a number without meaning is not taken for a load.
  const bool limited = l.kind == Q3_LIMITED;
  d["kg_per_day"] = limited ? py::object(py::float_(l.kg_per_day)) : py::object(py::none());
  d["lb_per_day"] = limited ? py::object(py::float_(l.lb_per_day)) : py::object(py::none());
  d["discharge"] = l.discharge;
  return d;
}

// The loads of the last allocation: (dict, "") or (None, why there are none).
py::tuple Loads(Handle& h) {
  Locked lock(h);
  q3_load_totals t{};
  const int code = q3_load_totals_of(h.get(), &t);
  // Having no loads is an ordinary answer: the reason is returned as text beside None. Other
  // failures are raised.
  if (code == Q3_ERR_NO_RESULTS)
    return py::make_tuple(py::none(), std::string(q3_last_message(h.get())));
  h.Check(code);
  py::list rows;
  for (int d = 1; d <= t.discharges; ++d) {
    q3_discharge_load l{};
    h.Check(q3_discharge_load_of(h.get(), d, &l));
    py::dict row = LoadDict(l.load);
    // Replaces the "discharge" entry that LoadDict took from the load with the one of the
    // discharge's own record.
    row["discharge"] = l.discharge;
    row["reach"] = l.reach;
    row["name"] = std::string(l.name);
    row["flow_mgd"] = l.flow_mgd;
    row["allowance"] = AllowanceDict(l.allowance);
    row["same_reach_as"] = l.same_reach_as;
    rows.append(row);
  }
  py::dict out;
  out["rows"] = rows;
  out["upstream_flow_cfs"] = t.upstream_flow_cfs;
  out["upstream_concentration"] = t.upstream_concentration;
  out["upstream"] = LoadDict(t.upstream);
  out["deposition"] = LoadDict(t.deposition);
  out["total"] = LoadDict(t.total);
  out["common_total"] = LoadDict(t.common_total);
  // The three margin entries are present in both cases, as None without a margin, so Python code
  // can read them without testing for the key.
  if (t.has_margin) {
    out["margin_percent"] = t.margin_percent;
    out["full_total"] = LoadDict(t.full_total);
    out["margin"] = LoadDict(t.margin);
  } else {
    out["margin_percent"] = py::none();
    out["full_total"] = py::none();
    out["margin"] = py::none();
  }
  return py::make_tuple(out, std::string());
}

// A text that a call gives as q3_save_text gives the file text.
template <typename Call>
std::string GivenText(Handle& h, Call call) {
  // The same two calls as in FileText, for any C function with that signature. The result is a
  // std::string, which pybind11 decodes as UTF-8 into a str, whereas FileText gives bytes.
  Locked lock(h);
  std::size_t length = 0;
  h.Check(call(h.get(), nullptr, 0, &length));
  std::string text(length + 1, '\0');
  h.Check(call(h.get(), text.data(), text.size(), &length));
  text.resize(length);
  return text;
}

std::string LoadTableText(Handle& h) {
  return GivenText(h, q3_load_table_text);
}

std::string AllocationJson(Handle& h) {
  return GivenText(h, q3_allocation_json);
}

// Takes a CSV text into the inputs; gives the warnings (one a line) or "".
template <int (*Import)(q3_handle*, const char*, size_t)>
std::string ImportCsv(Handle& h, const std::string& text) {
  Locked lock(h);
  h.Check(Import(h.get(), text.data(), text.size()));
  // After a success the last message holds the warnings. It is copied into the returned string
  // before the lock is released, so another thread's call cannot replace it first.
  return q3_last_message(h.get());
}

py::dict Calibrate(Handle& h, const std::vector<int>& groups, double lower, double upper,
                   std::optional<std::uint64_t> seed, int threads) {
  Locked lock(h);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_calibrate(h.get(), groups.data(), static_cast<int>(groups.size()), lower, upper,
                        seed ? &*seed : nullptr, threads);
  }
  h.Check(code);
  py::dict out;
  py::list multipliers;
  // Multiplier i belongs to groups[i], so the list has the order in which the caller gave the
  // groups.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    double m = 0;
    h.Check(q3_calibration_multiplier(h.get(), static_cast<int>(i), &m));
    multipliers.append(m);
  }
  out["multipliers"] = multipliers;
  // The first pass (0) fills "objective_before" and "before", the second (1) "objective_after" and
  // "after"; each holds the fits of profiles 1 to 7.
  for (int after = 0; after <= 1; ++after) {
    double objective = 0;
    h.Check(q3_calibration_objective(h.get(), after, &objective));
    py::list fit;
    for (int p = 1; p <= 7; ++p) {
      q3_fit_statistics s{};
      h.Check(q3_calibration_fit(h.get(), after, p, &s));
      fit.append(FitDict(s));
    }
    out[after ? "objective_after" : "objective_before"] = objective;
    out[after ? "after" : "before"] = fit;
  }
  long runs = 0;
  h.Check(q3_calibration_runs(h.get(), &runs));
  out["runs"] = runs;
  q3_handle* calibrated = nullptr;
  code = q3_calibrated(h.get(), &calibrated);
  if (!calibrated) Raise(Q3_ERR_MEMORY, q3_error_message(Q3_ERR_MEMORY));
  // The new handle is owned before the code is tested, so it is closed if the call failed. The
  // message is then read from h, the handle on which the call was made.
  auto result = std::make_unique<Handle>(calibrated);
  if (code != Q3_OK) h.Fail(code);
  // Moves the ownership into a Python object: the calibrated inputs are a handle of their own,
  // with their own lock, and h stays as it is.
  out["inputs"] = py::cast(std::move(result));
  return out;
}

// The percentile bands of the handle's last analysis (names, array of
// columns by points), the exceedance of each standard with a
// concentration, {k: (p, se)}, and where no run or every run exceeds it the
// rule of three's bound instead, {k: (lower, upper)} (None where none applies).
py::tuple UncertaintyAnswer(Handle& h) {
  // Shared by Uncertainty and FinishUncertainty, which call it with the handle's lock held since
  // the computation; it takes no lock itself.
  const int columns = q3_uncertainty_column_count(h.get());
  const int n = q3_point_count(h.get());
  py::list names;
  py::array_t<double> values({columns, n});
  double* data = values.mutable_data();
  for (int c = 0; c < columns; ++c) {
    char name[128];
    h.Check(q3_uncertainty_column_name(h.get(), c, name, sizeof name));
    names.append(py::str(name));
    // The name just read from column c selects the profile, so names[c] labels row c of the array.
    // The offset is widened before the multiplication, because columns times points could exceed
    // an int.
    h.Check(q3_uncertainty_profile(h.get(), name, data + static_cast<std::ptrdiff_t>(c) * n, n));
  }
  MakeReadOnly(values);
  py::dict exceedance, bounds;
  for (int k = 1; k <= 3; ++k) {
    double p = 0, se = 0, lower = 0, upper = 0;
    const int c = q3_uncertainty_exceedance(h.get(), k, &p, &se);
    // A standard without a result is left out of both dictionaries, so a missing k differs from a
    // probability of 0.
    if (c == Q3_ERR_NO_RESULTS) continue;
    h.Check(c);
    exceedance[py::int_(k)] = py::make_tuple(p, se);
    h.Check(q3_uncertainty_exceedance_bounds(h.get(), k, &lower, &upper));
    // NaN marks a bound that does not apply. A standard with an exceedance has an entry in
    // `bounds` too, which may be (None, None).
    const auto bound = [](double b) {
      return std::isnan(b) ? py::object(py::none()) : py::float_(b);
    };
    bounds[py::int_(k)] = py::make_tuple(bound(lower), bound(upper));
  }
  return py::make_tuple(names, values, exceedance, bounds);
}

void CheckVary(const std::vector<int>& groups, const std::vector<double>& cv) {
  // The C calls take one count for both arrays, that of the groups; with 3 groups and 2 CVs they
  // would read past the end of the CVs.
  if (groups.size() != cv.size()) Raise(Q3_ERR_ARGUMENT, "one CV is needed for each group");
}

py::tuple Uncertainty(Handle& h, int runs, const std::vector<int>& groups,
                      const std::vector<double>& cv, std::uint64_t seed, int threads) {
  CheckVary(groups, cv);
  Locked lock(h);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_uncertainty(h.get(), runs, groups.data(), cv.data(), static_cast<int>(groups.size()),
                          seed, threads, nullptr, nullptr);
  }
  h.Check(code);
  return UncertaintyAnswer(h);
}

// The plan and the parts of an analysis in parts (spread over processes).
class Plan {
 public:
  explicit Plan(q3_uncertainty_plan* p) : p_(p) {}
  ~Plan() { q3_free_uncertainty_plan(p_); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  // The plan is handed out as const: the runs and the finish read it, so one plan serves many
  // parts.
  const q3_uncertainty_plan* get() const { return p_; }

 private:
  q3_uncertainty_plan* p_;
};

class Part {
 public:
  explicit Part(q3_uncertainty_part* p) : p_(p) {}
  ~Part() { q3_free_uncertainty_part(p_); }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  // Not const, unlike the plan's pointer, because MergeParts changes the part it merges into.
  q3_uncertainty_part* get() const { return p_; }

 private:
  q3_uncertainty_part* p_;
};

// First step of an analysis in parts. UncertaintyRuns then computes stretches of `count` runs from
// `first` on, MergeParts joins the parts into one, and FinishUncertainty makes the answer from the
// plan and that part. PartBytes and LoadPart carry a part from one process to another.
std::unique_ptr<Plan> PlanUncertainty(Handle& h, int runs, const std::vector<int>& groups,
                                      const std::vector<double>& cv, std::uint64_t seed) {
  CheckVary(groups, cv);
  Locked lock(h);
  q3_uncertainty_plan* plan = nullptr;
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_plan_uncertainty(h.get(), runs, groups.data(), cv.data(),
                               static_cast<int>(groups.size()), seed, &plan);
  }
  h.Check(code);
  return std::make_unique<Plan>(plan);
}

std::unique_ptr<Part> UncertaintyRuns(Handle& h, const Plan& plan, std::int64_t first,
                                      std::int64_t count, int threads) {
  Locked lock(h);
  q3_uncertainty_part* part = nullptr;
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_uncertainty_runs(h.get(), plan.get(), first, count, threads, &part);
  }
  h.Check(code);
  return std::make_unique<Part>(part);
}

// The first part takes in the second, which is left unchanged. The handle is there for its lock
// and for the message of a failure.
void MergeParts(Handle& h, Part& into, const Part& from) {
  Locked lock(h);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_merge_uncertainty_parts(h.get(), into.get(), from.get());
  }
  h.Check(code);
}

py::bytes PartBytes(Handle& h, const Part& part) {
  Locked lock(h);
  std::size_t length = 0;
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_save_uncertainty_part(h.get(), part.get(), nullptr, 0, &length);
  }
  h.Check(code);
  // Written straight into the bytes object, which is large.
  PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(length));
  if (!bytes) throw py::error_already_set();
  // Takes over the new reference, so the bytes object is freed if the Check further down raises.
  py::bytes out = py::reinterpret_steal<py::bytes>(bytes);
  char* buffer = PyBytes_AsString(out.ptr());
  {
    // The buffer can be filled without the interpreter lock, since no other code has seen this new
    // object yet. No extra byte is needed as in FileText: the size is exact, and Python keeps its
    // own terminator behind it.
    py::gil_scoped_release release;
    code = q3_save_uncertainty_part(h.get(), part.get(), buffer, length, &length);
  }
  h.Check(code);
  return out;
}

std::unique_ptr<Part> LoadPart(Handle& h, const py::bytes& bytes) {
  // Reads straight from the caller's bytes object, which is immutable and stays alive for the
  // whole call, also while the interpreter lock is released.
  const std::string_view view = bytes;
  Locked lock(h);
  q3_uncertainty_part* part = nullptr;
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_load_uncertainty_part(h.get(), view.data(), view.size(), &part);
  }
  h.Check(code);
  return std::make_unique<Part>(part);
}

py::tuple FinishUncertainty(Handle& h, const Plan& plan, const Part& all, int threads) {
  Locked lock(h);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_finish_uncertainty(h.get(), plan.get(), all.get(), threads);
  }
  h.Check(code);
  return UncertaintyAnswer(h);
}

py::list InputInfos() {
  py::list out;
  const int count = q3_input_count();
  for (int i = 0; i < count; ++i) {
    q3_input_info info{};
    // An input that cannot be described is left out, so a position in the list need not equal the
    // C index; the name identifies an input.
    if (q3_describe_input(i, &info) != Q3_OK) continue;
    const char* type = info.type == Q3_NUMBER    ? "number"
                       : info.type == Q3_INTEGER ? "integer"
                       : info.type == Q3_TEXT    ? "text"
                                                 : "flag";
    // The order of these nine fields is what Python unpacks; units may be null in the C struct and
    // then become an empty string.
    out.append(py::make_tuple(info.name, type, info.layer_first, info.layer_last, info.index_first,
                              info.index_last, info.max_length, info.units ? info.units : "",
                              info.sensitivity_group));
  }
  return out;
}

// The look of a report, as the keyword arguments give it; `title` must
// outlive the options.
q3_report_options ReportLook(bool html, int paper, const std::optional<std::string>& title,
                             bool mileAxis, bool grid, bool mono) {
  // Zeroes every field first, so those not set here, the mode and the file name among them, stay 0
  // or null unless the caller fills them in, as Report does.
  q3_report_options options{};
  options.html = html ? 1 : 0;
  options.paper = paper;
  // Points into the caller's string, hence the reference parameter: with a copy the pointer would
  // dangle as soon as this function returned.
  options.title = title ? title->c_str() : nullptr;
  options.mile_axis = mileAxis ? 1 : 0;
  options.grid = grid ? 1 : 0;
  options.mono = mono ? 1 : 0;
  return options;
}

// Writes the report of the handle's computation `mode` (a q3_report_mode).
void Report(Handle& h, int mode, const std::string& path, const std::string& fileName, bool html,
            int paper, std::optional<std::string> title, bool mileAxis, bool grid, bool mono) {
  Locked lock(h);
  q3_report_options options = ReportLook(html, paper, title, mileAxis, grid, mono);
  options.mode = mode;
  options.file_name = fileName.c_str();
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_report(h.get(), &options, path.c_str());
  }
  h.Check(code);
}

// The report of a multiple simulation of the handles' inputs, named `names`.
void ReportMultiple(const std::vector<Handle*>& handles, const std::vector<std::string>& names,
                    const std::string& path, bool html, int paper, std::optional<std::string> title,
                    bool mileAxis, bool grid, bool mono) {
  if (handles.empty() || names.size() != handles.size()) {
    Raise(Q3_ERR_ARGUMENT, "give a name for every input set");
  }
  // Each handle's lock once, however often it is given.
  std::vector<Handle*> distinct;
  // The mutexes are not recursive, so a handle given twice must be locked once. For the handles a,
  // b, a this leaves a, b, while `raw` below keeps all three, so that each still lines up with its
  // name.
  for (Handle* h : handles) {
    if (std::find(distinct.begin(), distinct.end(), h) == distinct.end()) distinct.push_back(h);
  }
  std::vector<std::unique_ptr<Locked>> locks;
  for (Handle* h : distinct) locks.push_back(std::make_unique<Locked>(*h));
  std::vector<q3_handle*> raw;
  std::vector<const char*> namePointers;
  for (std::size_t k = 0; k < handles.size(); ++k) {
    raw.push_back(handles[k]->get());
    // Pointers into the caller's strings, which stay in place until the report is written.
    namePointers.push_back(names[k].c_str());
  }
  const q3_report_options options = ReportLook(html, paper, title, mileAxis, grid, mono);
  int code = 0;
  {
    py::gil_scoped_release release;
    code = q3_report_multiple(raw.data(), static_cast<int>(raw.size()), namePointers.data(),
                              &options, path.c_str());
  }
  // The message of a failure is read from the first handle; the test at the top has made sure that
  // there is one.
  handles[0]->Check(code);
}

void SetErrorClasses(py::object error, py::object fileError, py::object inputError,
                     py::object nameError, py::object indexError, py::object checkError) {
  ErrorClasses& e = Errors();
  // Moving hands over the references that pybind11 made for the arguments; the static ErrorClasses
  // keeps the classes alive from here on.
  e.error = std::move(error);
  e.fileError = std::move(fileError);
  e.inputError = std::move(inputError);
  e.nameError = std::move(nameError);
  e.indexError = std::move(indexError);
  e.checkError = std::move(checkError);
}

}  // namespace

// Except for `margin`, the arguments are bound without names, so Python must pass them by
// position; changing the order of a function's parameters changes the interface. The functions
// start with the interpreter lock held and release it themselves around the long engine calls.
PYBIND11_MODULE(_quelma3, m) {
  m.doc() = "The compiled layer of the quelma3 package over the QUELMA3 C library";
  m.def("version", [] { return std::string(q3_version()); });
  m.def("input_infos", &InputInfos);
  m.def("set_error_classes", &SetErrorClasses);
  m.def("report_multiple", &ReportMultiple);
  m.attr("columns") =
      py::make_tuple(kColumns[0], kColumns[1], kColumns[2], kColumns[3], kColumns[4], kColumns[5],
                     kColumns[6], kColumns[7], kColumns[8]);

  // Plans and parts are registered without constructors or methods: Python gets them from
  // plan_uncertainty, uncertainty_runs and load_part, and can do no more than pass them back.
  py::class_<Plan>(m, "UncertaintyPlan");
  py::class_<Part>(m, "UncertaintyPart");
  py::class_<Handle>(m, "Handle")
      .def(py::init(&NewHandle))
      .def_static("open", &OpenFile)
      .def_static("parse", &OpenText)
      .def("copy", &CopyHandle)
      .def("text", &FileText)
      .def("corrections", &Corrections)
      .def_property_readonly("notice", &Handle::notice)
      .def("save", &Save)
      .def("get", &GetNumber)
      .def("set", &SetNumber)
      .def("get_text", &GetText)
      .def("set_text", &SetText)
      .def("check", &CheckMessages)
      .def("run", &Run)
      .def("fit", &Fit)
      .def("sensitivity", &Sensitivity)
      .def("set_discharge", &SetDischarge)
      .def("set_standard", &SetStandard)
      .def("exceedances", &Exceedances)
      .def("allocate", &Allocate, py::arg("margin") = py::none())
      .def("loads", &Loads)
      .def("load_table_text", &LoadTableText)
      .def("allocation_json", &AllocationJson)
      .def("import_observed_csv", &ImportCsv<q3_import_observed_csv>)
      .def("import_reaches_csv", &ImportCsv<q3_import_reaches_csv>)
      .def("calibrate", &Calibrate)
      .def("uncertainty", &Uncertainty)
      .def("plan_uncertainty", &PlanUncertainty)
      .def("uncertainty_runs", &UncertaintyRuns)
      .def("merge_parts", &MergeParts)
      .def("part_bytes", &PartBytes)
      .def("load_part", &LoadPart)
      .def("finish_uncertainty", &FinishUncertainty)
      .def("report", &Report);
}
