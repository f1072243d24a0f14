"""What the tests of the Python package share: the package itself, the
program whose command line is each call's twin, and the river files."""

import csv
import io
import os
import subprocess
from pathlib import Path

import pytest

# Made absolute at once: a test that changes the current directory must still
# find the program given as a relative path (QUELMA3_BINARY=build/quelma3).
SOURCE_DIR = Path(os.environ.get("QUELMA3_SOURCE_DIR", Path(__file__).resolve().parents[2])).absolute()
BINARY = Path(os.environ.get("QUELMA3_BINARY", SOURCE_DIR / "build" / "quelma3")).absolute()
EXAMPLES = sorted((SOURCE_DIR / "examples").glob("*.qm3"))
TEST_RIVERS = sorted((SOURCE_DIR / "tests" / "data").glob("*.qm3"))
# Every river the program runs (refused.qm3 fails the input checks on purpose).
RUNNABLE = EXAMPLES + [p for p in TEST_RIVERS if p.name != "refused.qm3"]


def require(module):
    """Imports a module the tests need: without it the tests are skipped,
    except in CI, where a missing module is a failure."""
    try:
        return __import__(module, fromlist=["_"])
    except ImportError as e:
        if os.environ.get("CI"):
            pytest.fail(f"{module} is missing ({e}); in CI every tool must be there",
                        pytrace=False)
        pytest.skip(f"{module} is not installed", allow_module_level=True)


def pytest_collection_modifyitems(session, config, items):
    if os.environ.get("CI") and not BINARY.exists():
        raise pytest.UsageError(f"the program {BINARY} is missing; build it first")


def cli(*args, check=True):
    """Runs the program: (exit status, standard output, standard error)."""
    if not BINARY.exists():
        if os.environ.get("CI"):
            pytest.fail(f"the program {BINARY} is missing", pytrace=False)
        pytest.skip(f"the program {BINARY} is not built")
    done = subprocess.run([str(BINARY), *map(str, args)], capture_output=True, timeout=300)
    out, err = done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    if check and done.returncode != 0:
        raise AssertionError(f"quelma3 {' '.join(map(str, args))} ended with "
                             f"{done.returncode}:\n{err}")
    return done.returncode, out, err


def read_csv(text):
    """A CSV as (header, columns): numbers as floats (17 significant digits
    read back to the very doubles), other cells as text."""
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    columns = {}
    for j, name in enumerate(header):
        cells = [row[j] for row in body]
        try:
            columns[name] = [float(c) for c in cells]
        except ValueError:
            columns[name] = cells
    return header, columns


def same_bits(a, b):
    """True when two sequences of doubles are equal bit for bit (so also in
    the sign of a zero)."""
    import numpy as np
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and bool((a.view(np.uint64) == b.view(np.uint64)).all())
