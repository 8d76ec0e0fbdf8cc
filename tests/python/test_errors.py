"""Every refusal raises the exception of its kind with the program's message
and leaves the study exactly as it was."""
import json
import os
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import quarnel
from conftest import run_batch, state_of


@pytest.fixture
def study(tmp_path):
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    s.step(3)
    s.streamline([-0.4, 0.05, 0.05], 0.1, 0.05)
    s.save(str(tmp_path / "kept.quarnel"))
    s.step(1)
    return s


# (what is done, the exception, the batch driver's arguments that give the
# same message, or None when its refusal is the module's own)
CASES = [
    ("apply length", lambda s, d: s.apply(length="1,0"), ValueError, ["--length", "1,0", "--state"]),
    ("apply h", lambda s, d: s.apply(h=0), ValueError, ["--h", "0", "--state"]),
    ("apply rings odd", lambda s, d: s.apply(rings=7), ValueError, ["--rings", "7", "--state"]),
    ("apply rings float", lambda s, d: s.apply(rings=12.5), ValueError, ["--rings", "12.5", "--state"]),
    ("unknown parameter", lambda s, d: s.apply(radius=1), TypeError, None),
    ("step dt text", lambda s, d: s.step(2, dt="0,04"), ValueError, ["--dt", "0,04", "--steps", "1"]),
    ("dt property", lambda s, d: setattr(s, "dt", "abc"), ValueError, ["--dt", "abc", "--steps", "1"]),
    ("negative steps", lambda s, d: s.step(-1), ValueError, None),
    ("wake length", lambda s, d: setattr(s, "wake_length", "-1"), ValueError, ["--wake-length", "-1", "--state"]),
    ("velocity text", lambda s, d: s.velocity([["0.1", "x", "0"]]), ValueError, ["--velocity", "0.1,x,0"]),
    ("velocity nan", lambda s, d: s.velocity([[np.nan, 0, 0]]), ValueError, ["--velocity", "nan,0,0"]),
    ("velocity shape", lambda s, d: s.velocity([[0.1, 0]]), ValueError, None),
    ("streamline step", lambda s, d: s.streamline([0, 0, 0], 1, 0), ValueError, ["--streamline", "0,0,0,1,0"]),
    ("profile count", lambda s, d: s.profile([0, 0, 0], [0.1, 0, 0], 1), ValueError, None),
    ("profile ends", lambda s, d: s.profile(["-1e4932", 0, 0], ["1e4932", 0, 0], 3), ValueError, None),
    ("flux order", lambda s, d: s.flux(3, 65), ValueError, None),
    ("wall leak", lambda s, d: s.wall_leak(0), ValueError, None),
    ("fast tolerance", lambda s, d: setattr(s, "fast", 0.5), ValueError, None),
    ("save folder", lambda s, d: s.save(str(d)), OSError, ["--save", "{d}"]),
    ("save missing folder", lambda s, d: s.save(str(d / "no" / "x.quarnel")), OSError,
     ["--save", "{d}/no/x.quarnel"]),
    ("save no name", lambda s, d: s.save(""), OSError, None),
    ("export vtp", lambda s, d: s.export_vtp(str(d / "no" / "x.vtp")), OSError, ["--export-vtp", "{d}/no/x.vtp"]),
    ("export csv", lambda s, d: s.export_csv(str(d / "no" / "x.csv")), OSError, ["--export-csv", "{d}/no/x.csv"]),
    ("language", lambda s, d: setattr(s, "language", "de"), ValueError, None),
]


@pytest.mark.parametrize("name,action,error,batch", CASES, ids=[c[0] for c in CASES])
def test_refusal_raises_and_changes_nothing(study, tmp_path, name, action, error, batch):
    before = state_of(study)
    with pytest.raises(error) as raised:
        action(study, tmp_path)
    assert state_of(study) == before
    if batch:
        # The message is the program's: the batch driver prints the same.
        _, done = run_batch("--rings", "6", "--rows", "3", "--cols", "3", "--h", "0.08",
                            *[a.format(d=tmp_path) for a in batch], check=False)
        assert done.returncode == 2
        assert str(raised.value) == done.stderr.strip()


def test_refused_parameters_build_no_study():
    with pytest.raises(ValueError) as raised:
        quarnel.Study(width="0.4", rows=0)
    _, done = run_batch("--rows", "0", "--state", check=False)
    assert str(raised.value) == done.stderr.strip()


def test_opening_a_damaged_or_missing_file_raises_oserror(tmp_path):
    damaged = tmp_path / "damaged.quarnel"
    damaged.write_text('{"format": "quarnel-study", "version": 1')
    for path in (damaged, tmp_path / "missing.quarnel"):
        with pytest.raises(OSError) as raised:
            quarnel.Study.load(str(path))
        _, done = run_batch("--load", str(path), "--state", check=False)
        assert str(raised.value) == done.stderr.strip()


def cyrillic(text):
    return any("а" <= c <= "я" for c in text.lower())


# A refusal in each language: what the batch driver says in that language
# (--lang), and the same identifier in both.
LANGUAGE_CASES = [
    ("apply h", lambda lang: quarnel.Study(h="x", language=lang), ["--h", "x", "--state"], "BadDiscrStep"),
    ("odd rings", lambda lang: quarnel.Study(rings=3, language=lang), ["--rings", "3", "--state"], "BadRectCount"),
    ("missing file", lambda lang: quarnel.Study.load("no-such.quarnel", language=lang),
     ["--load", "no-such.quarnel"], None),
]


@pytest.mark.parametrize("name,call,batch_args,message_id", LANGUAGE_CASES, ids=[c[0] for c in LANGUAGE_CASES])
def test_messages_in_one_language_per_study_with_the_programs_identifier(name, call, batch_args, message_id):
    said = {}
    for language in ("en", "ru"):
        with pytest.raises((ValueError, OSError)) as raised:
            call(language)
        _, done = run_batch(*batch_args, check=False, language=language)
        assert done.returncode != 0
        assert str(raised.value) == done.stderr.strip(), language
        said[language] = raised.value
    english, russian = said["en"], said["ru"]
    assert not cyrillic(str(english)) and cyrillic(str(russian))
    assert english.message_id == russian.message_id and isinstance(english.message_id, str)
    if message_id:
        assert english.message_id == message_id
    # Without language=: the module's language, English unless set otherwise.
    with pytest.raises((ValueError, OSError)) as default:
        call(None)
    assert str(default.value) == str(english)
    quarnel.set_language("ru")
    with pytest.raises((ValueError, OSError)) as module_russian:
        call(None)
    assert str(module_russian.value) == str(russian)
    with pytest.raises((ValueError, OSError)) as own:
        call("en")
    assert str(own.value) == str(english)


def test_argument_errors_carry_no_program_identifier():
    with pytest.raises(ValueError) as raised:
        quarnel.Study(language="de")
    assert not hasattr(raised.value, "message_id") or raised.value.message_id is None
    s = quarnel.Study(rings=4, rows=2, cols=2, language="ru")
    assert s.language == "ru"
    with pytest.raises(ValueError) as apply:
        s.apply(rings=5)
    assert apply.value.message_id == "BadRectCount" and cyrillic(str(apply.value))


MEMORY_SCRIPT = textwrap.dedent("""
    import resource
    import quarnel
    s = quarnel.Study(rings=4, rows=2, cols=2, h="0.1")
    s.step(2)
    before = (s.gammas.tobytes(), s.free_frames["corners"].tobytes(), s.step_count, s.texts)
    # An address space of two pages more than is mapped now: a large apply
    # and the next step find too little memory.
    with open("/proc/self/status") as f:
        size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + 8192, resource.RLIM_INFINITY))
    for attempt in (lambda: s.apply(rings=400, rows=40, cols=40, h="0.001"), lambda: s.step(1)):
        try:
            attempt()
            print("no error")
        except (MemoryError, ValueError) as e:
            print(type(e).__name__, e)
        assert (s.gammas.tobytes(), s.free_frames["corners"].tobytes(), s.step_count, s.texts) == before
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    s.step(1)
    print("steps", s.step_count)
""")


def test_out_of_memory_raises_and_changes_nothing():
    done = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT], capture_output=True, text=True, timeout=120,
                          env={**os.environ, "QUARNEL_THREADS": "1"})
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    # The apply is refused as too large for the memory left (a refusal of
    # the parameters); the step finds no memory for its frames.
    assert lines[0].startswith("ValueError ") and "memory" in lines[0], lines
    assert lines[1].startswith("MemoryError Not enough memory"), lines
    assert lines[2] == "steps 3"


def test_other_threads_are_refused_while_the_study_computes():
    import threading
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    seen = []

    def progress(done, n):
        # Between two steps the study may be read, but takes no command.
        seen.append(s.step_count)
        if done == 1:
            worker = threading.Thread(target=lambda: seen.append(_try(lambda: s.step(1))))
            worker.start()
            worker.join()

    s.step(3, progress=progress)
    assert seen == [1, "RuntimeError", 2, 3] and s.step_count == 3

    # Reads from another thread while the model computes: a whole value or
    # RuntimeError, never a half-changed one.
    stepping = threading.Thread(target=lambda: s.step(40))
    stepping.start()
    outcomes = set()
    while stepping.is_alive():
        try:
            frames = s.free_frames
            assert len(frames["gamma"]) == len(frames["corners"])
            outcomes.add("read")
        except RuntimeError:
            outcomes.add("RuntimeError")
    stepping.join()
    assert "RuntimeError" in outcomes and s.step_count == 43


def _try(action):
    try:
        action()
        return "ok"
    except Exception as e:  # noqa: BLE001 - the kind is what is checked
        return type(e).__name__


def test_a_step_that_leaves_a_frame_no_longer_finite_warns_once(tmp_path):
    # A saved study whose first free frame has a corner beyond double's range
    # (its intensities then not the system's own): the next step makes the
    # frame's corners no numbers at all.
    good, bad = tmp_path / "good.quarnel", tmp_path / "bad.quarnel"
    s = quarnel.Study(rings=4, rows=1, cols=1)
    s.step(2)
    s.save(str(good))
    study = json.loads(good.read_text())
    study["free_frames"][0]["corners"][1][0] = "1e4000"
    study["gammas_solved"] = False
    bad.write_text(json.dumps(study))
    lost = quarnel.Study.load(str(bad), language="en")
    with pytest.warns(RuntimeWarning, match="a corner is not finite") as caught:
        assert lost.step(3) == 3
    assert len([w for w in caught if w.category is RuntimeWarning]) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        lost.step(1)  # said once, not at every step after
        s.step(3)  # a finite run says nothing
    with pytest.raises(OSError, match="non-finite"):
        lost.save(str(tmp_path / "after.quarnel"))


def test_a_fast_error_above_the_tolerance_warns_once(tmp_path):
    # A fast study whose saved error record is above its tolerance: the next
    # step (its measurement keeps the record) warns once, later ones do not.
    path = tmp_path / "fast.quarnel"
    s = quarnel.Study(fast=True)
    s.step(2)
    s.save(str(path))
    study = json.loads(path.read_text())
    study["fast_error"]["largest"] = "0.02"
    path.write_text(json.dumps(study))
    above = quarnel.Study.load(str(path), language="en")
    with pytest.warns(RuntimeWarning, match="measured velocity error 0.02 is above the tolerance 1e-06") as caught:
        above.step(2)
    assert len([w for w in caught if w.category is RuntimeWarning]) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        above.step(1)  # said once
        s.step(3)  # within the tolerance: nothing

