"""Runs spread over the workers of a dask.distributed cluster. Inputs travel
as their file text; each task is a chunk of work, and the answer is put
together in order, so that it is the local answer."""

import hashlib
import math
import threading


def _worker_count(client):
    try:
        return max(1, len(client.scheduler_info()["workers"]))
    except Exception:  # a client that cannot say: one chunk per river is still right
        return 1


def _chunks(items, pieces):
    size = max(1, math.ceil(len(items) / pieces))
    return [items[i:i + size] for i in range(0, len(items), size)]


def _run_rivers(rivers):
    """On a worker: the profiles of each river, given as it travels (the
    file text and the exact reals)."""
    from . import Inputs
    return [Inputs._arrive(*river)._h.run() for river in rivers]


def run_many(client, rivers):
    from . import Results
    travel = [r._travel() for r in rivers]
    if not travel:
        return []
    # A few chunks a worker, so that a slow worker does not hold up the rest.
    chunks = _chunks(travel, 4 * _worker_count(client))
    futures = client.map(_run_rivers, chunks, pure=False)
    arrays = [a for part in client.gather(futures) for a in part]
    return [Results(a, source=t) for a, t in zip(arrays, travel)]


# The plans a worker process has made, by analysis: the chunks of one
# analysis that reach the same worker plan it once.
_plans = {}
_plans_lock = threading.Lock()


def _handle(river, standards):
    from . import Inputs
    handle = Inputs._arrive(*river)._h
    for k, (value, frm, to) in enumerate(standards, start=1):
        handle.set_standard(k, value, frm, to)
    return handle


def _plan(analysis):
    river, standards, runs, groups, cvs, seed = analysis
    key = (hashlib.sha256(river[0]).digest(), river[1], tuple(standards), runs, tuple(groups),
           tuple(cvs), seed)
    with _plans_lock:
        found = _plans.get(key)
        if found is None:
            handle = _handle(river, standards)
            found = (handle, handle.plan_uncertainty(runs, groups, cvs, seed))
            if len(_plans) >= 2:
                _plans.clear()
            _plans[key] = found
    return found


def _uncertainty_runs(analysis, first, count):
    """On a worker: runs first .. first + count - 1 of the analysis, as the
    bytes of their part."""
    handle, plan = _plan(analysis)
    part = handle.copy().uncertainty_runs(plan, first, count, 1)
    return handle.part_bytes(part)


def _merge(a, b):
    """On a worker: two parts of one analysis as one."""
    from . import _quelma3
    handle = _quelma3.Handle()
    into = handle.load_part(a)
    handle.merge_parts(into, handle.load_part(b))
    return handle.part_bytes(into)


def _finish(analysis, all_bytes):
    """On a worker: the answer from the part of every run."""
    handle, plan = _plan(analysis)
    mine = handle.copy()
    return mine.finish_uncertainty(plan, mine.load_part(all_bytes), 1)


def uncertainty(client, inputs, runs, groups, cvs, seed, standards, chunks=None):
    analysis = (inputs._travel(), tuple(standards), runs, tuple(groups), tuple(cvs), seed)
    threads = _thread_count(client)
    pieces = max(1, min(runs, chunks or 2 * threads))
    cuts = [runs * i // pieces for i in range(pieces + 1)]
    analysis_future = client.scatter(analysis, broadcast=True)
    # The chunks go round the workers' threads: the scheduler does not move
    # short tasks from a busy worker to an idle one, so left to itself it may
    # give every chunk of a small analysis to one worker. Any worker may still
    # take a chunk whose worker is gone.
    slots = _thread_slots(client)
    parts = [client.submit(_uncertainty_runs, analysis_future, a, b - a, pure=False,
                           workers=[slots[i % len(slots)]] if slots else None,
                           allow_other_workers=bool(slots))
             for i, (a, b) in enumerate(zip(cuts, cuts[1:])) if b > a]
    # The parts merge pairwise on the workers, so that only the answer comes
    # back.
    while len(parts) > 1:
        merged = [client.submit(_merge, a, b, pure=False) for a, b in zip(parts[::2], parts[1::2])]
        if len(parts) % 2:
            merged.append(parts[-1])
        parts = merged
    names, values, exceedance, bounds = client.submit(_finish, analysis_future, parts[0],
                                                      pure=False).result()
    return list(names), values, dict(exceedance), dict(bounds)


def _thread_slots(client):
    """Each worker's address once for each of its threads, the workers in
    turn; [] when the client cannot say."""
    try:
        workers = client.scheduler_info()["workers"]
        counts = {address: max(1, w.get("nthreads", 1)) for address, w in workers.items()}
    except Exception:  # a client that cannot say: the scheduler places the chunks
        return []
    slots = []
    for round_ in range(max(counts.values(), default=0)):
        slots += [address for address, n in counts.items() if n > round_]
    return slots


def _thread_count(client):
    try:
        return max(1, sum(w.get("nthreads", 1) for w in client.scheduler_info()["workers"].values()))
    except Exception:  # a client that cannot say: one chunk a worker is still right
        return 1
