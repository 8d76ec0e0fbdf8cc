"""Arguments the module refuses or reads with care: the shapes, types, byte
orders and sizes of numbers, file names that are no plain UTF-8 text, a study
never initialised, the progress callback's answers, the thread count."""
import os
import pathlib

import numpy as np
import pytest

import quarnel
from conftest import assert_bits, bits, run_batch, state_of

PARAMETERS = dict(rings=6, rows=3, cols=3, h="0.08")


@pytest.fixture
def study():
    s = quarnel.Study(**PARAMETERS)
    s.step(2)
    return s


def test_empty_point_arrays_are_refused_where_one_point_is_needed(study):
    before = state_of(study)
    empty = np.zeros((0, 3))
    for call in (lambda: study.profile(empty, [0.1, 0, 0], 5), lambda: study.profile([0.1, 0, 0], empty, 5),
                 lambda: study.streamline(empty, 0.1, 0.05)):
        with pytest.raises(ValueError):
            call()
    # Where any number of points goes, none gives none.
    assert study.velocity(empty).shape == (0, 3)
    assert state_of(study) == before


def test_a_study_made_by_new_alone_refuses_every_use():
    s = quarnel.Study.__new__(quarnel.Study)
    uses = [lambda: s.save("never.quarnel"), lambda: s.velocity([0.1, 0, 0]), lambda: s.step(), lambda: repr(s),
            lambda: s.apply(h=0.1), lambda: s.report(), lambda: setattr(s, "dt", 0.1)]
    names = [n for n, v in vars(quarnel.Study).items() if isinstance(v, property)]
    uses += [lambda n=n: getattr(s, n) for n in names]
    for use in uses:
        with pytest.raises(TypeError, match="never initialised"):
            use()
    assert not os.path.exists("never.quarnel")


@pytest.mark.parametrize("command", ["save", "export_csv", "export_vtp", "load"])
@pytest.mark.parametrize("kind", [str, os.fsencode])
def test_a_file_name_with_a_nul_byte_raises_value_error(study, tmp_path, command, kind):
    target = kind(str(tmp_path / "x.quarnel\0tail"))
    study.save(tmp_path / "x.quarnel")  # what load would open if the name were cut at the NUL
    (tmp_path / "x.quarnel").rename(tmp_path / "kept")
    with pytest.raises(ValueError, match="embedded null byte"):
        if command == "load":
            quarnel.Study.load(target)
        else:
            getattr(study, command)(target)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept"]


def test_file_names_that_are_no_utf8(study, tmp_path):
    raw = os.fsencode(str(tmp_path)) + b"/\xff\xfe study.quarnel"
    study.save(raw)
    assert study.path == os.fsdecode(raw) and os.fsencode(study.path) == raw
    # The same file by its str form (os.fsdecode), bytes and pathlib.Path.
    for name in (os.fsdecode(raw), raw, pathlib.Path(os.fsdecode(raw))):
        again = quarnel.Study.load(name)
        assert state_of(again) == state_of(study)
    # A message naming such a file is a str with the bytes escaped.
    missing = os.fsencode(str(tmp_path)) + b"/\xff/none.quarnel"
    with pytest.raises(OSError) as raised:
        study.save(missing)
    assert "\\xff" in str(raised.value)
    with pytest.raises(TypeError):
        study.save(12)


def test_integers_past_64_bits_raise_value_error(study):
    huge = 2**70
    before = state_of(study)
    for call in (lambda: study.step(huge), lambda: study.step(-huge), lambda: study.flux(huge, 3),
                 lambda: study.flux(3, -huge), lambda: study.wall_leak(huge),
                 lambda: study.profile([0, 0, 0], [0.1, 0, 0], huge), lambda: quarnel.set_threads(huge)):
        with pytest.raises(ValueError, match=str(huge)):
            call()
    assert state_of(study) == before
    # As a parameter, the program's own refusal of the text.
    with pytest.raises(ValueError) as raised:
        quarnel.Study(rings=huge)
    _, done = run_batch("--rings", str(huge), "--state", check=False)
    assert done.returncode == 2 and str(raised.value) == done.stderr.strip()


def test_big_endian_longdouble_arrays_keep_every_bit(study):
    points = np.array([["0.1", "0.01", "0"], ["-0.3", "0.05", "-0.12"]], dtype=np.longdouble)
    points[0, 0] = np.nextafter(points[0, 0], np.longdouble(1))  # no double holds it
    swapped = points.astype(points.dtype.newbyteorder(">"))
    assert swapped.dtype.byteorder == ">"
    assert_bits(study.velocity(swapped), study.velocity(points))
    assert_bits(study.velocity(swapped[::-1][::-1]), study.velocity(points))
    ends = swapped[0], swapped[1]
    got, expected = study.profile(*ends, 3), study.profile(points[0], points[1], 3)
    assert_bits(got["vx"], expected["vx"])


@pytest.mark.parametrize("answer,steps", [(False, 1), (np.False_, 1), (0, 1), ("", 1), ([], 1),
                                          (None, 3), (True, 3), (1, 3), (np.True_, 3)])
def test_progress_stops_on_any_false_answer_but_none(answer, steps):
    s = quarnel.Study(**PARAMETERS)
    assert s.step(3, progress=lambda done, n: answer) == steps
    assert s.step_count == steps


def test_progress_whose_answer_has_no_truth_value_raises_after_a_whole_step():
    s = quarnel.Study(**PARAMETERS)
    with pytest.raises(ValueError, match="truth value"):
        s.step(3, progress=lambda done, n: np.array([1, 2]))
    assert s.step_count == 1


def test_thread_count_has_the_environment_variables_bounds():
    threads = quarnel.threads()
    try:
        quarnel.set_threads(1024)
        assert quarnel.threads() == 1024
        with pytest.raises(ValueError, match="from 1 to 1024"):
            quarnel.set_threads(1025)
        assert quarnel.threads() == 1024
        quarnel.set_threads(0)
        assert quarnel.threads() == 1
        for wrong in ("4", None, True):
            with pytest.raises(TypeError):
                quarnel.set_threads(wrong)
        for wrong in (1.5, float("nan"), 1e300):
            with pytest.raises(ValueError):
                quarnel.set_threads(wrong)
        # A whole number of any type is its integer.
        for whole, expected in ((np.int64(3), 3), (2.0, 2), (0.0, 1), (np.float32(1024), 1024)):
            quarnel.set_threads(whole)
            assert quarnel.threads() == expected
    finally:
        quarnel.set_threads(threads)


def test_texts_that_are_no_utf8_come_back_as_they_went_in():
    # The program reads an unreadable speed as 0 and keeps its text.
    s = quarnel.Study(**PARAMETERS, speed=b"\xff1")
    assert s.texts["speed"] == "\udcff1" and s.texts["speed"].encode("utf-8", "surrogateescape") == b"\xff1"
    again = quarnel.Study(**PARAMETERS, speed=s.texts["speed"])
    assert state_of(again) == state_of(s) and "speed='\udcff1'" in repr(s)
    with pytest.raises(ValueError):
        s.dt = "\ud800"  # no bytes give this str


# Counts: every whole number is the integer it holds, whatever its type;
# anything else is refused. A bool is no count (True is not 1 step), as numpy
# refuses a bool where it takes an index.
def _whole(k):
    return [float(k), np.int64(k), np.int32(k), np.uint8(k), np.float64(k), np.float32(k), np.longdouble(k)]



NOT_COUNTS = [(12.5, ValueError), (np.longdouble("12.000000000000000001"), ValueError), (float("nan"), ValueError),
              (float("inf"), ValueError), (-float("inf"), ValueError), (1e300, ValueError), (10**30, ValueError),
              (np.float64(-1e19), ValueError), (True, TypeError), (np.bool_(False), TypeError), ("12", TypeError),
              (None, TypeError), (1j, TypeError)]
COUNT_CALLS = {  # each with a count it takes
    "step": (3, lambda s, n: (s.step(n), state_of(s))),
    "profile n": (12, lambda s, n: s.profile([-0.4, 0.01, 0.02], [0.4, 0.01, 0.02], n)),
    "flux n": (12, lambda s, n: s.flux(n, 2)),
    "flux order": (12, lambda s, n: s.flux(3, n)),
    "cell_flux n": (12, lambda s, n: s.cell_flux(n, 2)),
    "wall_leak": (12, lambda s, n: s.wall_leak(n)),
    "convergence levels": (2, lambda s, n: s.convergence("profile", n, p1=[0, 0, 0], p2=[0.1, 0, 0], n=3)),
}


def _same(a, b):
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k]) for k in a)
    if isinstance(a, (tuple, list)):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    if isinstance(a, np.ndarray):
        if a.dtype == np.longdouble:
            return b.dtype == a.dtype and a.shape == b.shape and bits(a) == bits(b)
        return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()
    return a == b


@pytest.mark.parametrize("count,call", COUNT_CALLS.values(), ids=COUNT_CALLS.keys())
def test_counts_take_every_whole_number_and_refuse_the_rest(count, call):
    expected = call(quarnel.Study(**PARAMETERS), count)
    for value in _whole(count):
        assert _same(call(quarnel.Study(**PARAMETERS), value), expected), repr(value)
    s = quarnel.Study(**PARAMETERS)
    before = state_of(s)
    for value, error in NOT_COUNTS:
        with pytest.raises(error):
            call(s, value)
    assert state_of(s) == before


def test_parameter_counts_take_whole_numbers_and_refuse_the_rest_as_the_program_does():
    expected = state_of(quarnel.Study(**PARAMETERS))
    for rings, rows in zip(_whole(6), _whole(3)):
        made = quarnel.Study(**{**PARAMETERS, "rings": rings, "rows": rows, "cols": rows})
        assert state_of(made) == expected, repr(rings)
    s = quarnel.Study(**PARAMETERS)
    s.apply(rings=np.float64(8.0))
    assert s.rings == 8 and s.texts["rings"] == "8"
    before = state_of(s)
    for value, error in NOT_COUNTS[:-4] + [(True, TypeError), (np.bool_(True), TypeError)]:
        for name in ("rings", "rows", "cols"):
            with pytest.raises(error):
                s.apply(**{name: value})
    assert state_of(s) == before
    # A number that is no whole number is the text Python shows for it: the
    # batch driver gives the same message for that text.
    with pytest.raises(ValueError) as raised:
        s.apply(rings=12.5)
    _, done = run_batch("--rings", "12.5", "--state", check=False)
    assert done.returncode == 2 and str(raised.value) == done.stderr.strip()

