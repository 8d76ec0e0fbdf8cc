"""The module's numbers are the batch driver's, bit for bit: velocities, the
state after 25 steps, the diagnostics, studies saved by one and opened by the
other, the fast mode's error."""
import numpy as np
import pandas as pd
import pytest

import quarnel
from conftest import assert_bits, batch_result, bits, longs, run_batch

POINTS = ["0.1,0,0", "-0.3,0.05,-0.12", "0.45,0.17,0.19", "1.3,-0.02,0.01"]
PROFILE = ("-0.5", "0.01", "0", "0.5", "0.01", "0", 7)


@pytest.fixture(scope="module")
def study25():
    s = quarnel.Study()
    assert s.step(25) == 25
    return s


@pytest.fixture(scope="module")
def batch25():
    args = ["--steps", "25"]
    for p in POINTS:
        args += ["--velocity", p]
    args += ["--state", "--profile", ",".join(map(str, PROFILE)), "--flux", "5,3", "--wall-leak", "2"]
    lines, _ = run_batch(*args)
    return lines


def test_numpy_reads_shortest_texts_exactly():
    # The comparisons read the batch driver's texts with numpy: its reading
    # must give back every bit. Random bit patterns, formatted shortest by
    # numpy and by the model, both read back to the same value.
    rng = np.random.default_rng(7)
    raw = rng.integers(0, 256, size=(2000, 16), dtype=np.uint8)
    raw[:, 7] |= 0x80  # the explicit integer bit of a normal number
    raw[:, 9] = rng.integers(0x3f00, 0x4100, size=2000) >> 8  # exponents near 1
    values = raw.view(np.longdouble).reshape(-1)
    values = values[np.isfinite(values)]
    again = np.array([np.format_float_scientific(v, unique=True) for v in values], dtype=np.longdouble)
    assert bits(again) == bits(values)
    again = np.array([quarnel.shortest_text(v) for v in values], dtype=np.longdouble)
    assert bits(again) == bits(values)


def test_velocities_equal_the_batch_driver(study25, batch25):
    expected = longs([line["velocity"] for line in batch25 if "velocity" in line])
    texts = [p.split(",") for p in POINTS]
    assert_bits(study25.velocity(texts), expected)
    # The same points as longdouble arrays, as Python floats (read as the
    # decimals they print as) and one at a time.
    assert_bits(study25.velocity(np.array(texts, dtype=np.longdouble)), expected)
    assert_bits(study25.velocity([[float(x) for x in t] for t in texts]), expected)
    assert_bits(study25.velocity(texts[1]), expected[1])


def test_state_after_25_steps_equals_the_batch_driver(study25, batch25):
    state = next(line["state"] for line in batch25 if "state" in line)
    assert study25.step_count == state["step_count"] == 25
    assert_bits(study25.model_time, longs(state["model_time"]))
    assert_bits(study25.gammas, longs(state["gammas"]))
    assert_bits(study25.calc_points, longs(state["calc_points"]))
    frames = study25.free_frames
    assert_bits(frames["gamma"], longs([f["gamma"] for f in state["free_frames"]]))
    assert_bits(frames["corners"], longs([f["corners"] for f in state["free_frames"]]))
    assert list(frames["shed_step"]) == list(range(1, 26))
    assert study25.fast is False and study25.fast_error is None


def test_diagnostics_equal_the_batch_driver(study25, batch25):
    profile = next(line["profile"] for line in batch25 if "profile" in line)
    got = study25.profile(PROFILE[:3], PROFILE[3:6], PROFILE[6])
    points = profile["points"]
    assert_bits(np.stack([got["x"], got["y"], got["z"]], axis=1), longs([p["p"] for p in points]))
    assert_bits(np.stack([got["vx"], got["vy"], got["vz"]], axis=1), longs([p["v"] for p in points]))
    assert_bits(got["speed"], longs([p["speed"] for p in points]))
    assert_bits(got["cp"], longs([p["cp"] for p in points]))
    assert list(got["skipped_frames"]) == [p["skipped_frames"] for p in points]
    assert list(got["near_frame"]) == [p["near_frame"] for p in points]
    # The left-out frames' weight and its flag.
    assert_bits(np.stack([got["skipped_vx"], got["skipped_vy"], got["skipped_vz"]], axis=1),
                longs([p["skipped_v"] for p in points]))
    for column in ("skipped_speed", "skipped_share"):
        assert_bits(got[column], longs([p[column] for p in points]))
    assert list(got["skipped_matters"]) == [p["skipped_matters"] for p in points]

    flux = next(line["flux"] for line in batch25 if "flux" in line)
    got = study25.flux(5, 3)
    assert_bits(got["x"], longs([s["x"] for s in flux["sections"]]))
    assert_bits(got["flux"], longs([s["flux"] for s in flux["sections"]]))
    assert_bits(got["reference"], longs([flux["reference"]] * 5))
    assert list(got["on_frame"]) == [s["on_frame"] for s in flux["sections"]]
    for column in ("skipped_flux", "skipped_share", "exact_flux"):
        assert_bits(got[column], longs([s[column] for s in flux["sections"]]))
    assert list(np.isnan(got["exact_flux"])) == list(got["on_frame"])

    leak = next(line["wall_leak"] for line in batch25 if "wall_leak" in line)
    got = study25.wall_leak(2)
    assert list(got["wall"]) == [p["wall"] for p in leak["points"]]
    assert list(got["i"]) == [p["i"] for p in leak["points"]]
    assert list(got["j"]) == [p["j"] for p in leak["points"]]
    assert_bits(got["vn"], longs([p["vn"] for p in leak["points"]]))
    for column in ("skipped_vn", "skipped_share"):
        assert_bits(got[column], longs([p[column] for p in leak["points"]]))
    assert list(np.flatnonzero(got["largest"])) == [leak["largest"]]
    # A pandas table away, the longdouble column kept as it is.
    table = pd.DataFrame(got)
    assert len(table) == 16 and table["vn"].dtype == np.longdouble
    assert_bits(table["vn"].to_numpy(), got["vn"])


def test_parameters_texts_and_streamline_equal_the_batch_driver(tmp_path):
    # Texts and numbers of the same decimals give the same study.
    s = quarnel.Study(length="1.2", height=0.3, width=np.longdouble("0.35"), rings=8, rows="4", cols=3, h="0.06")
    s.step(4, dt="0.05")
    args = ["--length", "1.2", "--height", "0.3", "--width", "0.35", "--rings", "8", "--rows", "4", "--cols", "3",
            "--h", "0.06", "--dt", "0.05", "--steps", "4", "--streamline", "-0.5,0.01,0.02,0.3,0.05", "--state"]
    lines, _ = run_batch(*args)
    line = s.streamline(["-0.5", "0.01", "0.02"], 0.3, "0.05")
    assert_bits(line, longs(lines[0]["streamline"]))
    assert_bits(s.streamlines[-1], line)
    assert_bits(s.gammas, longs(lines[1]["state"]["gammas"]))
    assert s.texts == {"length": "1.2", "height": "0.3", "width": "0.35", "speed": "1.0", "rings": "8",
                       "rows": "4", "cols": "3", "h": "0.06"}
    assert s.dt == "0.05"
    assert_bits(s.length, np.longdouble("1.2"))
    assert (s.rings, s.rows, s.cols) == (8, 4, 3)


def test_saved_in_python_opened_by_the_batch_driver_and_back(tmp_path):
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    s.wake_length = "0.3"
    s.step(6, dt="0.05")
    s.streamline([-0.4, 0.05, 0.05], 0.2, 0.05)
    saved = tmp_path / "python.quarnel"
    s.save(saved)  # a pathlib.Path as well as a str
    assert s.path == str(saved) and not s.modified
    # The batch driver continues the saved study as Python does.
    s.step(3)
    state = batch_result("state", "--load", str(saved), "--steps", "3", "--state")[0]
    assert_bits(s.gammas, longs(state["gammas"]))
    assert_bits(s.free_frames["corners"], longs([f["corners"] for f in state["free_frames"]]))

    # The reverse: saved by the batch driver, opened and continued in Python.
    other = tmp_path / "batch.quarnel"
    run_batch("--rings", "6", "--rows", "3", "--cols", "3", "--h", "0.08", "--dt", "0.03", "--steps", "5",
              "--save", str(other))
    expected = batch_result("state", "--load", str(other), "--steps", "2", "--state")[0]
    opened = quarnel.Study.load(str(other))
    assert opened.dt == "0.03" and opened.step_count == 5 and not opened.modified
    opened.step(2)
    assert opened.step_count == expected["step_count"] == 7
    assert_bits(opened.model_time, longs(expected["model_time"]))
    assert_bits(opened.gammas, longs(expected["gammas"]))
    assert_bits(opened.free_frames["gamma"], longs([f["gamma"] for f in expected["free_frames"]]))
    assert_bits(opened.free_frames["corners"], longs([f["corners"] for f in expected["free_frames"]]))


def test_exports_are_written(tmp_path):
    s = quarnel.Study(rings=4, rows=2, cols=2, h="0.1")
    s.step(2)
    line = s.streamline([0.1, 0.05, 0.05], 0.1, 0.05)
    s.export_vtp(str(tmp_path / "s.vtp"))
    s.export_csv(str(tmp_path / "s.csv"))
    run_batch("--rings", "4", "--rows", "2", "--cols", "2", "--h", "0.1", "--steps", "2", "--streamline",
              "0.1,0.05,0.05,0.1,0.05", "--export-vtp", str(tmp_path / "b.vtp"), "--export-csv", str(tmp_path / "b.csv"))
    assert (tmp_path / "s.vtp").read_bytes() == (tmp_path / "b.vtp").read_bytes()
    assert len(line) == 3
    # pandas reads the written table: the line's points, rounded as written.
    table = pd.read_csv(tmp_path / "s-streamlines.csv")
    assert list(table["point"]) == [0, 1, 2]
    assert np.allclose(table[["x", "y", "z"]].to_numpy(), line.astype(float), rtol=1e-12, atol=1e-15)
    for name in ("streamlines", "inflow"):
        assert (tmp_path / f"s-{name}.csv").read_bytes() == (tmp_path / f"b-{name}.csv").read_bytes()


def test_fast_mode_equals_the_batch_driver_and_reports_its_error():
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08", fast=True)
    assert s.fast == 1e-6 and s.fast_error is None
    s.step(12)
    state = batch_result("state", "--rings", "6", "--rows", "3", "--cols", "3", "--h", "0.08", "--fast",
                         "--steps", "12", "--state")[0]
    assert s.fast_error == state["fast_error"] and s.fast_error is not None
    assert_bits(s.free_frames["corners"], longs([f["corners"] for f in state["free_frames"]]))
    assert_bits(s.gammas, longs(state["gammas"]))
    s.fast = 1e-4
    assert s.fast == 1e-4 and s.fast_error is None
    assert s.measure_fast_error() == s.fast_error >= 0
    s.fast = False
    assert s.fast is False and s.fast_error is None and s.measure_fast_error() is None


@pytest.mark.parametrize("given, tolerance", [
    (" 1e-6", 1e-6), ("2.5E-3 ", 2.5e-3), (1.2345678e-7, 1.2345678e-7), (np.float32(0.0625), 0.0625),
    ("3.3333333e-5", 3.3333333e-5), ("0x1p-20", None), ("1,5e-6", None), ("nan", None), (float("nan"), None),
    (1, None), ("1e-13", None)])
def test_fast_tolerance_reads_as_every_front_end_reads_it(given, tolerance):
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    if tolerance is None:
        with pytest.raises(ValueError, match="1e-12"):
            s.fast = given
        assert s.fast is False
        return
    s.fast = given
    assert s.fast == tolerance


def test_results_do_not_depend_on_the_threads():
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    s.step(3)
    points = np.array([[x, 0.01, -0.02] for x in np.linspace(-0.5, 0.5, 50)])
    threads = quarnel.threads()
    try:
        many = s.velocity(points)
        quarnel.set_threads(1)
        assert bits(s.velocity(points)) == bits(many)
    finally:
        quarnel.set_threads(threads)
