"""The engine runs without the interpreter lock, so Python threads run rivers
side by side, and threads that share one Inputs still get the right answer."""

import sys
import threading

import pytest

from conftest import SOURCE_DIR, require

quelma3 = require("quelma3")

CEDAR = SOURCE_DIR / "examples" / "cedar_river.qm3"
ALDER = SOURCE_DIR / "examples" / "alder_creek.qm3"


@pytest.fixture
def no_forced_switches():
    # Threads then change only where one lets the interpreter lock go, so the
    # test below does not depend on timing.
    old = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    yield
    sys.setswitchinterval(old)


# Calls straight into the compiled layer, so that nothing but the engine runs
# between the two events.
@pytest.mark.parametrize("long_call", [
    lambda h: h.uncertainty(20000, [4, 7], [0.3, 0.5], 3, 1),
    lambda h: h.calibrate([4, 7], 0.1, 10.0, None, 1),
], ids=["uncertainty", "calibrate"])
def test_other_threads_run_while_the_engine_works(long_call, no_forced_switches):
    a, b = quelma3.read(ALDER), quelma3.read(CEDAR)
    inside, done = threading.Event(), threading.Event()
    runs_meanwhile = []

    def engine():
        handle = a._h.copy()
        inside.set()
        long_call(handle)
        done.set()

    def other():
        inside.wait()
        n = 0
        while not done.is_set():
            quelma3.run(b)
            n += 1
        runs_meanwhile.append(n)

    threads = [threading.Thread(target=other), threading.Thread(target=engine)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # Had the engine held the lock, the other thread would have found the
    # call done before it ran once.
    assert runs_meanwhile[0] >= 1


def test_threads_sharing_inputs_get_the_answer_of_one_thread():
    river = quelma3.read(CEDAR)
    expected = quelma3.run(river.copy())
    answers, errors = [], []

    def work():
        try:
            for _ in range(50):
                answers.append(quelma3.run(river))
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert len(answers) == 400 and all(a == expected for a in answers)


def test_a_change_while_others_run_is_seen_whole():
    river = quelma3.read(CEDAR)
    fast = river["Velocity"][1]
    slow = fast / 2
    expected = {fast: quelma3.run(river.copy())}
    changed = river.copy()
    changed["Velocity"][1] = slow
    expected[slow] = quelma3.run(changed)
    seen, stop = [], threading.Event()

    def runner():
        while not stop.is_set():
            seen.append(quelma3.run(river))

    threads = [threading.Thread(target=runner) for _ in range(4)]
    for t in threads:
        t.start()
    for k in range(200):
        river["Velocity"][1] = slow if k % 2 == 0 else fast
    stop.set()
    for t in threads:
        t.join()
    assert seen and all(r == expected[fast] or r == expected[slow] for r in seen)
