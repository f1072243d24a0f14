"""Runs on a Dask cluster of two worker processes, started here: the answer
is the local answer, and the work reaches both workers."""

import contextlib
import uuid

import pytest

from conftest import EXAMPLES, SOURCE_DIR, require, same_bits

quelma3 = require("quelma3")
distributed = require("dask.distributed")

CEDAR = SOURCE_DIR / "examples" / "cedar_river.qm3"


# On a loaded machine worker processes start slowly: give them time rather
# than fail a run of the tests.
START_TIMEOUT = 120


@pytest.fixture(scope="module")
def client():
    # The dashboard on a free port of its own: two test runs at once must not
    # contend for the default one.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=":0", timeout=START_TIMEOUT)
    client = distributed.Client(cluster, timeout=START_TIMEOUT)
    client.wait_for_workers(2, timeout=START_TIMEOUT)
    # Each worker imports the package before the first test, so that neither
    # is still importing it while the other takes the work.
    client.run(lambda: __import__("quelma3._cluster").__name__)
    yield client
    client.close()
    cluster.close()


def _gate(name, tag, peers, dask_worker=None):
    """On a worker: the task function `name` of the package's cluster code
    waits, at its first call on this worker, until a task of it has started
    on every other worker too (or a minute has passed)."""
    from distributed import Event
    from quelma3 import _cluster
    original = getattr(_cluster, name)
    me = dask_worker.address

    def gated(*args, **kwargs):
        gated.calls += 1
        Event(f"{tag} {me}").set()
        for other in peers:
            if other != me:
                Event(f"{tag} {other}").wait(timeout=60)
        return original(*args, **kwargs)

    gated.original = original
    gated.calls = 0
    setattr(_cluster, name, gated)


def _calls(name):
    from quelma3 import _cluster
    return getattr(_cluster, name).calls


def _ungate(name):
    from quelma3 import _cluster
    setattr(_cluster, name, getattr(_cluster, name).original)


@contextlib.contextmanager
def spread(client, name):
    """Makes sure that a call whose work comes in several tasks of `name`
    puts them on both workers, however the scheduler would have balanced
    them. On a loaded machine one worker may otherwise run every task before
    the other has taken one; with a single task (work that was not split) the
    gate gives up after a minute and only one worker is seen."""
    peers = list(client.scheduler_info()["workers"])
    client.run(_gate, name, uuid.uuid4().hex, peers)
    used = set()
    try:
        yield used
        # Where the tasks ran, as each worker counted them.
        used.update(w for w, calls in client.run(_calls, name).items() if calls > 0)
    finally:
        client.run(_ungate, name)


def workers_used(client, call, task=None):
    """The answer of `call` and the workers its tasks ran on: with `task`,
    those that ran the package's function of that name, spread as above."""
    if task:
        with spread(client, task) as used:
            answer = call()
        return answer, used
    with distributed.get_task_stream(client) as stream:
        answer = call()
    return answer, {t["worker"] for t in stream.data}


def test_run_many_on_the_cluster_is_the_local_answer(client):
    rivers = []
    for k in range(12):
        river = quelma3.read(EXAMPLES[k % len(EXAMPLES)])
        river["Velocity"][1] = river["Velocity"][1] * (1 + k / 20)
        rivers.append(river)
    remote, workers = workers_used(client, lambda: quelma3.run_many(rivers, client=client),
                                   "_run_rivers")
    local = quelma3.run_many(rivers)
    assert len(remote) == len(local) == 12
    for r, l in zip(remote, local):
        for column in quelma3.COLUMNS:
            assert same_bits(r[column], l[column])
    assert len(workers) == 2
    # Results that came back from a worker still know their inputs.
    assert remote[0].fit() == local[0].fit()


def test_a_river_that_fails_on_a_worker_raises_the_programs_message(client):
    refused = quelma3.read(SOURCE_DIR / "tests" / "data" / "refused.qm3")
    with pytest.raises(quelma3.CheckError) as remote:
        quelma3.run_many([quelma3.read(CEDAR), refused], client=client)
    with pytest.raises(quelma3.CheckError) as local:
        quelma3.run(refused)
    assert str(remote.value) == str(local.value)


@pytest.mark.parametrize("runs,vary,standards", [
    (1, {4: 0.3}, []),
    (7, {1: 0.2, 13: 0.5}, [(0.4, 0, 0)]),
    (3001, {4: 0.3, 7: 0.5, 9: 0.4}, [(0.45, 48, 2.5), (0.3, 0, 0)]),
])
def test_uncertainty_on_the_cluster_is_the_local_answer(client, runs, vary, standards):
    river = quelma3.read(CEDAR)
    # A value that the file's 15 digits do not hold: the inputs must still
    # arrive whole.
    river["Velocity"][2] = 1 / 3
    local = quelma3.uncertainty(river, runs, vary=vary, seed=31, standards=standards)
    # The chunks are placed on both workers, but a worker may still take the
    # other's chunk when that one is slow to start it (a loaded machine), so
    # the spread is asked of one of a few tries; every try's answer must be
    # the local one.
    seen = set()
    for _ in range(3):
        remote, workers = workers_used(
            client, lambda: quelma3.uncertainty(river, runs, vary=vary, seed=31,
                                                standards=standards, client=client))
        assert remote.columns == local.columns
        assert same_bits(remote.to_numpy(), local.to_numpy())
        assert remote.exceedance == local.exceedance
        seen = workers
        if runs == 1 or len(workers) == 2:
            break
    if runs > 1:
        assert len(seen) == 2


def test_uncertainty_on_the_cluster_refuses_what_the_local_call_refuses(client):
    river = quelma3.read(CEDAR)
    for kwargs in (dict(n=10, vary={15: 0.3}), dict(n=10, vary={4: -1}), dict(n=0, vary={4: 1})):
        with pytest.raises(quelma3.InputError) as remote:
            quelma3.uncertainty(river, seed=1, client=client, **kwargs)
        with pytest.raises(quelma3.InputError) as local:
            quelma3.uncertainty(river, seed=1, **kwargs)
        assert str(remote.value) == str(local.value)


def test_inputs_travel_whole():
    import pickle
    river = quelma3.read(CEDAR)
    river["Depth"][1][2] = 2 / 3
    river["ReachLength"][1] = 0.1 + 0.2
    back = pickle.loads(pickle.dumps(river))
    assert back["Depth"][1][2] == 2 / 3 and back["ReachLength"][1] == 0.1 + 0.2
    assert back == river
    assert quelma3.run(back) == quelma3.run(river)
