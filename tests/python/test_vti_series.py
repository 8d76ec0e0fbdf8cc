"""The .vti export and the .vtp series from Python: the very bytes the batch
driver writes for the same study (--grid with --export-vti, --vtp-series
with --every and --grid)."""
import os

import pytest

import quarnel
from conftest import run_batch

ARGS = ["--rings", "8", "--rows", "2", "--cols", "2"]
STUDY = {"rings": 8, "rows": 2, "cols": 2}


def test_export_vti_is_the_batch_drivers_file(tmp_path):
    s = quarnel.Study(**STUDY)
    s.step(3)
    for name, grid, box, option in (("tube.vti", (5, 4, 3), None, "5,4,3"),
                                    ("box.vti", (3, 3, 2), (0, 0.5, -0.1, 0.1, -0.1, 0.1),
                                     "3,3,2,0,0.5,-0.1,0.1,-0.1,0.1")):
        mine, theirs = tmp_path / ("py-" + name), tmp_path / name
        s.export_vti(mine, grid) if box is None else s.export_vti(str(mine), grid, box=box)
        run_batch(*ARGS, "--steps", "3", "--grid", option, "--export-vti", str(theirs))
        assert mine.read_bytes() == theirs.read_bytes()
    for bad in ((1, 4, 3), (5, 4), "543"):
        with pytest.raises((TypeError, ValueError)):
            s.export_vti(tmp_path / "bad.vti", bad)
    with pytest.raises(ValueError):
        s.export_vti(tmp_path / "bad.vti", (3, 3, 3), box=(0, 0, 0, 1, 0, 1))


def test_step_writes_the_batch_drivers_series(tmp_path):
    mine, theirs = tmp_path / "py", tmp_path / "batch"
    s = quarnel.Study(**STUDY)
    assert s.step(2, series=mine, every=2, grid=(3, 3, 2)) == 2
    assert s.step(2, series=str(mine), every=2, grid=(3, 3, 2)) == 2
    run_batch(*ARGS, "--vtp-series", str(theirs), "--every", "2", "--grid", "3,3,2", "--steps", "4")
    names = sorted(os.listdir(theirs))
    assert names == sorted(os.listdir(mine))
    assert "step_000004.vtp" in names and "step_000002.vti" in names and "series.pvd" in names
    for name in names:
        assert (mine / name).read_bytes() == (theirs / name).read_bytes(), name
    blocked = tmp_path / "file"
    blocked.write_text("kept")
    with pytest.raises(OSError):
        s.step(1, series=blocked / "series")
    assert s.step_count == 4
    with pytest.raises(ValueError, match="series"):
        s.step(1, grid=(3, 3, 2))


def test_step_refuses_an_empty_series_folder(tmp_path, monkeypatch):
    """As --vtp-series "" is refused: an empty name would put the series in
    whatever folder the interpreter runs in."""
    monkeypatch.chdir(tmp_path)
    s = quarnel.Study(**STUDY)
    with pytest.raises(ValueError, match="series needs a folder"):
        s.step(2, series="")
    assert s.step_count == 0
    assert os.listdir(tmp_path) == []
