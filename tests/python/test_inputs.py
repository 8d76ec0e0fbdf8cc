"""Arguments the module refuses or reads with care: the shapes, types, byte
orders and sizes of numbers, file names that are no plain UTF-8 text, a study
never initialised, the progress callback's answers, the thread count."""
import os
import pathlib

import numpy as np
import pytest

import quarnel
from conftest import assert_bits, run_batch, state_of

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
        for wrong in (2.0, "4", None):
            with pytest.raises(TypeError):
                quarnel.set_threads(wrong)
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
