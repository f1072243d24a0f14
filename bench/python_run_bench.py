"""quelma3.run from Python against the engine's own benchmark of the same
40-reach complexity-3 river (bench/profile_bench, and the C interface's
bench/api_bench where it is built), measured side by side in rounds so that
a busy machine slows both alike.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_run_bench.py [--build build] [--rounds 9]

Prints the median and the range over the rounds of each time per call and of
the Python call's overhead over the engine (target: at most 10 us) and over
the C interface.
"""

import argparse
import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import quelma3  # noqa: E402
from python_rivers import forty_reach_river  # noqa: E402


def google_benchmark(binary, name, seconds):
    out = subprocess.run([str(binary), f"--benchmark_filter=^{name}$",
                          f"--benchmark_min_time={seconds}", "--benchmark_format=json"],
                         capture_output=True, check=True, text=True).stdout
    (row,) = [b for b in json.loads(out)["benchmarks"] if b["name"] == name]
    factor = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[row["time_unit"]]
    return row["real_time"] * factor


def per_call(call, seconds):
    # As many calls as fill the time, best of three batches.
    n = 1
    while True:
        start = time.perf_counter()
        for _ in range(n):
            call()
        elapsed = time.perf_counter() - start
        if elapsed > seconds / 10:
            break
        n *= 2
    n = max(1, int(n * seconds / 3 / elapsed))
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(n):
            call()
        best = min(best, (time.perf_counter() - start) / n)
    return best * 1e6


def summary(values):
    return f"median {statistics.median(values):8.2f} us  range {min(values):.2f} .. {max(values):.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", type=Path)
    parser.add_argument("--rounds", default=9, type=int)
    parser.add_argument("--seconds", default=0.5, type=float)
    args = parser.parse_args()

    river = forty_reach_river()
    points = quelma3.run(river).points
    engine = args.build / "profile_bench"
    api = args.build / "api_bench"
    rows = {"engine (RunProfile)": [], "C interface (q3_run)": [], "quelma3.run": [],
            "compiled layer alone": []}
    for _ in range(args.rounds):
        rows["engine (RunProfile)"].append(
            google_benchmark(engine, "BM_RunProfileFortyReaches", args.seconds))
        if api.exists():
            rows["C interface (q3_run)"].append(google_benchmark(api, "BM_ApiRun", args.seconds))
        rows["quelma3.run"].append(per_call(lambda: quelma3.run(river), args.seconds))
        rows["compiled layer alone"].append(per_call(river._h.run, args.seconds))

    print(f"quelma3.run of a 40-reach complexity-3 river ({points} points), "
          f"{args.rounds} rounds")
    for name, values in rows.items():
        if values:
            print(f"  {name:24s} {summary(values)}")
    over_engine = [p - e for p, e in zip(rows["quelma3.run"], rows["engine (RunProfile)"])]
    print(f"  {'overhead over engine':24s} {summary(over_engine)}  (target at most 10 us)")
    if rows["C interface (q3_run)"]:
        over_api = [p - a for p, a in zip(rows["quelma3.run"], rows["C interface (q3_run)"])]
        print(f"  {'overhead over q3_run':24s} {summary(over_api)}")


if __name__ == "__main__":
    main()
