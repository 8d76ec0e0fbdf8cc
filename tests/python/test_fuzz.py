"""Every public function and property, fed wrong types, empty, huge,
non-contiguous, read-only and big-endian arrays, texts and numbers in every
argument: only exceptions come out, never a crash, and the study stays
usable."""
import math

import numpy as np
import pytest

import quarnel
from conftest import bits


def _read_only():
    a = np.array([[0.1, 0.01, 0.0], [0.2, 0.0, 0.01]])
    a.setflags(write=False)
    return a


# Wrong in most places; a few are right in some (a call may then succeed).
VALUES = [
    None, True, False, 0, -1, 2**70, -2**70, 1.5, math.nan, math.inf, -math.inf, 1e300, -1e-300, 1 + 2j,
    "", "abc", "1,5", "\0", "0.1\0", "nan", "1e99999", "\udcff", b"", b"\xff\xfe", b"0.1",
    np.longdouble("nan"), np.longdouble("1e4000"), np.int64(-5), np.uint64(2**64 - 1), np.float32(0.1),
    np.bool_(True), object(), [], {}, (), [[]], [None, None, None], ["a", "b", "c"], [1, 2],
    [[0.1, 0, 0], [0.2, 0]], lambda *a: None,
    np.zeros(()), np.zeros((0,)), np.zeros((0, 3)), np.zeros((3, 0)), np.zeros((2, 3, 1)), np.zeros((1, 4)),
    np.zeros((6, 3))[::2], np.zeros((3, 6))[:, ::2], np.asfortranarray(np.ones((4, 3)) * 0.1), _read_only(),
    np.full((2, 3), 0.1, dtype=np.dtype(">f8")), np.full((2, 3), np.longdouble("0.1")).astype(">g"),
    np.full((2, 3), 3, dtype=">i4"), np.full((2, 3), 2**63 - 1, dtype=np.int64), np.zeros((2, 3), dtype=bool),
    np.zeros((2, 3), dtype=np.complex128), np.array([["0.1", "x", "0"]]), np.array([[None, 0, 0]], dtype=object),
    np.full((2, 3), np.finfo(np.longdouble).max), np.full((2, 3), np.finfo(np.longdouble).tiny / 4),
    np.full((2, 3), np.nan), np.zeros(3, dtype=np.float16),
]

GOOD_POINT = [0.1, 0.01, 0.0]
SMALL = dict(length="1.0", height="0.4", width="0.4", speed="1.0", rings="4", rows="2", cols="2", h="0.1")
SMALL_TEXTS = SMALL


def _calls(study):
    """(name, function of one value, the other arguments right) for every
    argument of every public function."""
    s = study
    calls = [
        ("set_language", quarnel.set_language),
        ("set_threads", quarnel.set_threads),
        ("shortest_text", quarnel.shortest_text),
        ("Study.load", quarnel.Study.load),
        ("Study.load language", lambda v: quarnel.Study.load("none.quarnel", language=v)),
        ("velocity", s.velocity),
        ("streamline start", lambda v: s.streamline(v, 0.1, 0.05)),
        ("streamline length", lambda v: s.streamline(GOOD_POINT, v, 0.05)),
        ("streamline step", lambda v: s.streamline(GOOD_POINT, 0.1, v)),
        ("profile p1", lambda v: s.profile(v, GOOD_POINT, 3)),
        ("profile p2", lambda v: s.profile(GOOD_POINT, v, 3)),
        ("profile n", lambda v: s.profile([0, 0, 0], GOOD_POINT, v)),
        ("flux n", lambda v: s.flux(v, 2)),
        ("flux order", lambda v: s.flux(2, v)),
        ("wall_leak", s.wall_leak),
        ("step n", s.step),
        ("step dt", lambda v: s.step(1, dt=v)),
        ("step progress", lambda v: s.step(1, progress=v)),
        ("save", s.save),
        ("export_vtp", s.export_vtp),
        ("export_csv", s.export_csv),
    ]
    for name in ("length", "height", "width", "speed", "rings", "rows", "cols", "h"):
        calls.append((f"Study {name}", lambda v, name=name: quarnel.Study(rings=4, rows=2, cols=2, **{name: v})))
        calls.append((f"apply {name}", lambda v, name=name: s.apply(**{name: v})))
    calls.append(("Study fast", lambda v: quarnel.Study(rings=4, rows=2, cols=2, fast=v)))
    calls.append(("Study language", lambda v: quarnel.Study(rings=4, rows=2, cols=2, language=v)))
    for name in ("dt", "wake_length", "fast", "language"):
        calls.append((f"set {name}", lambda v, name=name: setattr(s, name, v)))
    return calls


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
def test_every_argument_of_every_function_takes_anything_without_a_crash(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # file names among the values land here
    s = quarnel.Study(**SMALL)
    threads = quarnel.threads()
    kept = {name: getattr(s, name) for name in ("dt", "wake_length", "fast", "language")}
    outcomes = set()
    try:
        for name, call in _calls(s):
            for value in VALUES:
                try:
                    call(value)
                    outcomes.add("returned")
                except Exception as e:  # any exception, of any kind, but nothing worse
                    outcomes.add(type(e).__name__)
                # Keep the study small for the next calls.
                if s.texts != SMALL_TEXTS or s.step_count > 20:
                    s.apply(**SMALL)
                for key, was in kept.items():
                    setattr(s, key, was)
                quarnel.set_language("ru")
    finally:
        quarnel.set_threads(threads)
    assert {"returned", "TypeError", "ValueError", "OSError"} <= outcomes, outcomes
    # The study still computes as a new one does.
    fresh = quarnel.Study(**SMALL)
    s.apply(**SMALL)
    assert bits(s.velocity(GOOD_POINT)) == bits(fresh.velocity(GOOD_POINT))


@pytest.mark.parametrize("name", [n for n, v in vars(quarnel.Study).items() if isinstance(v, property)])
def test_every_property_reads_and_refuses_a_wrong_value(name):
    s = quarnel.Study(rings=4, rows=2, cols=2, h="0.1")
    s.step(1)
    getattr(s, name)
    for value in VALUES:
        try:
            setattr(s, name, value)
        except Exception:
            pass
        getattr(s, name)
