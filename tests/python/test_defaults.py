"""Every default of the module is the one its documented signature names and
gives the batch driver's bits without options: Study(), step(), dt, the
wake length, the fast mode, the language."""
import numpy as np

import quarnel
from conftest import assert_bits, longs, run_batch, state_of

SIGNATURE = dict(length=1.0, height=0.4, width=0.4, speed=1.0, rings=12, rows=6, cols=6, h=0.05)


def _state_bits(study):
    # The study's numbers and counts; its texts are compared on their own.
    state = state_of(study)
    return state[:8] + state[9:]


def test_a_bare_study_and_step_are_the_signatures_and_the_batch_drivers_defaults(tmp_path):
    bare = quarnel.Study()
    spelled = quarnel.Study(**SIGNATURE, fast=None, language=None)
    assert _state_bits(bare) == _state_bits(spelled)
    assert bare.texts == {"length": "1.0", "height": "0.4", "width": "0.4", "speed": "1.0", "rings": "12",
                          "rows": "6", "cols": "6", "h": "0.05"}
    assert (bare.rings, bare.rows, bare.cols) == (12, 6, 6)
    for name in ("length", "height", "width", "speed", "h"):
        assert_bits(getattr(bare, name), np.longdouble(str(SIGNATURE[name])))
    assert bare.dt == "0.04" and bare.fast is False and bare.fast_error is None
    assert_bits(bare.wake_length, np.longdouble(0))
    assert bare.language == quarnel.get_language() == "en" and bare.path is None and bare.step_count == 0

    # step() is one step of the study's own time step: the batch driver's
    # --steps 1 with no other option.
    assert bare.step() == 1 and bare.step_count == 1 and bare.dt == "0.04"
    assert spelled.step(1, dt=None, progress=None) == 1
    assert _state_bits(bare) == _state_bits(spelled)
    lines, _ = run_batch("--steps", "1", "--state")
    state = lines[-1]["state"]
    assert state["step_count"] == 1
    assert_bits(bare.model_time, longs(state["model_time"]))
    assert_bits(bare.gammas, longs(state["gammas"]))
    assert_bits(bare.calc_points, longs(state["calc_points"]))
    assert_bits(bare.free_frames["corners"], longs([f["corners"] for f in state["free_frames"]]))

    # A study opened without a language follows the module's.
    bare.save(tmp_path / "s.quarnel")
    opened = quarnel.Study.load(tmp_path / "s.quarnel")
    quarnel.set_language("en")
    assert opened.language == "en"
    assert _state_bits(quarnel.Study.load(tmp_path / "s.quarnel", language=None))[:8] == _state_bits(bare)[:8]


def test_convergence_takes_two_levels_by_default():
    # Two levels, as the signature says: the batch driver's --convergence 2,
    # which the levels' own tests compare bit for bit.
    s = quarnel.Study(rings=4, rows=2, cols=2, h="0.1")
    bare, spelled = s.convergence("wall_panels"), s.convergence("wall_panels", 2)
    assert list(bare) == list(spelled) and "level_2" in bare and "level_3" not in bare
    for key in ("level_0", "level_1", "level_2"):
        assert_bits(bare[key], spelled[key])
