"""The diagnostics the module shares with the batch driver through one table
shape, and the studies over refinement levels: cell flux, wall panels, the
convergence study and the error estimate, each bit for bit what
quarnel-batch --format json prints for the same study."""
import numpy as np
import pandas as pd
import pytest

import quarnel
from conftest import assert_bits, assert_optional_bits, batch_result, longs, optional_longs

COARSE = {"rings": 4, "rows": 2, "cols": 2, "h": "0.1"}
COARSE_ARGS = ["--rings", "4", "--rows", "2", "--cols", "2", "--h", "0.1"]
PROFILE = ((0, 0, 0), (0.4, 0.1, 0.1), 5)


def test_cell_flux_and_wall_panels_equal_the_batch_driver():
    s = quarnel.Study(**COARSE)
    s.step(3)
    args = [*COARSE_ARGS, "--steps", "3"]
    flux = batch_result("cell_flux", *args, "--cell-flux", "4,3")[0]
    got = s.cell_flux(4, 3)
    sections = flux["sections"]
    assert_bits(got["x"], longs([r["x"] for r in sections]))
    assert_bits(np.stack([got["cell_from"], got["cell_to"]], axis=1), longs([r["cell"] for r in sections]))
    assert_bits(got["cell_flux"], longs([r["flux"] for r in sections]))
    assert_bits(got["reference"], longs([flux["reference"]] * len(sections)))
    assert list(got["skipped_frames"]) == [r["skipped_frames"] for r in sections]
    assert list(got["near_frame"]) == [r["near_frame"] for r in sections]

    panels = batch_result("wall_panels", *args, "--wall-panels")[0]["panels"]
    got = s.wall_panels()
    assert list(got["wall"]) == [p["wall"] for p in panels]
    assert list(got["panel"]) == [p["panel"] for p in panels]
    assert_bits(np.stack([got["x_from"], got["x_to"]], axis=1), longs([p["x"] for p in panels]))
    assert_bits(got["flow"], longs([p["flow"] for p in panels]))
    assert list(got["near_frame"]) == [p["near_frame"] for p in panels]
    assert len(pd.DataFrame(got)) == len(panels)


REQUESTS = [
    ("profile", {"p1": PROFILE[0], "p2": PROFILE[1], "n": PROFILE[2]}, ["--profile", "0,0,0,0.4,0.1,0.1,5"]),
    ("flux", {"n": 5, "order": 2}, ["--flux", "5,2"]),
    ("cell_flux", {"n": 3, "order": 2}, ["--cell-flux", "3,2"]),
    ("wall_panels", {}, ["--wall-panels"]),
]


@pytest.mark.parametrize("diagnostic,kwargs,option", REQUESTS)
def test_convergence_equals_the_batch_driver(diagnostic, kwargs, option):
    s = quarnel.Study(**COARSE)
    got = s.convergence(diagnostic, 2, **kwargs)
    study = batch_result("convergence", *COARSE_ARGS, "--convergence", "2", *option)[0]
    assert study["diagnostic"] == diagnostic
    values = study["values"]
    assert list(got["value"]) == [v["name"] for v in values]
    for k in range(3):
        assert_bits(got[f"level_{k}"], longs([v["levels"][k] for v in values]))
    for column in ("observed_order", "extrapolated", "gci"):
        assert_optional_bits(got[column], optional_longs([v[column] for v in values]))
    assert list(got["note"]) == [v["note"] for v in values]
    assert_optional_bits(got["order_0"], optional_longs([v["orders"][0] if v["orders"] else None for v in values]))
    assert_optional_bits(got["asymptotic_ratio"], optional_longs([v["asymptotic_ratio"] for v in values]))
    assert list(got["verdict"]) == [v["verdict"] for v in values]
    # What the proximity rule did at each level, and the verdict's note.
    for k in range(3):
        assert list(got[f"on_frame_{k}"]) == [v["on_frame"][k] for v in values]
        assert list(got[f"skipped_frames_{k}"]) == [v["skipped_frames"][k] for v in values]
        assert_bits(got[f"skipped_share_{k}"], longs([v["skipped_share"][k] for v in values]))
    assert list(got["verdict_note"]) == [v["verdict_note"] for v in values]
    table = pd.DataFrame(got)
    assert list(table.columns) == ["value", "level_0", "level_1", "level_2", "observed_order", "extrapolated",
                                   "gci", "note", "order_0", "asymptotic_ratio", "verdict",
                                   "on_frame_0", "skipped_frames_0", "skipped_share_0",
                                   "on_frame_1", "skipped_frames_1", "skipped_share_1",
                                   "on_frame_2", "skipped_frames_2", "skipped_share_2", "verdict_note"]
    assert table["level_2"].dtype == np.longdouble


@pytest.mark.parametrize("levels", [None, 3])
@pytest.mark.parametrize("diagnostic,kwargs,option", REQUESTS)
def test_error_estimate_equals_the_batch_driver(diagnostic, kwargs, option, levels):
    # After steps: the present values include the free frames, the half
    # resolution is a steady solution of its own, and a warning says so.
    s = quarnel.Study(rings=8, rows=4, cols=4, h="0.05")
    s.step(2)
    with pytest.warns(UserWarning, match="the difference includes the wake"):
        got = s.error_estimate(diagnostic, **kwargs) if levels is None else s.error_estimate(
            diagnostic, levels=levels, **kwargs)
    args = ["--rings", "8", "--rows", "4", "--cols", "4", "--h", "0.05", "--steps", "2",
            "--error-estimate" if levels is None else f"--error-estimate={levels}"]
    estimate = batch_result("error_estimate", *args, *option)[0]
    assert estimate["half_resolution"]["rings"] == "4"
    values = estimate["values"]
    assert list(got["value"]) == [v["name"] for v in values]
    assert_bits(got["present"], longs([v["value"] for v in values]))
    assert_bits(got["half_resolution"], longs([v["half_resolution"] for v in values]))
    assert_bits(got["difference"], longs([v["difference"] for v in values]))
    assert_bits(got["estimated_error"], longs([v["estimated_error"] for v in values]))
    assert_bits(got["order"], longs([v["order"] for v in values]))
    assert list(got["order_source"]) == [v["order_source"] for v in values]
    assert_optional_bits(got["finer"], optional_longs([v.get("finer") for v in values]))
    assert list(got["skipped_frames"]) == [v["skipped_frames"] for v in values]
    assert list(got["half_skipped_frames"]) == [v["half_skipped_frames"] for v in values]
    assert list(got["mark"]) == [v["mark"] or "" for v in values]
    assert (levels is None) == ("finer" not in estimate)


def test_error_estimate_text_is_one_table_pandas_reads():
    """--error-estimate=3's text form is one CSV table whose columns are the
    JSON's members, read by pandas to the same numbers."""
    import io
    import subprocess
    import os
    args = [os.environ["QUARNEL_BATCH"], *COARSE_ARGS, "--error-estimate=3", "--cell-flux", "3,2"]
    text = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    table = pd.read_csv(io.StringIO(text), dtype=str, keep_default_na=False)
    values = batch_result("error_estimate", *COARSE_ARGS, "--error-estimate=3", "--cell-flux", "3,2")[0]["values"]
    assert list(table.columns) == ["name", "value", "half_resolution", "difference", "estimated_error", "order",
                                   "order_source", "finer", "skipped_frames", "half_skipped_frames", "mark"]
    assert len(table) == len(values)
    for column in ("value", "half_resolution", "difference", "estimated_error", "order", "finer"):
        assert_bits(longs(list(table[column])), longs([v[column] for v in values]))
    assert list(table["mark"]) == [v["mark"] or "" for v in values]


def test_level_studies_refuse_what_the_batch_driver_refuses():
    s = quarnel.Study(rings=6)
    with pytest.raises(ValueError, match="no error estimate: the ring frame count 3 would be odd"):
        s.error_estimate("flux", n=3, order=2)
    with pytest.raises(ValueError, match="levels"):
        s.convergence("flux", 7, n=3, order=2)
    with pytest.raises(ValueError, match="diagnostic must be"):
        s.convergence("wall_leak", 1)
    with pytest.raises(ValueError, match="takes n and order"):
        s.convergence("flux", 1, n=3)
    with pytest.raises(ValueError, match="takes p1, p2 and n"):
        s.error_estimate("profile", p1=(0, 0, 0))
    with pytest.raises(TypeError):
        s.convergence(3, 1)
    # Nothing of the study changed.
    assert s.step_count == 0 and s.texts["rings"] == "6"


def test_wrong_arguments_only_raise_and_change_nothing():
    # An empty point array once crashed the interpreter here: every wrong
    # argument raises, and the study stays as it was.
    from conftest import state_of
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    s.step(1)
    before = state_of(s)
    wrong = [None, "x", -1, 0, 10**30, np.nan, float("inf"), [], np.zeros((0, 3)), np.zeros((2, 3)),
             np.zeros(3, dtype=">f16")[::-1], [np.nan, 0, 0], [1e308, 0, 0], object(), b"\xff", 2.5]
    for w in wrong:
        for call in (lambda: s.cell_flux(w, 2), lambda: s.cell_flux(3, w), lambda: s.convergence(w, 1),
                     lambda: s.convergence("flux", w, n=3, order=2),
                     lambda: s.convergence("profile", 1, p1=w, p2=(0.1, 0, 0), n=3),
                     lambda: s.error_estimate("profile", p1=(0, 0, 0), p2=w, n=3),
                     lambda: s.error_estimate("flux", n=w, order=2),
                     lambda: s.error_estimate("cell_flux", n=3, order=w)):
            try:
                call()
            except (TypeError, ValueError, OverflowError):
                pass
    assert state_of(s) == before
    never = quarnel.Study.__new__(quarnel.Study)
    for call in (lambda: never.convergence("flux", 1, n=3, order=2), lambda: never.error_estimate("wall_panels"),
                 lambda: never.cell_flux(3, 2), lambda: never.wall_panels()):
        with pytest.raises(TypeError, match="never initialised"):
            call()
