"""QUELMA3 from Python: read a river, change its inputs, run it, and use the
run modes of the program (fit, sensitivity, allocation, calibration,
uncertainty), with the numbers the program itself gives.

    import quelma3
    river = quelma3.read("examples/cedar_river.qm3")
    river["Velocity"][3] = 1.2
    results = quelma3.run(river)
    results["TotalWater"]          # a numpy array, as the --csv column
    quelma3.plot(results)

Every error raises a quelma3.Error (FileError, InputError, CheckError)
whose text is the program's own message.
"""

import math
import os
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as _np

from . import _quelma3

__all__ = [
    "Error", "FileError", "InputError", "CheckError", "InputWarning", "Inputs", "Results", "Allocation",
    "Calibration", "Uncertainty", "read", "run", "run_many", "sensitivity", "allocate",
    "calibrate", "uncertainty", "report", "plot", "COLUMNS", "FIT_PROFILES", "__version__",
]

__version__ = _quelma3.version()

COLUMNS = tuple(_quelma3.columns)
# The profiles that fit statistics compare with observed data (columns 1..7).
FIT_PROFILES = COLUMNS[1:8]


class Error(Exception):
    """A failure of QUELMA3; its text is the program's message."""


class FileError(Error, OSError):
    """An input file that cannot be read or written (the file error's number,
    nature and line)."""

    def __str__(self):
        return str(self.args[0]) if self.args else ""


class InputWarning(UserWarning):
    """What reading a file said beside success: a file that ends early, whose
    missing values read as 0 (the program's warning)."""


class InputError(Error, ValueError):
    """A value an input cannot take, or a setting a run mode refuses."""


class InputNameError(InputError, KeyError):
    """No input of that name."""

    def __str__(self):
        return str(self.args[0]) if self.args else ""


class InputIndexError(InputError, IndexError):
    """A layer or index outside an input's ranges."""


class CheckError(InputError):
    """Inputs that fail the checks a run makes first; the messages are in
    .messages, one a line in the text."""

    @property
    def messages(self):
        return [line for line in str(self).split("\n") if line]


_quelma3.set_error_classes(Error, FileError, InputError, InputNameError, InputIndexError,
                           CheckError)

# name -> (type, layer_first, layer_last, index_first, index_last, max_length, units, group)
_INFO = {row[0]: row[1:] for row in _quelma3.input_infos()}


def _fspath(path):
    return os.fsdecode(os.fspath(path))


class Inputs:
    """The inputs of one river case, as one ".qm3" file holds them.

    Inputs are addressed by their names and indexed as in the file:
    inputs["Velocity"][3] (reach 3), inputs["Depth"][1][3] (layer 1, reach
    3), inputs["ObservedData"][1][5] (column 1, row 5), inputs["RunTitle"].
    Inputs() are the defaults of a new input set.
    """

    __slots__ = ("_h", "_shared", "_path")

    def __init__(self, _handle=None, _path=None):
        self._h = _handle if _handle is not None else _quelma3.Handle()
        # The file the inputs were read from, which a report names.
        self._path = _path
        # True while a Results refers to the handle: a change then goes to a
        # copy, so that the results keep describing the inputs they came from.
        self._shared = False

    @classmethod
    def from_bytes(cls, text):
        """Inputs from the text of an input file (bytes or str)."""
        if isinstance(text, str):
            text = text.encode("utf-8")
        return cls(_warn(_quelma3.Handle.parse(bytes(text)), "the text"))

    def to_bytes(self):
        """The input file's text, byte for byte as write() writes it."""
        return self._h.text()

    def write(self, path):
        """Saves the inputs as the program saves them."""
        self._h.save(_fspath(path))

    def copy(self):
        return Inputs(self._h.copy(), self._path)

    def check(self):
        """The messages of the checks a run makes first; [] when they pass."""
        return self._h.check()

    def names(self):
        return list(_INFO)

    def info(self, name):
        """What an input is: its type, layers, indices, units and sensitivity group."""
        t, l0, l1, i0, i1, length, units, group = self._info(name)
        return {"type": t, "layers": (l0, l1), "indices": (i0, i1), "max_length": length,
                "units": units, "sensitivity_group": group}

    def _info(self, name):
        info = _INFO.get(name)
        if info is None:
            # The library's own message for a name it does not know.
            self._h.get(str(name), 0, 0)
            raise InputNameError(f"no input is named {name!r}")
        return info

    def __contains__(self, name):
        return name in _INFO

    def __getitem__(self, name):
        info = self._info(name)
        if info[2] == 0 and info[4] == 0:  # no layer and no index
            return self._get(name, info[0], 0, 0)
        return _InputView(self, name, info, None)

    def __setitem__(self, name, value):
        info = self._info(name)
        if info[2] == 0 and info[4] == 0:
            self._set(name, info, 0, 0, value)
            return
        raise InputError(f"{name} is indexed: assign to {name}[index]"
                         + (" of a layer" if info[2] > 0 else ""))

    def _get(self, name, kind, layer, index):
        if kind == "text":
            return self._h.get_text(name, layer, index)
        value = self._h.get(name, layer, index)
        if kind == "integer":
            return int(value)
        if kind == "flag":
            return bool(value)
        return value

    def _set(self, name, info, layer, index, value):
        kind = info[0]
        if kind == "text":
            if not isinstance(value, str):
                raise InputError(f"{name} is a text, not {type(value).__name__}")
        else:
            if isinstance(value, str) or not isinstance(value, (int, float, _np.number, bool)):
                raise InputError(f"{name} is a number, not {type(value).__name__}")
            value = float(value)
            if kind == "integer" and not (math.isfinite(value) and value == int(value)):
                raise InputError(f"{name} is a whole number, not {value!r}")
        if self._shared:
            self._h = self._h.copy()
            self._shared = False
        if kind == "text":
            self._h.set_text(name, layer, index, value)
        else:
            self._h.set(name, layer, index, value)

    def set_observed(self, data):
        """Replaces the observed river data, as --observed FILE.csv: `data` is
        a pandas DataFrame (or the text of a CSV) with a column RiverMile and
        any of TotalWater, DissolvedWater, ParticulateWater, TotalBed,
        DissolvedBed, ParticulateBed, SuspendedSolids, one row per station
        (50 at most); the derived columns are derived as the observed-data
        screen derives them. A refused table raises InputError naming its line
        and column as --observed does (line 1 is the header, line 2 the first
        row) and changes nothing. Gives the warnings, a list of texts."""
        return self._import(data, "import_observed_csv")

    def set_reaches(self, data):
        """Replaces reach parameters, as --reaches FILE.csv: a DataFrame (or
        CSV text) with a column Reach and reach inputs by their names
        (Velocity, Depth, Depth[2], ...), a row per reach changed; what is not
        given keeps its value. Set the reaches before the observed data, as
        the command line takes them. Errors and warnings as set_observed."""
        return self._import(data, "import_reaches_csv")

    def _import(self, data, call):
        text = data if isinstance(data, (str, bytes)) else _csv_text(data)
        if isinstance(text, bytes):
            text = text.decode("utf-8", errors="surrogateescape")
        if self._shared:
            self._h = self._h.copy()
            self._shared = False
        said = getattr(self._h, call)(text)
        return said.splitlines() if said else []

    def _travel(self):
        """The inputs as they travel to another process: the file text, and
        the exact value of every real that the text's 15 digits do not give
        back."""
        return self.to_bytes(), tuple(self._h.corrections())

    @classmethod
    def _arrive(cls, text, corrections=()):
        handle = _quelma3.Handle.parse(bytes(text))
        for name, layer, index, value in corrections:
            handle.set(name, layer, index, value)
        return cls(handle)

    def __reduce__(self):
        # Inputs travel (to another process, a cluster's workers) as their
        # file text.
        return (Inputs._arrive, self._travel())

    def __eq__(self, other):
        return isinstance(other, Inputs) and self._travel() == other._travel()

    __hash__ = None

    def __repr__(self):
        title = self["RunTitle"] or self["ReceivingStreamName"]
        return (f"<quelma3.Inputs {title!r}: {self['ReachCount']} reaches, "
                f"{self['DischargeCount']} discharges, complexity {self['ModelComplexity']}>")


class _InputView:
    """One indexed input, or one layer of a two-layer input."""

    __slots__ = ("_inputs", "_name", "_info", "_layer")

    def __init__(self, inputs, name, info, layer):
        self._inputs, self._name, self._info, self._layer = inputs, name, info, layer

    def _needs_layer(self):
        return self._layer is None and self._info[2] > 0

    @staticmethod
    def _whole(i, what):
        if isinstance(i, bool) or not isinstance(i, (int, _np.integer)):
            raise InputIndexError(f"{what} must be a whole number, not {i!r}")
        return int(i)

    def __getitem__(self, i):
        if self._needs_layer():
            layer = self._whole(i, "a layer")
            if not self._info[1] <= layer <= self._info[2]:
                raise InputIndexError(f"{self._name} has layers {self._info[1]} to "
                                      f"{self._info[2]}, not {layer}")
            return _InputView(self._inputs, self._name, self._info, layer)
        index = self._whole(i, "an index")
        return self._inputs._get(self._name, self._info[0], self._layer or 0, index)

    def __setitem__(self, i, value):
        if self._needs_layer():
            raise InputError(f"{self._name} has layers: assign to {self._name}[layer][index]")
        index = self._whole(i, "an index")
        self._inputs._set(self._name, self._info, self._layer or 0, index, value)

    def indices(self):
        if self._needs_layer():
            return range(self._info[1], self._info[2] + 1)
        return range(self._info[3], self._info[4] + 1)

    def __len__(self):
        return len(self.indices())

    def __iter__(self):
        for i in self.indices():
            yield self[i]

    def tolist(self):
        return [v.tolist() if isinstance(v, _InputView) else v for v in self]

    def __array__(self, dtype=None):
        return _np.array(self.tolist(), dtype=dtype)

    def __repr__(self):
        where = "" if self._layer is None else f"[{self._layer}]"
        return f"<{self._name}{where} {self.tolist()!r}>"


def _csv_field(value):
    if isinstance(value, str):
        return '"' + value.replace('"', '""') + '"' if any(c in value for c in ',"\r\n') else value
    if value is None:
        return ""
    if isinstance(value, (bool, _np.bool_)):
        return str(int(value))
    if isinstance(value, (int, _np.integer)):
        return str(int(value))
    if isinstance(value, (float, _np.floating)):
        value = float(value)
        # An empty cell for a missing value; every other real with the
        # digits that give it back exactly.
        return "" if math.isnan(value) else repr(value)
    return _csv_field(str(value))


def _csv_text(frame):
    """A DataFrame (or a mapping of columns) as CSV text: the header, then a
    line per row, so that the CSV's line n is the frame's row n - 1."""
    if hasattr(frame, "reset_index") and hasattr(frame, "index"):
        if any(name is not None for name in frame.index.names):
            frame = frame.reset_index()
        names = [str(c) for c in frame.columns]
        rows = frame.itertuples(index=False, name=None)
    else:
        frame = dict(frame)
        names = [str(c) for c in frame]
        rows = zip(*(list(v) for v in frame.values()))
    lines = [",".join(_csv_field(n) for n in names)]
    lines += [",".join(_csv_field(v) for v in row) for row in rows]
    return "\n".join(lines) + "\n"


def _as_inputs(inputs):
    if isinstance(inputs, Inputs):
        return inputs
    if isinstance(inputs, (str, bytes, os.PathLike)):
        return read(inputs)
    raise TypeError(f"expected quelma3.Inputs or a file name, not {type(inputs).__name__}")


def _warn(handle, name):
    if handle.notice:
        warnings.warn(InputWarning(f"{name}: {handle.notice}"), stacklevel=3)
    return handle


def read(path):
    """The inputs of an input file; FileError with the program's message
    when it cannot be read, and an InputWarning for a file that ends early."""
    path = _fspath(path)
    return Inputs(_warn(_quelma3.Handle.open(path), path), path)


class Results:
    """The profiles of one run: results["TotalWater"] and every CSV column
    as a 1-D numpy array of float64, equal to the --csv output."""

    __slots__ = ("_data", "_handle", "_source", "caption", "_fit")

    def __init__(self, data, handle=None, source=None, caption=None):
        self._data = data  # read-only, as the compiled layer gives it
        self._handle = handle  # the handle whose last run these are
        self._source = source  # or the inputs as they travel, which give them again
        self.caption = caption
        self._fit = None

    columns = COLUMNS

    @property
    def points(self):
        return self._data.shape[1]

    def __len__(self):
        return self._data.shape[1]

    def __getitem__(self, column):
        try:
            return self._data[COLUMNS.index(column)]
        except ValueError:
            raise KeyError(f"no column {column!r}; the columns are {', '.join(COLUMNS)}") from None

    def keys(self):
        return COLUMNS

    def __iter__(self):
        return iter(COLUMNS)

    def to_dict(self):
        return {c: self._data[i] for i, c in enumerate(COLUMNS)}

    def to_numpy(self):
        """The 9 columns by the points."""
        return self._data

    def to_dataframe(self):
        import pandas
        return pandas.DataFrame(self.to_dict(), columns=list(COLUMNS))

    def _run_handle(self):
        if self._handle is None and self._source is not None:
            handle = Inputs._arrive(*self._source)._h
            handle.run()
            self._handle = handle
        if self._handle is None:
            raise Error("fit statistics are those of a calibration run (quelma3.run), "
                        "not of a set of another mode")
        return self._handle

    def fit(self):
        """The fit statistics of --fit, per profile name, for the profiles the
        run computes that have observation rows."""
        if self._fit is None:
            table = self._run_handle().fit()
            self._fit = {FIT_PROFILES[p]: s for p, s in enumerate(table) if s is not None}
        return self._fit

    def observed(self, column):
        """The observed data of a profile column with the inputs of this run:
        (river miles, values) of the rows before the first river mile 0 that
        hold a value."""
        handle = self._run_handle()
        p = FIT_PROFILES.index(column) + 1
        miles, values = [], []
        for row in range(1, 51):
            mile = handle.get("ObservedData", 0, row)
            if mile == 0:
                break
            value = handle.get("ObservedData", p, row)
            if value != 0:
                miles.append(mile)
                values.append(value)
        return _np.array(miles), _np.array(values)

    def __eq__(self, other):
        return isinstance(other, Results) and _np.array_equal(self._data, other._data)

    __hash__ = None

    def __repr__(self):
        name = f" {self.caption!r}" if self.caption else ""
        return f"<quelma3.Results{name}: {self.points} points>"


def run(inputs):
    """A calibration / verification run of the inputs, as --run FILE --csv."""
    if type(inputs) is not Inputs:
        inputs = _as_inputs(inputs)
    data = inputs._h.run()
    inputs._shared = True
    return Results(data, handle=inputs._h)


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, int) or threads < 0:
        raise InputError(f"threads must be a whole number, 0 for one per core (not {threads!r})")
    return threads


def _workers(threads):
    if threads:
        return threads
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def run_many(rivers, client=None, threads=None):
    """Runs every river (Inputs or file names) on its own, and gives their
    Results in the same order. With client (a dask.distributed.Client) the
    runs go to the cluster's workers in chunks, the inputs as file text."""
    rivers = [_as_inputs(r) for r in rivers]
    if client is not None:
        from . import _cluster
        return _cluster.run_many(client, rivers)
    threads = _threads(threads)
    if len(rivers) <= 1 or threads == 1:
        return [run(r) for r in rivers]
    with ThreadPoolExecutor(max_workers=min(len(rivers), _workers(threads))) as pool:
        return list(pool.map(run, rivers))


def sensitivity(inputs, changes):
    """A sensitivity analysis, as --sensitivity K=P,...: changes is
    {group: percent}; gives [(caption, Results)], the baseline first."""
    inputs = _as_inputs(inputs)
    percent = [0.0] * 14
    for group, p in dict(changes).items():
        if isinstance(group, bool) or not isinstance(group, (int, _np.integer)) \
                or not 1 <= group <= 14:
            raise InputError(f"group {group!r} does not exist; the groups are 1 to 14")
        percent[int(group) - 1] = float(p)
    handle = inputs._h.copy()
    return [(caption, Results(data, caption=caption))
            for caption, data in handle.sensitivity(percent)]


def _standards(standards):
    out = []
    for s in standards:
        s = tuple(s) if not isinstance(s, (int, float)) else (s,)
        if len(s) not in (1, 3):
            raise InputError("give a standard as (value, from_mile, to_mile), or (value,)")
        value = float(s[0])
        frm, to = (float(s[1]), float(s[2])) if len(s) == 3 else (0.0, 0.0)
        out.append((value, frm, to))
    if len(out) > 3:
        raise InputError("at most 3 standards can be given")
    return out


def _discharges(handle, discharges):
    for d, c in dict(discharges or {}).items():
        if isinstance(d, bool) or not isinstance(d, (int, _np.integer)):
            raise InputError(f"discharges are numbered from 1, not {d!r}")
        handle.set_discharge(int(d), float(c))


class Allocation:
    """A waste load allocation: the run at the discharge concentrations
    given (results), the stretches where each standard is exceeded
    (exceedances[k], a list of (from_mile, to_mile)), the allowable
    concentration of every discharge (allowable[d]: None where it has no
    limit, nan where not even 0 meets the standards) and the common factor;
    details holds the whole answer per discharge (0: the common factor)."""

    def __init__(self, results, exceedances, allowable, common_factor, details, loads=None,
                 loads_problem="", load_table="", summary=None, margin=None):
        self.results = results
        self.exceedances = exceedances
        self.allowable = allowable
        self.common_factor = common_factor
        self.details = details
        # The load table (None without standards, or with units that name no
        # mass per litre: loads_problem says why), its text as --allocate
        # prints it, and what --allocate --json writes under "allowable".
        self.loads = loads
        self.loads_problem = loads_problem
        self.load_table = load_table
        self.summary = summary
        self.margin = margin

    def loads_frame(self):
        """The load table as a pandas DataFrame: a row per discharge (name,
        flow in MGD, allowable concentration, kg/day, lb/day), then the
        upstream load, the deposition, the total and, with a margin, the
        total at the full standards and the margin."""
        import pandas as pd
        if self.loads is None:
            raise Error(self.loads_problem or "no loads: give standards to allocate against")
        t = self.loads
        rows = []
        for r in t["rows"]:
            a = r["allowance"]
            rows.append((r["name"], r["flow_mgd"], _allowance_value(a), r["kg_per_day"],
                         r["lb_per_day"]))
        rows.append(("Upstream", None, t["upstream_concentration"], t["upstream"]["kg_per_day"],
                     t["upstream"]["lb_per_day"]))
        rows.append(("Atmospheric deposition", None, None, t["deposition"]["kg_per_day"],
                     t["deposition"]["lb_per_day"]))
        rows.append(("Total", None, None, t["total"]["kg_per_day"], t["total"]["lb_per_day"]))
        if t["margin"] is not None:
            rows.append(("Total at the full standards", None, None,
                         t["full_total"]["kg_per_day"], t["full_total"]["lb_per_day"]))
            rows.append(("Margin of safety", None, None, t["margin"]["kg_per_day"],
                         t["margin"]["lb_per_day"]))
        return pd.DataFrame(rows, columns=["Name", "FlowMGD", "Concentration", "KgPerDay",
                                           "LbPerDay"])

    def __repr__(self):
        return (f"<quelma3.Allocation: exceedances {self.exceedances!r}, allowable "
                f"{self.allowable!r}, common factor {self.common_factor!r}>")


def _allowance_value(a):
    if a["kind"] == "limited":
        return a["value"]
    if a["kind"] == "no limit":
        return None
    return math.nan


def allocate(inputs, standards=(), discharges=None, margin=None):
    """A waste load allocation, as --standard VALUE,FROM,TO --discharge D=CONC
    (the exceedances) and --allocate (allowable concentrations, the common
    factor and the loads). Standards are (value, from_mile, to_mile); miles
    of 0 give the whole river. With margin=P (percent, 0 <= P < 100), as
    --margin P: the allowable values keep every standard lowered by P percent
    and the loads add the margin. The inputs given are not changed."""
    inputs = _as_inputs(inputs)
    handle = inputs._h.copy()
    _discharges(handle, discharges)
    given = _standards(standards)
    for k, (value, frm, to) in enumerate(given, start=1):
        handle.set_standard(k, value, frm, to)
    data = handle.run()
    results = Results(data, handle=handle)
    exceedances = {k: handle.exceedances(k) for k in range(1, len(given) + 1)}
    allowable, common, details = {}, None, {}
    loads, problem, table, summary = None, "", "", None
    if margin is not None:
        if isinstance(margin, (str, bool)) or not isinstance(margin, (int, float, _np.number)):
            raise InputError(f"a margin of safety is a percentage, not {margin!r}")
        margin = float(margin)
        if not given:
            raise InputError("a margin of safety needs standards to allocate against")
    if given:
        each, factor = handle.allocate(margin)
        for a in each:
            allowable[a["discharge"]] = _allowance_value(a)
            details[a["discharge"]] = a
        common = _allowance_value(factor)
        details[0] = factor
        loads, problem = handle.loads()
        table = handle.load_table_text()
        import json
        summary = json.loads(handle.allocation_json())
    return Allocation(results, exceedances, allowable, common, details, loads, problem, table,
                      summary, margin)


class Calibration:
    """An automatic calibration: the calibrated copy of the inputs, the
    multiplier of each group, the fit before and after (per profile), the
    objective before and after, and the model runs made."""

    def __init__(self, inputs, multipliers, before, after, objective_before, objective_after,
                 runs):
        self.inputs = inputs
        self.multipliers = multipliers
        self.before = before
        self.after = after
        self.objective_before = objective_before
        self.objective_after = objective_after
        self.runs = runs

    def __repr__(self):
        return (f"<quelma3.Calibration: multipliers {self.multipliers!r}, objective "
                f"{self.objective_before:.6g} -> {self.objective_after:.6g}, {self.runs} runs>")


def _fit_dict(table):
    return {FIT_PROFILES[p]: s for p, s in enumerate(table) if s is not None}


def calibrate(inputs, groups, bounds=(0.1, 10), seed=None, threads=None):
    """Fits the multipliers of sensitivity groups against the observed data,
    as --calibrate K,... --bounds LOW,HIGH. The inputs given are not changed."""
    inputs = _as_inputs(inputs)
    groups = [int(g) for g in groups]
    lower, upper = (float(b) for b in bounds)
    if seed is not None:
        seed = int(seed)
        if not 0 <= seed < 2 ** 64:
            raise InputError(f"a seed is a whole number from 0 to {2 ** 64 - 1}")
    answer = inputs._h.copy().calibrate(groups, lower, upper, seed, _threads(threads))
    return Calibration(Inputs(answer["inputs"]), dict(zip(groups, answer["multipliers"])),
                       _fit_dict(answer["before"]), _fit_dict(answer["after"]),
                       answer["objective_before"], answer["objective_after"], answer["runs"])


class Uncertainty:
    """A Monte Carlo analysis: percentiles (a pandas DataFrame with the
    columns of --uncertainty --csv, or a dict of numpy arrays without
    pandas), exceedance {standard: (probability, standard error)} and
    exceedance_bounds {standard: (lower, upper)}: where no run exceeds a
    standard its standard error of 0 says nothing, and upper is the
    one-sided 95 % bound 3/N that --uncertainty prints instead; where every
    run does, lower is 1 - 3/N; None where no bound applies."""

    def __init__(self, names, values, exceedance, runs, seed, vary, exceedance_bounds=None):
        self.columns = list(names)
        self._values = values
        self.exceedance = exceedance
        self.exceedance_bounds = exceedance_bounds or {}
        self.runs = runs
        self.seed = seed
        self.vary = vary
        try:
            import pandas
        except ImportError:
            self.percentiles = self.to_dict()
        else:
            self.percentiles = pandas.DataFrame(self.to_dict(), columns=self.columns)

    def to_dict(self):
        return {name: self._values[i] for i, name in enumerate(self.columns)}

    def to_numpy(self):
        """The columns by the points."""
        return self._values

    def __getitem__(self, column):
        try:
            return self._values[self.columns.index(column)]
        except ValueError:
            raise KeyError(f"no column {column!r}") from None

    def __repr__(self):
        return (f"<quelma3.Uncertainty: {self.runs} runs, seed {self.seed}, "
                f"exceedance {self.exceedance!r}>")


def _vary(vary):
    groups, cvs = [], []
    for g, cv in dict(vary).items():
        if isinstance(g, bool) or not isinstance(g, (int, _np.integer)):
            raise InputError(f"vary takes sensitivity groups 1 to 14, not {g!r}")
        groups.append(int(g))
        cvs.append(float(cv))
    return groups, cvs


def uncertainty(inputs, n, vary, seed=None, standards=(), client=None, threads=None):
    """Monte Carlo (Latin hypercube) of n runs with the groups of vary
    ({group: cv}) multiplied by lognormal factors of median 1, as
    --uncertainty N --vary K=CV,... --seed S [--standard ...]. Without a seed
    one is drawn (and kept in .seed). With client (a
    dask.distributed.Client) the runs go to the cluster's workers in chunks
    (each worker thread runs one chunk at a time; threads= is for the local
    call); the answer is the local one."""
    inputs = _as_inputs(inputs)
    if isinstance(n, bool) or not isinstance(n, (int, _np.integer)):
        raise InputError(f"the number of runs is a whole number, not {n!r}")
    groups, cvs = _vary(vary)
    if seed is None:
        seed = int.from_bytes(os.urandom(8), "little")
    seed = int(seed)
    if not 0 <= seed < 2 ** 64:
        raise InputError(f"a seed is a whole number from 0 to {2 ** 64 - 1}")
    given = _standards(standards)
    handle = inputs._h.copy()
    for k, (value, frm, to) in enumerate(given, start=1):
        handle.set_standard(k, value, frm, to)
    if client is not None:
        from . import _cluster
        # The settings and the inputs are checked here first (a plan of one
        # run costs one run), so that a refusal does not wait for workers.
        handle.plan_uncertainty(min(int(n), 1), groups, cvs, seed)
        names, values, exceedance, bounds = _cluster.uncertainty(client, inputs, int(n), groups,
                                                                 cvs, seed, given)
    else:
        names, values, exceedance, bounds = handle.uncertainty(int(n), groups, cvs, seed,
                                                               _threads(threads))
    return Uncertainty(names, values, exceedance, int(n), seed, dict(zip(groups, cvs)), bounds)


_PAPERS = {None: 0, "A4": 1, "Letter": 2}


def report(inputs, path, *, sensitivity=None, standards=(), discharges=None, allocate=False,
           margin=None, uncertainty=None, vary=None, seed=None, calibrate=None,
           bounds=(0.1, 10), threads=None, name=None, paper=None, title=None, axis="reach",
           grid=False, mono=False):
    """Writes the report of a run to path, as quelma3 --run FILE [mode options]
    --report path writes it: a PDF, or one web page where path ends in .html
    or .htm. The mode follows from the options as on the command line:
    calibrate=[groups] (with bounds, seed) as --calibrate; allocate=True with
    standards (and margin) as --allocate; uncertainty=N with vary={group: cv}
    (seed, standards) as --uncertainty; sensitivity={group: percent} as
    --sensitivity; standards or discharges alone as --standard/--discharge
    (the exceedances at those concentrations); none of them, a run. Standards
    and discharges are given as to allocate(). name is the input file as every
    page names it (default: the file the inputs were read from). paper is
    "A4" or "Letter" (default: the locale's); title, axis ("reach" or
    "mile"), grid and mono are --title, --axis, --grid and --mono. The inputs
    given are not changed. With a list of inputs (of one river, at most 11),
    the report of their multiple simulation, as --run FILE1 FILE2 ...
    --report path; name is then a list too. Gives path."""
    if isinstance(inputs, (list, tuple)):
        return _report_multiple(inputs, path, name, paper, title, axis, grid, mono)
    river = _as_inputs(inputs)
    if name is None:
        name = river._path if river._path is not None else ""
    modes = [m for m, given in (("--calibrate", calibrate is not None),
                                ("--allocate", bool(allocate)),
                                ("--uncertainty", uncertainty is not None),
                                ("--sensitivity", sensitivity is not None)) if given]
    if len(modes) > 1:
        raise InputError(f"{modes[0]} and {modes[1]} are separate runs; choose one")
    path, html = _report_look(path, paper, axis)
    if margin is not None and not allocate:
        raise InputError("a margin of safety needs allocate=True")
    if vary is not None and uncertainty is None:
        raise InputError("vary needs uncertainty=N, the number of runs")
    handle = river._h.copy()
    given = _standards(standards)
    for k, (value, frm, to) in enumerate(given, start=1):
        handle.set_standard(k, value, frm, to)
    if calibrate is not None:
        groups = [int(g) for g in calibrate]
        lower, upper = (float(b) for b in bounds)
        handle.calibrate(groups, lower, upper, None if seed is None else int(seed),
                         _threads(threads))
        mode = 5
    elif allocate:
        if not given:
            raise InputError("allocate=True needs standards to allocate against")
        _discharges(handle, discharges)
        if margin is not None:
            if isinstance(margin, (str, bool)) or not isinstance(margin, (int, float, _np.number)):
                raise InputError(f"a margin of safety is a percentage, not {margin!r}")
            margin = float(margin)
        handle.allocate(margin)
        mode = 3
    elif uncertainty is not None:
        if isinstance(uncertainty, bool) or not isinstance(uncertainty, (int, _np.integer)):
            raise InputError(f"the number of runs is a whole number, not {uncertainty!r}")
        if vary is None:
            raise InputError("uncertainty=N needs vary={group: cv}")
        groups, cvs = _vary(vary)
        if seed is None:
            seed = int.from_bytes(os.urandom(8), "little")
        handle.uncertainty(int(uncertainty), groups, cvs, int(seed), _threads(threads))
        mode = 4
    elif sensitivity is not None:
        percent = [0.0] * 14
        for group, p in dict(sensitivity).items():
            if isinstance(group, bool) or not isinstance(group, (int, _np.integer)) \
                    or not 1 <= group <= 14:
                raise InputError(f"group {group!r} does not exist; the groups are 1 to 14")
            percent[int(group) - 1] = float(p)
        handle.sensitivity(percent)
        mode = 1
    elif given or discharges:
        _discharges(handle, discharges)
        handle.run()
        mode = 2
    else:
        handle.run()
        mode = 0
    handle.report(mode, path, _fspath(name), html, _PAPERS[paper],
                  None if title is None else str(title), axis == "mile", bool(grid), bool(mono))
    return path


def _report_look(path, paper, axis):
    if paper not in _PAPERS:
        raise InputError(f"paper is \"A4\" or \"Letter\", not {paper!r}")
    if axis not in ("reach", "mile"):
        raise InputError(f"axis is \"reach\" or \"mile\", not {axis!r}")
    path = _fspath(path)
    return path, path.lower().endswith((".html", ".htm"))


def _report_multiple(rivers, path, names, paper, title, axis, grid, mono):
    rivers = [_as_inputs(r) for r in rivers]
    if not rivers:
        raise InputError("a multiple simulation needs at least one input set")
    if names is None:
        names = [r._path if r._path is not None else "" for r in rivers]
    elif isinstance(names, (str, bytes, os.PathLike)) or len(names) != len(rivers):
        raise InputError("name takes a list of names, one for each input set")
    path, html = _report_look(path, paper, axis)
    handles = [r._h.copy() for r in rivers]
    _quelma3.report_multiple(handles, [_fspath(n) for n in names], path, html, _PAPERS[paper],
                             None if title is None else str(title), axis == "mile", bool(grid),
                             bool(mono))
    return path


def plot(results, profile="TotalWater", ax=None, observed=True, **style):
    """Draws a profile against river mile with matplotlib (upstream on the
    left), with the observed data of a calibration run; results may also be
    the [(caption, Results)] of sensitivity() or an Uncertainty (its band).
    Gives the matplotlib Axes."""
    from . import _plot
    return _plot.plot(results, profile, ax, observed, style)
