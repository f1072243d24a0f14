"""Reading, writing and changing inputs from Python, against the files and
the messages of the program."""

import pickle

import pytest

from conftest import EXAMPLES, RUNNABLE, SOURCE_DIR, TEST_RIVERS, cli, read_csv, require, same_bits

quelma3 = require("quelma3")
np = require("numpy")


@pytest.mark.parametrize("path", EXAMPLES + TEST_RIVERS, ids=lambda p: p.name)
def test_write_gives_the_bytes_of_the_file_read(path, tmp_path):
    inputs = quelma3.read(path)
    out = tmp_path / "out.qm3"
    inputs.write(out)
    assert out.read_bytes() == path.read_bytes()
    assert inputs.to_bytes() == path.read_bytes()
    assert quelma3.Inputs.from_bytes(path.read_bytes()) == inputs


def every_input(inputs):
    """(name, layer, index) of every value of every input, in file order."""
    for name in inputs.names():
        info = inputs.info(name)
        for layer in range(info["layers"][0], info["layers"][1] + 1):
            for index in range(info["indices"][0], info["indices"][1] + 1):
                yield name, info, layer, index


def value(inputs, name, info, layer, index):
    if info["layers"] == (0, 0) and info["indices"] == (0, 0):
        return inputs[name]
    view = inputs[name]
    return (view[layer] if info["layers"] != (0, 0) else view)[index]


@pytest.mark.parametrize("path", RUNNABLE, ids=lambda p: p.name)
def test_a_river_set_input_by_input_is_the_file(path):
    # Every input of the file that differs from the defaults, set by name on
    # a new input set, gives the same file: the names reach every value the
    # file holds.
    source = quelma3.read(path)
    built = quelma3.Inputs()
    defaults = quelma3.Inputs()
    for name, info, layer, index in every_input(source):
        v = value(source, name, info, layer, index)
        if v == value(defaults, name, info, layer, index):
            continue
        if info["layers"] == (0, 0) and info["indices"] == (0, 0):
            built[name] = v
        elif info["layers"] == (0, 0):
            built[name][index] = v
        else:
            built[name][layer][index] = v
    assert built.to_bytes() == source.to_bytes()


def test_items_are_indexed_as_in_the_file():
    river = quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3")
    assert isinstance(river["ModelComplexity"], int)
    assert isinstance(river["RunTitle"], str)
    assert isinstance(river["Velocity"][3], float)
    assert len(river["Velocity"]) == 41
    assert len(river["Depth"]) == 2 and len(river["Depth"][1]) == 41
    assert np.array(river["Depth"]).shape == (2, 41)
    # Index r is reach r: the reach lengths put the reach boundaries (two
    # points at one river mile) where the run has them.
    miles = quelma3.run(river)["RiverMile"]
    boundaries = [m for m, n in zip(miles, miles[1:]) if m == n]
    expected, mile = [], river["UpstreamRiverMile"]
    for r in range(1, river["ReachCount"]):
        mile -= river["ReachLength"][r]
        expected.append(mile)
    assert boundaries == pytest.approx(expected, abs=1e-9)
    # A discharge's values live at the index of the reach it enters.
    reach = river["DischargeReach"][1]
    assert 1 <= reach <= river["ReachCount"]
    assert river["EffluentConcentration"][1][reach] > 0


@pytest.mark.parametrize("change", [
    lambda r: r["Velocity"].__setitem__(3, 1.25),
    lambda r: r["Depth"][1].__setitem__(2, 7.5),
    lambda r: r["EffluentConcentration"][1].__setitem__(r["DischargeReach"][1], 3.5),
    lambda r: r.__setitem__("RunTitle", "Changed from Python"),
    lambda r: r["ObservedData"][1].__setitem__(2, 0.125),
    lambda r: r.__setitem__("ModelComplexity", 2),
], ids=["velocity", "depth", "effluent", "title", "observed", "complexity"])
def test_a_changed_input_runs_as_the_same_river_written_as_a_file(change, tmp_path):
    river = quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3")
    before = river.to_bytes()
    change(river)
    assert river.to_bytes() != before
    path = tmp_path / "changed.qm3"
    river.write(path)
    assert quelma3.read(path) == river
    _, out, _ = cli("--run", path, "--csv", "-")
    header, columns = read_csv(out)
    results = quelma3.run(river)
    for name in header:
        assert same_bits(results[name], columns[name]), name


def test_copy_is_independent():
    river = quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3")
    twin = river.copy()
    twin["Velocity"][1] = river["Velocity"][1] + 1
    assert twin["Velocity"][1] == river["Velocity"][1] + 1
    assert twin != river
    assert pickle.loads(pickle.dumps(river)) == river


def test_results_keep_the_inputs_they_came_from():
    river = quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3")
    results = quelma3.run(river)
    fit = results.fit()
    river["Velocity"][1] = river["Velocity"][1] * 2
    assert results.fit() == fit
    assert quelma3.run(river) != results
    assert results.observed("TotalWater")[0].size > 0


def test_a_file_that_is_not_there():
    missing = SOURCE_DIR / "examples" / "no_such_river.qm3"
    status, _, err = cli("--run", missing, check=False)
    assert status == 1
    with pytest.raises(quelma3.FileError) as e:
        quelma3.read(missing)
    assert "File error 2" in str(e.value)
    assert str(e.value) in err
    assert isinstance(e.value, OSError)


@pytest.mark.parametrize("line,text,number", [
    (38, b"not a number", 106), (5, b"1.5.5", 106), (1642, b"x", 106), (1644, b"41", 201),
])
def test_a_damaged_file_gives_the_programs_message(line, text, number, tmp_path):
    lines = (SOURCE_DIR / "examples" / "alder_creek.qm3").read_bytes().split(b"\r\n")
    lines[line - 1] = text
    path = tmp_path / "damaged.qm3"
    path.write_bytes(b"\r\n".join(lines))
    status, _, err = cli("--run", path, check=False)
    assert status == 1
    with pytest.raises(quelma3.FileError) as e:
        quelma3.read(path)
    message = str(e.value)
    assert f"at line {line}" in message and f"File error {number}" in message
    assert message in err
    with pytest.raises(quelma3.FileError):
        quelma3.Inputs.from_bytes(path.read_bytes())


def test_inputs_that_fail_the_checks_give_the_programs_messages():
    refused = SOURCE_DIR / "tests" / "data" / "refused.qm3"
    status, _, err = cli("--run", refused, check=False)
    assert status == 1
    inputs = quelma3.read(refused)
    messages = inputs.check()
    assert messages
    for m in messages:
        assert m in err
    with pytest.raises(quelma3.CheckError) as e:
        quelma3.run(inputs)
    assert e.value.messages == messages
    assert quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3").check() == []


@pytest.mark.parametrize("name,index,value,error", [
    ("Velocity", (3,), "fast", quelma3.InputError),
    ("RunTitle", (), 3.5, quelma3.InputError),
    ("ModelComplexity", (), 4, quelma3.InputError),
    ("ModelComplexity", (), 2.5, quelma3.InputError),
    ("ReachCount", (), 41, quelma3.InputError),
    ("ReachLength", (2,), -1.0, quelma3.InputError),
    ("Velocity", (41,), 1.0, quelma3.InputIndexError),
    ("Velocity", (-1,), 1.0, quelma3.InputIndexError),
    ("Depth", (3, 1), 1.0, quelma3.InputIndexError),
    ("ObservedData", (1, 0), 1.0, quelma3.InputIndexError),
    ("Velocity", (float("nan"),), 1.0, quelma3.InputIndexError),
    ("Velocity", (2,), float("inf"), quelma3.InputError),
])
def test_assignments_are_checked(name, index, value, error):
    river = quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3")
    before = river.to_bytes()
    with pytest.raises(error) as e:
        if not index:
            river[name] = value
        elif len(index) == 1:
            river[name][index[0]] = value
        else:
            river[name][index[0]][index[1]] = value
    assert isinstance(e.value, ValueError)
    assert str(e.value)
    assert river.to_bytes() == before


def test_unknown_names_and_long_texts():
    river = quelma3.Inputs()
    with pytest.raises(quelma3.InputNameError) as e:
        river["Speed"]
    assert isinstance(e.value, KeyError) and "Speed" in str(e.value)
    river["RunTitle"] = "x" * 100
    assert river["RunTitle"] == "x" * 80  # cut to its 80 characters, as the program keeps it
    with pytest.raises(quelma3.InputError):
        river["RunTitle"] = "two\nlines"


def test_a_file_that_ends_early_is_read_with_the_programs_warning(tmp_path):
    lines = (SOURCE_DIR / "examples" / "cedar_river.qm3").read_bytes().split(b"\r\n")
    path = tmp_path / "short.qm3"
    path.write_bytes(b"\r\n".join(lines[:2000]) + b"\r\n")
    status, _, err = cli("--run", path, check=False)
    assert status == 1
    with pytest.warns(quelma3.InputWarning) as caught:
        short = quelma3.read(path)
    notice = str(caught[0].message)
    assert "File ends at line 2000" in notice
    assert notice.split(": ", 1)[1] in err
    with pytest.raises(quelma3.CheckError) as e:
        quelma3.run(short)
    assert e.value.messages and all(m in err for m in e.value.messages)
    # A whole file reads without a warning.
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quelma3.read(SOURCE_DIR / "examples" / "cedar_river.qm3")
