"""Each call of the package against its twin on the program's command line:
the same numbers, bit for bit where the program writes all 17 digits."""

import math
import re

import pytest

from conftest import EXAMPLES, RUNNABLE, SOURCE_DIR, cli, read_csv, require, same_bits

quelma3 = require("quelma3")
np = require("numpy")
require("pandas")

CEDAR = SOURCE_DIR / "examples" / "cedar_river.qm3"
ALDER = SOURCE_DIR / "examples" / "alder_creek.qm3"


@pytest.mark.parametrize("path", RUNNABLE, ids=lambda p: p.name)
def test_run_equals_the_csv_of_the_program(path):
    _, out, _ = cli("--run", path, "--csv", "-")
    header, columns = read_csv(out)
    results = quelma3.run(quelma3.read(path))
    assert list(results.columns) == header
    for name in header:
        column = results[name]
        assert column.dtype == np.float64 and column.ndim == 1
        assert same_bits(column, columns[name]), name
    with pytest.raises(ValueError):
        results["TotalWater"][0] = 0  # the run's results, read-only
    frame = results.to_dataframe()
    assert list(frame.columns) == header
    assert same_bits(frame["TotalWater"].to_numpy(), columns["TotalWater"])


@pytest.mark.parametrize("path", EXAMPLES, ids=lambda p: p.name)
def test_fit_equals_the_fit_csv_of_the_program(path):
    _, out, _ = cli("--run", path, "--fit-csv", "-")
    header, table = read_csv(out)
    fit = quelma3.run(quelma3.read(path)).fit()
    assert list(fit) == table["Profile"]
    keys = {"N": "n", "MeanObserved": "mean_observed", "MeanModelled": "mean_modelled",
            "Bias": "bias", "PercentBias": "percent_bias", "RMSE": "rmse", "NSE": "nse",
            "R2": "r2", "OffRiver": "off_river", "AfterZeroMile": "after_zero_mile",
            "NotFinite": "not_finite"}
    for row, profile in enumerate(table["Profile"]):
        for column, key in keys.items():
            expected = table[column][row]
            got = fit[profile][key]
            if expected == "-":
                assert got is None, (profile, key)
            else:
                assert got == float(expected), (profile, key)


def test_sensitivity_equals_the_program():
    _, out, _ = cli("--run", CEDAR, "--sensitivity", "1=10,4=20,12=35", "--csv", "-")
    header, columns = read_csv(out)
    sets = quelma3.sensitivity(quelma3.read(CEDAR), {1: 10, 4: 20, 12: 35})
    captions = list(dict.fromkeys(columns["Set"]))
    assert [c for c, _ in sets] == captions
    assert captions[0] == "Baseline Simulation" and len(captions) == 7
    for caption, results in sets:
        rows = [i for i, s in enumerate(columns["Set"]) if s == caption]
        for name in header[1:]:
            assert same_bits(results[name], [columns[name][i] for i in rows]), (caption, name)
    assert sets[0][1] == quelma3.run(quelma3.read(CEDAR))


@pytest.mark.parametrize("changes,problem", [
    ({15: 10}, "group 15"),
    ({1: 100}, "Percent Change May Not Exceed 100"),
    ({0: 5}, "group 0"),
])
def test_sensitivity_refuses_what_the_program_refuses(changes, problem):
    with pytest.raises(quelma3.InputError) as e:
        quelma3.sensitivity(quelma3.read(CEDAR), changes)
    if problem:
        assert problem in str(e.value)
    if 1 in changes:
        status, _, err = cli("--run", CEDAR, "--sensitivity", "1=100", check=False)
        assert status == 2
        assert str(e.value) in err


def short(text):
    return float(text)


def exceedance_lines(out):
    """{standard: [(from, to), ...]} from the lines of a --standard run."""
    found = {}
    for line in out.splitlines():
        m = re.match(r"Standard (\d): .*?: (not exceeded|exceeded from river mile (.*)) \(highest",
                     line)
        if not m:
            continue
        stretches = []
        if m.group(3):
            for part in m.group(3).split(", and from "):
                a, b = part.split(" to ")
                stretches.append((short(a), short(b)))
        found[int(m.group(1))] = stretches
    return found


@pytest.mark.parametrize("standards,discharges", [
    ([(0.3, 0, 0), (0.5, 30, 10)], {1: 20}),
    ([(0.45, 48, 2.5)], {}),
    ([(0.42, 0, 0), (0.6, 40, 20), (2.0, 0, 0)], {1: 5, 3: 0}),
])
def test_allocation_exceedances_equal_the_program(standards, discharges):
    args = []
    for v, f, t in standards:
        args += ["--standard", f"{v},{f},{t}"]
    for d, c in discharges.items():
        args += ["--discharge", f"{d}={c}"]
    _, out, _ = cli("--run", CEDAR, *args)
    expected = exceedance_lines(out)
    answer = quelma3.allocate(quelma3.read(CEDAR), standards=standards, discharges=discharges)
    assert set(answer.exceedances) == set(expected)
    for k, stretches in expected.items():
        got = answer.exceedances[k]
        assert len(got) == len(stretches)
        for (a, b), (c, d) in zip(got, stretches):
            assert a == pytest.approx(c, rel=1e-5) and b == pytest.approx(d, rel=1e-5)
    _, csv_out, _ = cli("--run", CEDAR, *args, "--csv", "-")
    header, columns = read_csv(csv_out)
    for name in header:
        assert same_bits(answer.results[name], columns[name]), name


@pytest.mark.parametrize("standards", [
    [(1.2, 0, 0)],
    [(0.3, 0, 0), (0.5, 30, 10)],
    [(0.9, 48, 30), (1.1, 0, 0)],
])
def test_allowable_concentrations_equal_the_program(standards):
    args = []
    for v, f, t in standards:
        args += ["--standard", f"{v},{f},{t}"]
    _, out, _ = cli("--run", CEDAR, *args, "--allocate", check=False)
    answer = quelma3.allocate(quelma3.read(CEDAR), standards=standards)
    for line in out.splitlines():
        m = re.match(r"Discharge (\d+) .*?: given .*?; (.*)", line)
        if m:
            d, rest = int(m.group(1)), m.group(2)
            if rest.startswith("allowable "):
                assert answer.allowable[d] == float(rest.split()[1])
            elif rest.startswith("no limit"):
                assert answer.allowable[d] is None
            else:
                assert math.isnan(answer.allowable[d])
        m = re.match(r"Common factor: (\S+)", line)
        if m:
            if m.group(1) == "no":
                assert answer.common_factor is None
            elif m.group(1) == "none:":
                assert math.isnan(answer.common_factor)
            else:
                assert answer.common_factor == float(m.group(1))
    assert set(answer.allowable) == set(range(1, quelma3.read(CEDAR)["DischargeCount"] + 1))


def test_allocation_leaves_the_inputs_as_they_were():
    river = quelma3.read(CEDAR)
    before = river.to_bytes()
    quelma3.allocate(river, standards=[(0.5, 0, 0)], discharges={1: 1.0})
    assert river.to_bytes() == before
    with pytest.raises(quelma3.InputError) as e:
        quelma3.allocate(river, standards=[(0.5, 0, 0)], discharges={9: 1.0})
    assert str(e.value)


@pytest.mark.parametrize("seed", [None, 5])
def test_calibration_equals_the_program(tmp_path, seed):
    out_file = tmp_path / "calibrated.qm3"
    seeded = [] if seed is None else ["--seed", seed]
    _, out, _ = cli("--run", ALDER, "--calibrate", "4,7", "--bounds", "0.2,5", *seeded,
                    "--out", out_file)
    answer = quelma3.calibrate(quelma3.read(ALDER), [4, 7], bounds=(0.2, 5), seed=seed)
    assert answer.inputs.to_bytes() == out_file.read_bytes()
    for line in out.splitlines():
        m = re.match(r"\s+(\d+)  .{40}\s*(\S+)", line)
        if m and int(m.group(1)) in (4, 7):
            assert answer.multipliers[int(m.group(1))] == pytest.approx(float(m.group(2)),
                                                                         rel=1e-6)
    runs = int(re.search(r"Model runs: (\d+)", out).group(1))
    assert answer.runs == runs
    before = quelma3.run(quelma3.read(ALDER)).fit()
    assert answer.before == before
    assert answer.after == quelma3.run(answer.inputs).fit()
    assert answer.objective_after <= answer.objective_before
    with pytest.raises(quelma3.InputError):
        quelma3.calibrate(quelma3.read(ALDER), [4], bounds=(5, 1))


@pytest.mark.parametrize("runs,vary,seed,standards", [
    (200, {4: 0.3, 7: 0.5}, 7, []),
    (57, {1: 0.2}, 12345678901234567890, [(0.4, 0, 0), (0.5, 30, 10)]),
    (1, {13: 0.1, 14: 0.4}, 0, [(0.45, 48, 2.5)]),
    (300, {4: 0.3, 9: 0.5}, 7, [(5, 0, 0), (0.001, 0, 0), (0.46, 10, 2.2)]),
])
def test_uncertainty_equals_the_program(runs, vary, seed, standards):
    args = ["--uncertainty", runs, "--vary", ",".join(f"{k}={v}" for k, v in vary.items()),
            "--seed", seed]
    for v, f, t in standards:
        args += ["--standard", f"{v},{f},{t}"]
    _, out, err = cli("--run", CEDAR, *args, "--csv", "-")
    header, columns = read_csv(out)
    answer = quelma3.uncertainty(quelma3.read(CEDAR), runs, vary=vary, seed=seed,
                                 standards=standards)
    assert list(answer.percentiles.columns) == header
    for name in header:
        assert same_bits(answer.percentiles[name].to_numpy(), columns[name]), name
        assert same_bits(answer[name], columns[name]), name
    found = dict(re.findall(r"Standard (\d): .*? exceeded in (\d+) of", err))
    assert {int(k) for k in found} == set(answer.exceedance)
    for k, count in found.items():
        p, se = answer.exceedance[int(k)]
        assert p == int(count) / runs
        assert se == math.sqrt(p * (1 - p) / runs)
        # Where the standard error says nothing (no run or every run exceeds
        # the standard), the bound the program prints instead.
        line = re.search(rf"Standard {k}: .*", err).group(0)
        upper = re.search(r"upper bound (\S+), 3/N", line)
        lower = re.search(r"lower bound (\S+), 1 - 3/N", line)
        bound = min(1.0, 3 / runs)
        assert answer.exceedance_bounds[int(k)] == (1 - bound if lower else None,
                                                    bound if upper else None)
        for printed, value in ((lower, 1 - bound), (upper, bound)):
            if printed:
                assert float(printed.group(1)) == float(f"{value:.6g}")
    # The same on one thread and on several.
    again = quelma3.uncertainty(quelma3.read(CEDAR), runs, vary=vary, seed=seed,
                                standards=standards, threads=1)
    assert same_bits(again.to_numpy(), answer.to_numpy())


@pytest.mark.parametrize("kwargs,words", [
    (dict(n=0, vary={4: 0.3}), "runs"),
    (dict(n=10, vary={}), "group"),
    (dict(n=10, vary={15: 0.3}), "group 15"),
    (dict(n=10, vary={4: -1}), "coefficient of variation"),
])
def test_uncertainty_refuses_what_the_program_refuses(kwargs, words):
    with pytest.raises(quelma3.InputError) as e:
        quelma3.uncertainty(quelma3.read(CEDAR), seed=1, **kwargs)
    assert words in str(e.value)


def test_uncertainty_refuses_a_group_the_complexity_does_not_compute_as_the_program_does():
    # Active bed depth varies nothing at complexity 2: its band would have a
    # width of 0.
    river = SOURCE_DIR / "tests" / "data" / "mill_creek_c2.qm3"
    status, _, err = cli("--run", river, "--uncertainty", 20, "--vary", "4=0.3,3=0.5",
                         check=False)
    assert status == 1
    with pytest.raises(quelma3.InputError) as e:
        quelma3.uncertainty(quelma3.read(river), 20, vary={4: 0.3, 3: 0.5}, seed=1)
    # The program names the file after the complexity.
    assert str(e.value).replace("; the groups", f" of {river}; the groups") in err
    assert "sensitivity group 3 (Active Bed Depth) is not a parameter at model complexity 2" \
        in str(e.value)


def test_run_many_equals_runs_one_by_one():
    paths = [CEDAR, ALDER, SOURCE_DIR / "examples" / "cedar_river_upgrade.qm3"]
    rivers = [quelma3.read(p) for p in paths]
    many = quelma3.run_many(rivers + [str(paths[0])], threads=3)
    assert len(many) == 4
    for r, results in zip(rivers + [rivers[0]], many):
        assert results == quelma3.run(r)
    # The multiple simulation of the program gives the same profiles.
    _, out, _ = cli("--run", CEDAR, paths[2], "--csv", "-")
    header, columns = read_csv(out)
    for path, results in ((CEDAR, many[0]), (paths[2], many[2])):
        rows = [i for i, s in enumerate(columns["Set"]) if s == str(path)]
        for name in header[1:]:
            assert same_bits(results[name], [columns[name][i] for i in rows]), name


def test_plot_draws_the_profile():
    matplotlib = require("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    results = quelma3.run(quelma3.read(CEDAR))
    fig, ax = plt.subplots()
    assert quelma3.plot(results, "DissolvedWater", ax=ax) is ax
    line = ax.get_lines()[0]
    assert same_bits(line.get_xdata(), results["RiverMile"])
    assert same_bits(line.get_ydata(), results["DissolvedWater"])
    assert ax.xaxis_inverted()
    assert len(ax.get_lines()) == 2  # with the observed data
    _, sets_ax = plt.subplots()
    quelma3.plot(quelma3.sensitivity(quelma3.read(CEDAR), {1: 10}), ax=sets_ax)
    assert len(sets_ax.get_lines()) == 3
    mc = quelma3.uncertainty(quelma3.read(CEDAR), 50, vary={4: 0.3}, seed=2)
    _, band_ax = plt.subplots()
    quelma3.plot(mc, "TotalWater", ax=band_ax)
    assert len(band_ax.collections) == 1  # the 5 to 95 % band
    assert same_bits(band_ax.get_lines()[0].get_ydata(), mc["TotalWater_p50"])
    with pytest.raises(KeyError):
        quelma3.plot(results, "Nothing", ax=ax)
    plt.close("all")
