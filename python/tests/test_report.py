"""quelma3.report() against the program's --report: the same report for the
same inputs and mode options, but for the run's date and the seconds a
Monte Carlo analysis or a calibration took."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import SOURCE_DIR, cli, require

quelma3 = require("quelma3")

ALDER = SOURCE_DIR / "examples" / "alder_creek.qm3"


def steady(text):
    text = re.sub(r"Run \d{4}-\d{2}-\d{2} \d{2}:\d{2}", "Run DATE", text)
    text = re.sub(r", [0-9.e+-]+ s on ", ", SECONDS s on ", text)
    return re.sub(r"(threads?), [0-9.e+-]+ s\n", r"\1, SECONDS s\n", text)


def first_difference(a, b):
    x, y = a.splitlines(), b.splitlines()
    for i in range(max(len(x), len(y))):
        left = x[i] if i < len(x) else "(none)"
        right = y[i] if i < len(y) else "(none)"
        if left != right:
            return f"line {i + 1}:\n  {left[:300]}\n  {right[:300]}"
    return ""


@pytest.fixture
def river_here(tmp_path, monkeypatch):
    """alder_creek.qm3 in a folder of its own, which is the current one, so
    that the program and the package name it alike."""
    shutil.copy(ALDER, tmp_path / "alder_creek.qm3")
    monkeypatch.chdir(tmp_path)
    return tmp_path


CASES = [
    ("run", [], {}),
    ("sensitivity", ["--sensitivity", "1=20,4=30"], dict(sensitivity={1: 20, 4: 30})),
    ("exceedances", ["--standard", "1.2,30,10", "--discharge", "1=30"],
     dict(standards=[(1.2, 30, 10)], discharges={1: 30})),
    ("allowable", ["--standard", "2", "--allocate", "--margin", "10"],
     dict(standards=[2], allocate=True, margin=10)),
    ("uncertainty", ["--standard", "1.2", "--uncertainty", "200", "--vary", "4=0.3", "--seed", "5"],
     dict(standards=[1.2], uncertainty=200, vary={4: 0.3}, seed=5)),
    ("calibration", ["--calibrate", "1,4"], dict(calibrate=[1, 4])),
    ("look of the graphs", ["--title", "Figure 1", "--axis", "mile", "--grid", "--mono"],
     dict(title="Figure 1", axis="mile", grid=True, mono=True)),
]


@pytest.mark.parametrize("args,options", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_the_report_is_the_programs(river_here, args, options):
    cli("--run", "alder_creek.qm3", "--report", "cli.html", *args)
    river = quelma3.read("alder_creek.qm3")
    before = river.to_bytes()
    assert quelma3.report(river, "py.html", **options) == "py.html"
    program = (river_here / "cli.html").read_text()
    assert "alder_creek.qm3" in program
    assert first_difference(steady((river_here / "py.html").read_text()), steady(program)) == ""
    assert river.to_bytes() == before  # the inputs given are not changed


def test_a_multiple_simulation_is_the_programs(river_here):
    upgrade = quelma3.read("alder_creek.qm3")
    upgrade["EffluentConcentration"][1][upgrade["DischargeReach"][1]] = 5.0
    upgrade.write("upgrade.qm3")
    cli("--run", "alder_creek.qm3", "upgrade.qm3", "--report", "cli.html")
    rivers = [quelma3.read("alder_creek.qm3"), quelma3.read("upgrade.qm3")]
    quelma3.report(rivers, "py.html")
    program = (river_here / "cli.html").read_text()
    assert "MULTIPLE SIMULATION:" in program
    assert first_difference(steady((river_here / "py.html").read_text()), steady(program)) == ""
    # Names of one's own, and sets that are not of one river.
    quelma3.report(rivers, "named.html", name=["before", "after"])
    assert "after" in (river_here / "named.html").read_text()
    with pytest.raises(quelma3.InputError, match="one for each"):
        quelma3.report(rivers, "r.html", name=["one"])
    rivers[1]["ReachLength"][2] = 9.5
    with pytest.raises(quelma3.Error, match="Not Comparable"):
        quelma3.report(rivers, "r.html")
    assert not (river_here / "r.html").exists()


def have(tool):
    if shutil.which(tool):
        return True
    if os.environ.get("CI"):
        pytest.fail(f"{tool} is missing; in CI every tool must be there", pytrace=False)
    pytest.skip(f"{tool} is not installed")


def test_a_pdf_on_letter_from_a_file_name(river_here):
    have("pdftotext")
    cli("--run", "alder_creek.qm3", "--standard", "2", "--allocate", "--report", "cli.pdf",
        "--paper", "Letter")
    # The file's name as given is the report's name of it.
    quelma3.report("alder_creek.qm3", river_here / "py.pdf", standards=[2], allocate=True,
                   paper="Letter")

    def text(name):
        return subprocess.run(["pdftotext", "-layout", name, "-"], capture_output=True,
                              check=True).stdout.decode()

    program = text("cli.pdf")
    assert "Allowable loads" in program
    assert first_difference(steady(text("py.pdf")), steady(program)) == ""
    info = subprocess.run(["pdfinfo", "py.pdf"], capture_output=True, check=True).stdout
    assert b"612 x 792" in info


def test_refusals_say_why_and_write_nothing(river_here):
    river = quelma3.read("alder_creek.qm3")
    refused = [
        (dict(calibrate=[1], sensitivity={1: 10}), "separate runs"),
        (dict(allocate=True), "needs standards"),
        (dict(margin=5, standards=[2]), "allocate=True"),
        (dict(uncertainty=10), "vary"),
        (dict(paper="A5"), "paper"),
        (dict(axis="km"), "axis"),
        (dict(sensitivity={15: 10}), "groups are 1 to 14"),
    ]
    for options, words in refused:
        with pytest.raises(quelma3.InputError, match=words):
            quelma3.report(river, "r.pdf", **options)
        assert not (river_here / "r.pdf").exists(), options
    # A folder that is not there: the program's file error.
    with pytest.raises(quelma3.FileError):
        quelma3.report(river, river_here / "no" / "r.pdf")
    # A mode that cannot go ahead: the program's message.
    with pytest.raises(quelma3.Error, match="0 < LOW < HIGH"):
        quelma3.report(river, "r.pdf", calibrate=[1], bounds=(5, 0.2))
    assert not (river_here / "r.pdf").exists()
