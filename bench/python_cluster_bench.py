"""One million Monte Carlo runs of the 40-reach complexity-3 river of the
engine's benchmarks on a Dask LocalCluster of 4 single-thread worker
processes, against the local call on 4 threads (target: the cluster at least
80 % of the local throughput). Each round uses its own seed for both, and
checks that both give the same answer bit for bit.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_cluster_bench.py [--runs 1000000] [--rounds 3]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import numpy as np  # noqa: E402
import quelma3  # noqa: E402
from python_rivers import forty_reach_river  # noqa: E402

VARY = {4: 0.3, 7: 0.5, 9: 0.4}
STANDARDS = [(1.2, 0, 0), (0.9, 150, 100)]


def timed(call):
    start = time.perf_counter()
    answer = call()
    return time.perf_counter() - start, answer


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", default=1_000_000, type=int)
    parser.add_argument("--rounds", default=3, type=int)
    parser.add_argument("--workers", default=4, type=int)
    args = parser.parse_args()

    from dask.distributed import Client, LocalCluster
    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None)
    client = Client(cluster)
    client.wait_for_workers(args.workers)
    river = forty_reach_river()
    # Every worker imports the package before the clock starts.
    quelma3.uncertainty(river, 64, vary=VARY, seed=0, client=client)

    local_rate, cluster_rate, ratio = [], [], []
    for round_ in range(args.rounds):
        seed = 1000 + round_
        t_local, local = timed(lambda: quelma3.uncertainty(
            river, args.runs, vary=VARY, seed=seed, standards=STANDARDS, threads=args.workers))
        t_cluster, remote = timed(lambda: quelma3.uncertainty(
            river, args.runs, vary=VARY, seed=seed, standards=STANDARDS, client=client))
        a, b = local.to_numpy(), remote.to_numpy()
        same = a.shape == b.shape and bool((a.view(np.uint64) == b.view(np.uint64)).all()) \
            and local.exceedance == remote.exceedance
        if not same:
            raise SystemExit("the cluster's answer differs from the local one")
        local_rate.append(args.runs / t_local)
        cluster_rate.append(args.runs / t_cluster)
        ratio.append(t_local / t_cluster)
        print(f"round {round_ + 1}: local {t_local:.2f} s, cluster {t_cluster:.2f} s, "
              f"same answer", flush=True)
    client.close()
    cluster.close()

    def line(name, values, unit):
        return (f"  {name:34s} median {statistics.median(values):10.4g}{unit}  "
                f"range {min(values):.4g} .. {max(values):.4g}")

    print(f"{args.runs} Monte Carlo runs of a 40-reach complexity-3 river, {args.rounds} rounds")
    print(line(f"local, {args.workers} threads (runs/s)", local_rate, ""))
    print(line(f"LocalCluster, {args.workers} x 1 thread (runs/s)", cluster_rate, ""))
    print(line("cluster / local throughput", [100 * r for r in ratio], " %") +
          "  (target at least 80 %)")


if __name__ == "__main__":
    main()
