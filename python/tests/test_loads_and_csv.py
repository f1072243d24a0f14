"""The loads of an allocation (with a margin of safety) and the survey and
reach data taken from CSV or a DataFrame, each against the command line's
--allocate --margin --json, --observed and --reaches on the same river."""

import json
import math

import pytest

from conftest import EXAMPLES, SOURCE_DIR, cli, require

quelma3 = require("quelma3")
pd = require("pandas")

CEDAR = SOURCE_DIR / "examples" / "cedar_river.qm3"


def cli_allocation(tmp_path, river, standards, margin):
    args = ["--run", river]
    for value, frm, to in standards:
        args += ["--standard", f"{value!r},{frm!r},{to!r}"]
    args += ["--allocate", "--json", tmp_path / "a.json"]
    if margin is not None:
        args += ["--margin", repr(margin)]
    _, out, err = cli(*args, check=False)
    return json.loads((tmp_path / "a.json").read_text()), out, err


@pytest.mark.parametrize("river,standards,margin", [
    (CEDAR, [(0.5, 0, 0)], None),
    (CEDAR, [(0.5, 0, 0)], 10),
    (CEDAR, [(0.6, 48, 20), (0.55, 20, 0)], 12.5),
    (CEDAR, [(0.9, 0, 0)], 0),
    (SOURCE_DIR / "examples" / "cedar_river_upgrade.qm3", [(0.45, 0, 0)], 25),
])
def test_loads_are_the_command_lines(tmp_path, river, standards, margin):
    answer = quelma3.allocate(quelma3.read(river), standards, margin=margin)
    twin, out, err = cli_allocation(tmp_path, river, standards, margin)
    # Every figure as --json writes it (doubles with all their digits).
    assert answer.summary == twin["allowable"]
    # The table as --allocate prints it.
    assert answer.load_table and answer.load_table in out
    t, j = answer.loads, twin["allowable"]["loads"]
    assert len(t["rows"]) == len(j["discharges"])
    for row, d in zip(t["rows"], j["discharges"]):
        assert (row["name"], row["flow_mgd"], row["reach"]) == (d["name"], d["flowMgd"], d["reach"])
        assert row["kind"] == d["load"]["kind"]
        if row["kind"] == "limited":
            assert (row["kg_per_day"], row["lb_per_day"]) == (d["load"]["kgPerDay"],
                                                               d["load"]["lbPerDay"])
            assert row["allowance"]["value"] == d["allowable"]["value"]
    for mine, theirs in ((t["upstream"], j["upstream"]["load"]), (t["total"], j["total"]),
                         (t["deposition"], j["deposition"]), (t["common_total"], j["commonTotal"])):
        assert mine["kind"] == theirs["kind"]
        assert mine["kg_per_day"] == theirs.get("kgPerDay")
    if margin is None:
        assert t["margin"] is None and "margin" not in twin["allowable"]
    else:
        full, m = twin["allowable"]["fullStandards"]["total"], twin["allowable"]["margin"]["total"]
        assert t["margin_percent"] == margin
        assert t["full_total"]["kg_per_day"] == full.get("kgPerDay")
        assert t["margin"]["kind"] == m["kind"] and t["margin"]["kg_per_day"] == m.get("kgPerDay")
    frame = answer.loads_frame()
    assert list(frame["Name"][:len(t["rows"])]) == [r["name"] for r in t["rows"]]
    assert frame["KgPerDay"].iloc[len(t["rows"])] == t["upstream"]["kg_per_day"]


def test_a_margin_lowers_the_allowable_values():
    river = quelma3.read(CEDAR)
    full = quelma3.allocate(river, [(0.5, 0, 0)])
    lowered = quelma3.allocate(river, [(0.5, 0, 0)], margin=5)
    assert lowered.allowable[1] < full.allowable[1]
    assert lowered.loads["full_total"] is not None
    assert lowered.loads["common_total"]["kg_per_day"] < full.loads["common_total"]["kg_per_day"]


@pytest.mark.parametrize("margin", [100, -1, math.nan, "10"])
def test_a_margin_outside_0_to_100_is_refused(margin):
    with pytest.raises(quelma3.InputError):
        quelma3.allocate(quelma3.read(CEDAR), [(0.5, 0, 0)], margin=margin)


def test_units_without_a_mass_per_litre_give_no_loads_and_say_why(tmp_path):
    river = quelma3.read(CEDAR)
    river["ConcentrationUnits"] = "mg/kg"
    path = tmp_path / "kg.qm3"
    river.write(path)
    answer = quelma3.allocate(river, [(0.5, 0, 0)])
    twin, out, err = cli_allocation(tmp_path, path, [(0.5, 0, 0)], None)
    assert answer.loads is None and answer.loads_problem
    assert twin["allowable"]["loads"] is None
    assert "no loads: " + answer.loads_problem.removeprefix("No loads: ") in err
    assert answer.summary == twin["allowable"]
    with pytest.raises(quelma3.Error):
        answer.loads_frame()


SURVEY = pd.DataFrame({
    "RiverMile": [47.5, 40.25, 1 / 3 + 30, 22.0, 9.75],
    "TotalWater": [0.21, 0.63, 0.58, float("nan"), 0.31],
    "DissolvedWater": [0.15, 0.41, 0.39, 0.3, 0.2],
    "SuspendedSolids": [12.0, 18.5, 2 / 3, 14.0, 10.0],
})
REACHES = pd.DataFrame({"Reach": [2, 4], "Velocity": [0.85, 1 / 7], "Depth[2]": [0.05, 0.1]})


def merged(tmp_path, option, text):
    csv_path = tmp_path / "data.csv"
    csv_path.write_text(text)
    out = tmp_path / "merged.qm3"
    cli("--run", CEDAR, option, csv_path, "--out", out)
    return out


@pytest.mark.parametrize("as_text", [False, True])
def test_a_survey_is_taken_as_observed_takes_it(tmp_path, as_text):
    text = SURVEY.to_csv(index=False, float_format="%.17g")
    river = quelma3.read(CEDAR)
    river.set_observed(text if as_text else SURVEY)
    twin = quelma3.read(merged(tmp_path, "--observed", text))
    assert river.to_bytes() == twin.to_bytes()
    assert river["ObservedData"][0][3] == 1 / 3 + 30
    # The run's fit against it, as --observed --fit gives it.
    _, out, _ = cli("--run", CEDAR, "--observed", tmp_path / "data.csv", "--fit", "--json",
                    tmp_path / "fit.json")
    fit = quelma3.run(river).fit()
    twin_fit = json.loads((tmp_path / "fit.json").read_text())["fit"]
    assert {f["profile"] for f in twin_fit} == set(fit)
    for f in twin_fit:
        mine = fit[f["profile"]]
        assert mine["n"] == f["n"]
        for key, theirs in (("bias", "bias"), ("rmse", "rmse"), ("nse", "nse"),
                            ("mean_observed", "meanObserved")):
            assert (mine[key] if math.isfinite(mine[key]) else None) == f[theirs]


def test_reaches_are_taken_as_reaches_takes_them(tmp_path):
    text = REACHES.to_csv(index=False, float_format="%.17g")
    river = quelma3.read(CEDAR)
    before = river["Velocity"][3]
    river.set_reaches(REACHES)
    twin = quelma3.read(merged(tmp_path, "--reaches", text))
    assert river.to_bytes() == twin.to_bytes()
    assert river["Velocity"][4] == 1 / 7 and river["Velocity"][3] == before
    assert river["Depth"][2][2] == 0.05


BAD_SURVEYS = [
    "TotalWater\n0.2\n",                                 # no RiverMile column
    "RiverMile,TotalWater\n40,0.2\n30,abc\n",            # text where a number belongs
    "RiverMile,TotalWater\n" + "".join(f"{50 - i * 0.5},0.1\n" for i in range(51)),  # 51 rows
    "RiverMile,TotalWater,Colour\n40,0.2,red\n",         # a column it does not know
    "RiverMile,TotalWater\n40,0.2,7\n",                  # a field too many
]
BAD_REACHES = [
    "Velocity\n1\n",
    "Reach,Velocity\n2,1\n2,1.5\n",
    "Reach,Velocity\n41,1\n",
    "Reach,Velocity\n3,fast\n",
    "Reach,Speed\n3,1\n",
]


@pytest.mark.parametrize("option,text", [("--observed", t) for t in BAD_SURVEYS] +
                         [("--reaches", t) for t in BAD_REACHES])
def test_a_bad_csv_is_refused_with_the_command_lines_message(tmp_path, option, text):
    csv_path = tmp_path / "bad.csv"
    csv_path.write_text(text)
    status, _, err = cli("--run", CEDAR, option, csv_path, "--fit", check=False)
    assert status != 0
    river = quelma3.read(CEDAR)
    before = river.to_bytes()
    setter = river.set_observed if option == "--observed" else river.set_reaches
    with pytest.raises(quelma3.InputError) as refused:
        setter(text)
    message = str(refused.value)
    assert message.startswith("line ") and f"quelma3: {csv_path}: {message}\n" in err
    assert river.to_bytes() == before


def test_a_frames_rows_are_named_by_their_csv_lines():
    frame = SURVEY.astype(object)
    frame.loc[2, "TotalWater"] = "n/a"
    with pytest.raises(quelma3.InputError, match=r"^line 4, column 2 \(TotalWater\)"):
        quelma3.read(CEDAR).set_observed(frame)


def test_an_import_leaves_results_of_the_old_inputs_alone():
    river = quelma3.read(CEDAR)
    results = quelma3.run(river)
    old = river.to_bytes()
    river.set_reaches(REACHES)
    assert results.fit() == quelma3.run(quelma3.Inputs.from_bytes(old)).fit()
    assert quelma3.run(river) != results
