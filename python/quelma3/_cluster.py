"""Runs spread over the workers of a dask.distributed cluster. Inputs travel
as their file text; each task is a chunk of work, and the answer is put
together in order, so that it is the local answer."""

import math


def _worker_count(client):
    try:
        return max(1, len(client.scheduler_info()["workers"]))
    except Exception:  # a client that cannot say: one chunk per river is still right
        return 1


def _chunks(items, pieces):
    size = max(1, math.ceil(len(items) / pieces))
    return [items[i:i + size] for i in range(0, len(items), size)]


def _run_texts(texts):
    """On a worker: the profiles of each input file text."""
    from . import _quelma3
    return [_quelma3.Handle.parse(text).run() for text in texts]


def run_many(client, rivers):
    from . import Results
    texts = [r.to_bytes() for r in rivers]
    if not texts:
        return []
    # A few chunks a worker, so that a slow worker does not hold up the rest.
    chunks = _chunks(texts, 4 * _worker_count(client))
    futures = client.map(_run_texts, chunks, pure=False)
    arrays = [a for part in client.gather(futures) for a in part]
    return [Results(a, source=t) for a, t in zip(arrays, texts)]
