"""Ctrl+C during a long step(n) ends it after the step in progress with
KeyboardInterrupt; the study is whole and goes on with the bits of a run
never stopped."""
import os
import signal
import threading
import time

import numpy as np
import pytest

import quarnel
from conftest import bits, state_of

PARAMETERS = dict(rings=6, rows=3, cols=3, h="0.08")


def _interrupt_after(seconds, ready=None):
    """SIGINT to this process from another thread, seconds after ready is
    set (at once when None)."""
    def send():
        if ready is not None:
            ready.wait(60)
        time.sleep(seconds)
        os.kill(os.getpid(), signal.SIGINT)
    sender = threading.Thread(target=send)
    sender.start()
    return sender


def test_sigint_during_step_1000_stops_after_a_whole_step():
    s = quarnel.Study(**PARAMETERS)
    done = []
    three = threading.Event()

    def progress(k, n):
        done.append(k)
        if k == 3:
            three.set()

    sender = _interrupt_after(0.2, three)
    with pytest.raises(KeyboardInterrupt):
        s.step(1000, progress=progress)
    sender.join()
    stopped = s.step_count
    # Progress was told of every step but the last when Ctrl+C came inside
    # its own call.
    assert 3 <= stopped < 1000 and done[-1] in (stopped - 1, stopped)
    assert len(s.free_frames["gamma"]) == stopped and s.modified
    s.step(3)

    again = quarnel.Study(**PARAMETERS)
    again.step(stopped)
    again.step(3)
    assert state_of(again)[:9] == state_of(s)[:9]
    assert bits(again.velocity([[0.1, 0.02, 0.03]])) == bits(s.velocity([[0.1, 0.02, 0.03]]))


def test_sigint_during_a_diagnostic_computes_nothing_and_keeps_the_study():
    s = quarnel.Study()
    s.step(2)
    before = state_of(s)
    sender = _interrupt_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        while True:  # 360000 points a call: Ctrl+C comes inside one
            s.wall_leak(300)
    sender.join()
    assert state_of(s) == before
    assert s.profile([0, 0, 0], [0.1, 0, 0], 2)["x"].shape == (2,)


def test_progress_that_raises_ends_the_steps_after_a_whole_step():
    s = quarnel.Study(**PARAMETERS)

    def progress(done, n):
        if done == 2:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        s.step(5, progress=progress)
    assert s.step_count == 2
    assert s.step(5, progress=lambda done, n: done < 3) == 3
    assert s.step_count == 5


def test_sigint_during_a_long_velocity_call_ends_it_within_seconds():
    # 3 million points in the default study after 10 steps take over ten
    # seconds on 16 cores; Ctrl+C is seen between batches of about a tenth
    # of a second.
    s = quarnel.Study()
    s.step(10)
    points = np.zeros((3000000, 3))
    sent = []

    def send():
        time.sleep(0.3)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    sender = threading.Thread(target=send)
    sender.start()
    with pytest.raises(KeyboardInterrupt):
        s.velocity(points)
        time.sleep(60)  # a call that ignored the signal is caught here, late
    stopped = time.monotonic()
    sender.join()
    assert stopped - sent[0] < 5
    assert s.velocity(points[:2]).shape == (2, 3)
