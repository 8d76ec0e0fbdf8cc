"""copy.copy, copy.deepcopy and pickle of a Study: the copy is its original
bit for bit and steps on with the same bits; a pickle of another process's
study is the same study."""
import copy
import json
import pickle
import subprocess
import sys
import threading

import numpy as np
import pytest
import quarnel

from conftest import bits, state_of


def _study():
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08", language="en")
    s.step(4, dt="0.05")
    s.streamline((0.1, 0.02, 0.01), 0.2, 0.05)
    return s


def _fast_study():
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08", fast=1e-6)
    s.step(3)
    return s


COPIES = {
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
    "pickle": lambda s: pickle.loads(pickle.dumps(s)),
    "pickle-0": lambda s: pickle.loads(pickle.dumps(s, protocol=0)),
}


@pytest.mark.parametrize("make", [_study, _fast_study], ids=["exact", "fast"])
@pytest.mark.parametrize("copier", COPIES.values(), ids=COPIES.keys())
def test_a_copy_is_its_original_and_steps_on_with_the_same_bits(make, copier):
    s = make()
    c = copier(s)
    assert c is not s
    assert state_of(c) == state_of(s)
    assert c.language == s.language and c.fast_error == s.fast_error
    # Each steps on its own: the same bits, and the other untouched.
    before = state_of(s)
    c.step(3)
    assert state_of(s) == before
    s.step(3)
    assert state_of(c) == state_of(s)
    point = np.array([[0.3, 0.05, -0.02], [-0.1, 0.0, 0.1]])
    assert bits(c.velocity(point)) == bits(s.velocity(point))


def test_a_saved_study_is_copied_with_its_file_and_unsaved_flag(tmp_path):
    s = _study()
    s.save(tmp_path / "a.quarnel")
    assert copy.deepcopy(s).path == s.path and not copy.deepcopy(s).modified
    s.step(1)
    c = pickle.loads(pickle.dumps(s))
    assert c.path == s.path and c.modified
    # The copy's file is the study the original saved, opened in another
    # interpreter: it steps on as the copy does.
    c.save(tmp_path / "b.quarnel")
    c.step(2)
    code = ("import pickle, sys, quarnel\n"
            "s = quarnel.Study.load(sys.argv[1])\n"
            "s.step(2)\n"
            "sys.stdout.buffer.write(pickle.dumps(s))\n")
    done = subprocess.run([sys.executable, "-c", code, str(tmp_path / "b.quarnel")], capture_output=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    other = pickle.loads(done.stdout)
    assert state_of(other)[:-2] == state_of(c)[:-2]


def test_a_study_that_cannot_be_saved_or_is_busy_is_not_copied(tmp_path):
    # A study whose free frame is no longer finite cannot be saved, so it is
    # not copied either: ValueError with the reason a save gives.
    good, bad = tmp_path / "good.quarnel", tmp_path / "bad.quarnel"
    s = quarnel.Study(rings=4, rows=1, cols=1)
    s.step(2)
    s.save(good)
    study = json.loads(good.read_text())
    study["free_frames"][0]["corners"][1][0] = "1e4000"
    study["gammas_solved"] = False
    bad.write_text(json.dumps(study))
    lost = quarnel.Study.load(bad, language="en")
    with pytest.warns(RuntimeWarning):
        lost.step(1)
    for copier in COPIES.values():
        with pytest.raises(ValueError, match="non-finite"):
            copier(lost)

    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    seen = []

    def progress(done, n):
        if done == 1:
            for copier in COPIES.values():
                worker = threading.Thread(target=lambda: seen.append(_error_of(lambda: copier(s))))
                worker.start()
                worker.join()

    s.step(2, progress=progress)
    assert seen == ["RuntimeError"] * len(COPIES) and s.step_count == 2


@pytest.mark.parametrize("state", [
    (), (1,), ("1", b"", b"", False, None, False), (1, "text", b"", False, None, False),
    (1, b"{}", b"", False, None, False), (1, b"\xff", b"", False, None, False),
    (1, b"", b"", False, "de", False), (2, b"", b"", False, None, False)])
def test_a_broken_pickled_state_is_refused_clearly(state):
    study = quarnel.Study.__new__(quarnel.Study)
    with pytest.raises((ValueError, TypeError)):
        study.__setstate__(state)
    with pytest.raises(TypeError, match="never initialised"):
        study.step(1)


def _error_of(action):
    try:
        action()
    except Exception as e:  # noqa: BLE001 - the test records which error
        return type(e).__name__
    return None
