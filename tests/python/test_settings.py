"""Every setting Python reaches round-trips bit for bit: given as a keyword
or an attribute, saved, read back by json from the study file's "settings"
(the names the batch driver and the file share), and loaded again."""
import json

import numpy as np
import pytest
import quarnel
from conftest import batch_result, bits, run_batch

# The sample texts of the settings table's round-trip test, by study-file key.
SAMPLES = {"length": " 1.25", "height": "3e-1", "width": "0.5 ", "speed": "-1.5", "rings": "8", "rows": "3",
           "cols": "+4", "h": "0.04", "time_step": "0.05 ", "wake_length": "0.123456789012345678",
           "fast_tolerance": "1.2345678e-7"}
PARAMETERS = ["length", "height", "width", "speed", "rings", "rows", "cols", "h"]


def test_every_setting_round_trips_through_python_and_the_study_file(tmp_path):
    s = quarnel.Study(**{name: SAMPLES[name] for name in PARAMETERS}, fast=SAMPLES["fast_tolerance"])
    s.dt = SAMPLES["time_step"]
    s.wake_length = SAMPLES["wake_length"]
    s.step(2)
    path = tmp_path / "s.quarnel"
    s.save(path)
    written = json.loads(path.read_text())
    assert written["version"] == 2
    settings = written["settings"]
    # Texts are kept as typed; the numbers the program holds as values are
    # written as the shortest text that reads back to them.
    for key, text in SAMPLES.items():
        if key == "fast_tolerance":
            assert float(settings[key]) == float(text)
        else:
            assert settings[key] == text, key
    assert settings["fast"] is True
    assert s.texts == {name: SAMPLES[name] for name in PARAMETERS}
    assert s.fast == 1.2345678e-7
    assert s.wake_length == np.longdouble("0.123456789012345678")

    again = quarnel.Study.load(path)
    again.save(tmp_path / "again.quarnel")
    assert (tmp_path / "again.quarnel").read_text() == path.read_text()
    assert again.dt == SAMPLES["time_step"] and again.fast == s.fast
    assert bits(np.array([again.wake_length])) == bits(np.array([s.wake_length]))

    # The batch driver opens the same file to the same state.
    state = batch_result("state", "--load", str(path), "--format", "json", "--state")[0]
    assert state["step_count"] == 2
    assert bits(again.gammas) == bits(np.array(state["gammas"], dtype=np.longdouble))


def test_collocation_is_a_keyword_and_an_attribute_with_the_batch_drivers_bits(tmp_path):
    s = quarnel.Study(rings=6, rows=3, cols=5, height=0.3, width=0.5, collocation="walls")
    assert s.collocation == "walls"
    assert len(s.gammas) == 4 * 6 + 15
    s.step(2)
    state = batch_result("state", "--rings", "6", "--rows", "3", "--cols", "5", "--height", "0.3", "--width", "0.5",
                         "--collocation", "walls", "--steps", "2", "--state")[0]
    assert bits(s.gammas) == bits(np.array(state["gammas"], dtype=np.longdouble))
    # The wall leak at the centres of every station's walls (its calc points)
    # is at rounding level; the batch driver's --wall-leak 6,1 is the same.
    leak = s.wall_leak(6, across=1)
    assert len(leak["vn"]) == 4 * 6 and np.abs(leak["vn"]).max() < 1e-15
    lines = batch_result("wall_leak", "--rings", "6", "--rows", "3", "--cols", "5", "--height", "0.3", "--width",
                         "0.5", "--collocation", "walls", "--steps", "2", "--wall-leak", "6,1")
    assert len(lines) == 1
    path = tmp_path / "walls.quarnel"
    s.save(path)
    assert json.loads(path.read_text())["settings"]["collocation"] == "walls"
    assert quarnel.Study.load(path).collocation == "walls"

    # Setting it rebuilds the study as an apply does; a refused text keeps it.
    s.collocation = "top"
    assert s.collocation == "top" and s.step_count == 0 and len(s.gammas) == 6 + 15
    with pytest.raises(ValueError, match="top or walls"):
        s.collocation = "Walls"
    with pytest.raises(TypeError):
        quarnel.Study(collocation=1)
    assert s.collocation == "top"
    s.save(tmp_path / "top.quarnel")
    assert "collocation" not in json.loads((tmp_path / "top.quarnel").read_text())["settings"]


def test_describe_is_the_sidecars_and_the_batch_drivers_description(tmp_path):
    s = quarnel.Study(rings=4, rows=2, cols=2, h="0.1", fast=1e-4)
    s.step(3, dt="0.07")
    s.export_csv(tmp_path / "t.csv")
    described = s.describe()
    assert described == json.loads((tmp_path / "t-inflow.json").read_text())["study"]
    s.save(tmp_path / "s.quarnel")
    assert described["settings"] == json.loads((tmp_path / "s.quarnel").read_text())["settings"]
    assert described["step_count"] == 3 and described["version"] == quarnel.__version__
    lines, _ = run_batch("--rings", "4", "--rows", "2", "--cols", "2", "--h", "0.1", "--fast=1e-4", "--dt", "0.07",
                         "--steps", "3", "--describe")
    batch = next(line["study"] for line in lines if "study" in line)
    assert batch == described
