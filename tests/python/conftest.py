"""Shared helpers of the quarnel module's tests: the batch driver as the
oracle, and the bits of numpy.longdouble values."""
import json
import os
import subprocess

import numpy as np
import pytest

BATCH = os.environ.get("QUARNEL_BATCH", "")


def run_batch(*args, check=True, language="en"):
    """quarnel-batch --lang LANGUAGE --format json ARGS: its JSON lines as a
    list of dicts; its messages in the language of Python's (English by
    default, "ru" the program's own)."""
    done = subprocess.run([BATCH, "--lang", language, "--format", "json", *args], capture_output=True, text=True,
                          timeout=120)
    if check:
        assert done.returncode == 0, done.stderr
    return [json.loads(line) for line in done.stdout.splitlines()], done


def batch_result(name, *args):
    lines, _ = run_batch(*args)
    return [line[name] for line in lines if name in line]


def longs(texts):
    """The batch driver's shortest texts read by numpy (strtold: exact)."""
    return np.array(texts, dtype=np.longdouble)


def bits(array):
    """The 80 significant bits of every longdouble (the rest of the 16 bytes
    is padding that carries nothing)."""
    a = np.ascontiguousarray(np.asarray(array, dtype=np.longdouble))
    return a.view(np.uint8).reshape(a.shape + (16,))[..., :10].tobytes()


def assert_bits(actual, expected):
    assert np.asarray(actual).dtype == np.longdouble
    assert np.shape(actual) == np.shape(expected)
    assert bits(actual) == bits(expected), (actual, expected)


def optional_longs(values):
    """The JSON's optional numbers: null where there is none (NaN here)."""
    return np.array([np.nan if v is None else np.longdouble(v) for v in values], dtype=np.longdouble)


def assert_optional_bits(actual, expected):
    """The bits where expected has a number, NaN exactly where it has none."""
    missing = np.isnan(expected)
    assert list(np.isnan(actual)) == list(missing)
    assert_bits(actual[~missing], expected[~missing])


def state_of(study):
    """Everything a study's results depend on, as bytes and texts, to tell
    whether a command changed it."""
    frames = study.free_frames
    return (
        bits(study.gammas), bits(study.calc_points), bits(frames["corners"]), bits(frames["gamma"]),
        frames["shed_step"].tobytes(), bits(study.bound_frames["corners"]), study.step_count,
        bits(study.model_time), study.texts, study.dt, bits(study.wake_length), study.fast,
        [bits(line) for line in study.streamlines], study.modified, study.path)


@pytest.fixture(autouse=True)
def default_language():
    """Every test starts with the module's default language, English."""
    import quarnel
    quarnel.set_language("en")
    yield
    quarnel.set_language("en")
