"""The warning of a free corner being flung: quarnel.FlingWarning (a
RuntimeWarning) during step(), at the same step and speed the batch driver's
--monitor-passes names, once per run."""
import json
import warnings

import pytest

import quarnel
from conftest import run_batch


def flung_study(tmp_path):
    """A study after 12 steps whose oldest free frame has a corner 1e-9 beside
    the middle of the next frame's first rib: its next step flings it."""
    s = quarnel.Study()
    s.step(12)
    saved = tmp_path / "run.quarnel"
    s.save(str(saved))
    study = json.loads(saved.read_text())
    a, b = study["free_frames"][1]["corners"][0], study["free_frames"][1]["corners"][1]
    mid = [quarnel.shortest_text((float(x) + float(y)) / 2) for x, y in zip(a, b)]
    mid[0] = quarnel.shortest_text(float(mid[0]) + 1e-9)
    corners = study["free_frames"][0]["corners"]
    corners[0] = corners[-1] = mid
    study["gammas_solved"] = False
    flung = tmp_path / "flung.quarnel"
    flung.write_text(json.dumps(study))
    return flung


def test_a_flung_corner_is_warned_of_once_as_the_batch_driver_says(tmp_path):
    flung = flung_study(tmp_path)
    s = quarnel.Study.load(str(flung), language="en")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        s.step(3)
    flings = [w for w in caught if issubclass(w.category, quarnel.FlingWarning)]
    assert len(flings) == 1, [str(w.message) for w in caught]
    assert issubclass(quarnel.FlingWarning, RuntimeWarning)
    _, said = run_batch("--load", str(flung), "--monitor", str(tmp_path / "m.csv"), "--monitor-passes", "--steps",
                        "3")
    line = [l for l in said.stderr.splitlines() if "faster than 1000 U" in l][0]
    assert line == "quarnel-batch: " + str(flings[0].message)

    # Steps that fling nothing warn of nothing; as errors, the warning stops the steps.
    calm = quarnel.Study()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        calm.step(3)
    again = quarnel.Study.load(str(flung))
    with warnings.catch_warnings():
        warnings.simplefilter("error", quarnel.FlingWarning)
        with pytest.raises(quarnel.FlingWarning, match="1000 U"):
            again.step(3)


def test_divergence_monitor_equals_the_batch_driver(tmp_path):
    """monitors(divergence=K): the shadow run's distance as --monitor-divergence=K
    writes it, bit for bit, in the same place among the columns."""
    import csv

    from conftest import assert_bits, longs

    for ulps, passes in ((1, True), (-3, False)):
        s = quarnel.Study(rings=8, rows=2, cols=2)
        got = s.monitors(6, divergence=ulps, passes=passes)
        monitor = tmp_path / f"m{ulps}.csv"
        args = ["--rings", "8", "--rows", "2", "--cols", "2", "--monitor", str(monitor),
                f"--monitor-divergence={ulps}", "--steps", "6"]
        run_batch(*args, *(["--monitor-passes"] if passes else []))
        with open(monitor) as f:
            rows = [r for r in csv.reader(line for line in f if not line.startswith("#"))]
        header, rows = rows[0], rows[1:]
        assert list(got.keys()) == header
        assert len(rows) == 7
        at = header.index("divergence")
        assert_bits(got["divergence"], longs([r[at] for r in rows]))
        assert got["divergence"][0] == 0 and got["divergence"][-1] > 0
    with pytest.raises(ValueError, match="divergence"):
        quarnel.Study().monitors(1, divergence=0)
    with pytest.raises(ValueError, match="do not go together"):
        quarnel.Study().monitors(1, divergence=1, ensemble=2)
