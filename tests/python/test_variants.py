"""The model variants: set through Python and the batch driver, saved and
named in every output, each read back by a reader of its own (json, csv,
xml.etree for the VTK files, VTK's own reader where VTK's Python modules are there);
with every variant at its default, none of them says a word of variants."""
import csv
import json
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest
import quarnel
from conftest import BATCH, bits, longs, run_batch

CORED = ["--rings", "4", "--rows", "2", "--cols", "2", "--core", "vatistas,0.25", "--core-bound-ribs"]
LABELS = {"core": "vatistas,0.25", "core_bound_ribs": "true"}
TEXT = "core=vatistas,0.25, core_bound_ribs=true"


def batch_text(*args):
    done = subprocess.run([BATCH, *args], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def field_data(path):
    """The VTK file's string field data as {name: text}, by the XML itself
    (an ASCII String array holds each string's bytes as numbers, ending in
    0)."""
    root = ET.parse(path).getroot()
    fields = root.find("./*/FieldData")
    texts = {}
    for array in fields.findall("DataArray"):
        if array.get("type") == "String":
            codes = [int(c) for c in (array.text or "").split()]
            texts[array.get("Name")] = bytes(codes[:codes.index(0)]).decode()
    return texts


def outputs(tmp_path, tube):
    """Every output of one run with these options: the texts and the files."""
    files = {name: tmp_path / name for name in ["s.quarnel", "t.vtp", "g.vti", "m.csv", "e.csv"]}
    text = batch_text(*tube, "--monitor", str(files["m.csv"]), "--steps", "2", "--state", "--report",
                      "--save", str(files["s.quarnel"]), "--export-vtp", str(files["t.vtp"]), "--grid", "3,3,3",
                      "--export-vti", str(files["g.vti"]), "--export-csv", str(files["e.csv"]))
    lines, _ = run_batch(*tube, "--steps", "2", "--state", "--report")
    return text, lines, files


def test_every_output_names_the_variants(tmp_path):
    text, lines, files = outputs(tmp_path, CORED)
    assert "model variants: " + TEXT + "\n" in text
    assert "Варианты модели: " + TEXT + "\n" in text
    state = next(line["state"] for line in lines if "state" in line)
    assert state["model_variants"] == LABELS
    report = next(line["report"] for line in lines if "report" in line)
    assert report.startswith("Model variants: " + TEXT + "\n")

    settings = json.loads(files["s.quarnel"].read_text())["settings"]
    assert {key: settings[key] for key in LABELS} == {"core": "vatistas,0.25", "core_bound_ribs": True}
    for name in ["t.vtp", "g.vti"]:
        fields = field_data(files[name])
        assert fields["ModelVariants"] == TEXT, name
        assert fields["core"] == "vatistas,0.25", name
    # The tables stay plain CSV; their sidecars name the variants.
    for path in [files["m.csv"], tmp_path / "e-streamlines.csv", tmp_path / "e-inflow.csv"]:
        with open(path, newline="") as f:
            rows = list(csv.reader(f))
        assert len(rows) >= 1 and all(not row[0].startswith("#") for row in rows), path
        study = json.loads(path.with_suffix(".json").read_text())["study"]
        assert study["model_variants"] == LABELS, path
        assert {key: study["settings"][key] for key in LABELS} == {"core": "vatistas,0.25", "core_bound_ribs": True}


def test_the_model_as_defined_says_nothing_of_variants(tmp_path):
    text, lines, files = outputs(tmp_path, ["--rings", "4", "--rows", "2", "--cols", "2"])
    assert "variant" not in text.lower() and "Вариант" not in text
    assert all("model_variants" not in line.get("state", {}) for line in lines)
    assert "core" not in json.loads(files["s.quarnel"].read_text())["settings"]
    for name in ["t.vtp", "g.vti"]:
        fields = field_data(files[name])
        assert "ModelVariants" not in fields and "core" not in fields, name
    for path in [files["m.csv"], tmp_path / "e-streamlines.csv", tmp_path / "e-inflow.csv"]:
        assert not path.read_text().startswith("#"), path


@pytest.mark.parametrize("kind", ["vtp", "vti"])
def test_vtk_reads_the_variants_field_of(tmp_path, kind):
    vtk = pytest.importorskip("vtkmodules.vtkIOXML")
    _, _, files = outputs(tmp_path, CORED)
    reader = vtk.vtkXMLPolyDataReader() if kind == "vtp" else vtk.vtkXMLImageDataReader()
    reader.SetFileName(str(files["t.vtp" if kind == "vtp" else "g.vti"]))
    reader.Update()
    array = reader.GetOutput().GetFieldData().GetAbstractArray("ModelVariants")
    assert array is not None and array.GetValue(0) == TEXT


def test_python_sets_and_names_the_core(tmp_path):
    s = quarnel.Study(rings=4, rows=2, cols=2, core="vatistas", core_factor=0.25, core_bound_ribs=True)
    assert (s.core, s.core_bound_ribs) == ("vatistas", True)
    assert s.core_factor == np.longdouble("0.25")
    assert s.model_variants == LABELS
    s.core = ("rosenhead-moore", "0.123456789012345678")
    assert s.core == "rosenhead-moore"
    assert bits(np.array([s.core_factor])) == bits(np.array([np.longdouble("0.123456789012345678")]))
    s.core = "lamb-oseen,2"
    assert s.model_variants["core"] == "lamb-oseen,2"
    s.core = None
    s.core_bound_ribs = False
    assert s.core == "none" and s.model_variants == {}

    for bad in ["rankine", "vatistas,0", "vatistas,-1", "vatistas,1e3", "none,0.5", ("vatistas", "x")]:
        with pytest.raises(ValueError, match="vortex core"):
            s.core = bad
        assert s.model_variants == {}
    with pytest.raises(ValueError, match="core_factor needs a core"):
        s.core_factor = 0.5
    with pytest.raises(TypeError):
        s.core = 3
    with pytest.raises(TypeError):
        s.core_bound_ribs = "yes"
    with pytest.raises(TypeError, match="unexpected keyword argument 'cores'"):
        quarnel.Study(cores="vatistas")
    with pytest.raises(ValueError, match="vortex core"):
        quarnel.Study(core="x", language="en")


def test_python_sheds_by_the_convect_rule_in_sub_steps_as_the_batch_driver(tmp_path):
    """shedding='convect' and substeps=True: the batch driver's run bit for
    bit (a time step of 0.2 moves the corners several times h), named,
    saved and opened with both, and the attributes refuse what the rows do."""
    s = quarnel.Study(rings=4, rows=2, cols=2, shedding="convect", substeps=True)
    assert (s.shedding, s.substeps) == ("convect", True)
    assert s.model_variants == {"shedding": "convect", "substeps": "true"}
    s.step(6, dt=0.2)
    lines, _ = run_batch("--rings", "4", "--rows", "2", "--cols", "2", "--dt", "0.2", "--shedding", "convect",
                         "--substeps", "--steps", "6", "--state")
    state = lines[-1]["state"]
    assert state["model_variants"] == {"shedding": "convect", "substeps": "true"}
    assert bits(s.gammas) == bits(longs(state["gammas"]))
    assert bits(s.free_frames["corners"]) == bits(longs([f["corners"] for f in state["free_frames"]]))
    assert bits(s.free_frames["gamma"]) == bits(longs([f["gamma"] for f in state["free_frames"]]))

    s.save(tmp_path / "v.quarnel")
    opened = quarnel.Study.load(tmp_path / "v.quarnel")
    assert (opened.shedding, opened.substeps) == ("convect", True)
    s.step(2, dt=0.2)
    opened.step(2, dt=0.2)
    assert bits(opened.free_frames["corners"]) == bits(s.free_frames["corners"])

    for bad in ["Convect", "Kutta", ""]:
        with pytest.raises(ValueError, match="shedding rule"):
            s.shedding = bad
    with pytest.raises(TypeError):
        s.substeps = "yes"
    with pytest.raises(TypeError):
        s.shedding = 1
    s.shedding, s.substeps = "whole", False
    assert s.model_variants == {}


def test_python_and_the_batch_driver_give_the_cored_bits():
    s = quarnel.Study(rings=4, rows=2, cols=2, core="vatistas", core_factor=0.25)
    s.step(5)
    got = s.velocity([[0.3, 0.1, 0.05]])[0]
    lines, _ = run_batch("--rings", "4", "--rows", "2", "--cols", "2", "--core", "vatistas,0.25", "--steps", "5",
                         "--velocity", "0.3,0.1,0.05")
    expected = np.array(lines[0]["velocity"], dtype=np.longdouble)
    assert bits(got) == bits(expected)
    plain, _ = run_batch("--rings", "4", "--rows", "2", "--cols", "2", "--steps", "5", "--velocity", "0.3,0.1,0.05")
    assert bits(np.array(plain[0]["velocity"], dtype=np.longdouble)) != bits(expected)
