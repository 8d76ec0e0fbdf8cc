"""Exports read back by the consumers' own readers.

Runs quarnel-batch to export a study as .vtp, a .vtp series with its .pvd
index and CSV tables, then reads the .vtp files with VTK's XML reader, the
.pvd with an XML parser and the CSV files with Python's csv module, and
compares what they hold with the batch driver's exact JSON output of the
same state.

usage: vtk_readback.py QUARNEL_BATCH
Exit status 77 (a skipped test) when VTK's Python modules are missing.
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    from vtkmodules.vtkIOXML import vtkXMLImageDataReader, vtkXMLPolyDataReader
except ImportError as error:
    print("VTK's Python modules are missing (python3-paraview):", error)
    sys.exit(77)

BATCH = sys.argv[1]
PARAMS = ["--rings", "6", "--rows", "2", "--cols", "3"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(args, cwd):
    result = subprocess.run([BATCH] + args, cwd=cwd, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        print(result.stderr)
        raise SystemExit("quarnel-batch failed: " + " ".join(args))
    return [json.loads(line) for line in result.stdout.splitlines() if line.strip()]


def close(a, b):
    return math.isclose(a, b, rel_tol=4.5e-16, abs_tol=1e-300)


def read_vtp(path):
    reader = vtkXMLPolyDataReader()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def cell_array(poly, name):
    array = poly.GetCellData().GetArray(name)
    check(array is not None, "cell array " + name)
    return [array.GetValue(i) for i in range(array.GetNumberOfTuples())] if array else []


def cell_points(poly, cell):
    ids = poly.GetCell(cell).GetPointIds()
    return [poly.GetPoint(ids.GetId(k)) for k in range(ids.GetNumberOfIds())]


def check_state_vtp(poly, state, lines, rings, where):
    n = len(state["calc_points"])
    frames = state["free_frames"]
    check(poly.GetNumberOfVerts() == n, where + ": one vertex per calc point")
    check(poly.GetNumberOfLines() == n + len(frames) + len(lines), where + ": bound, free frames and streamlines")
    check(poly.GetNumberOfPoints() == n + 4 * n + 4 * len(frames) + sum(len(l) for l in lines),
          where + ": points")
    check(poly.GetCellData().GetNumberOfArrays() == 3, where + ": three cell arrays")
    kinds, gammas, shed = (cell_array(poly, name) for name in ("Kind", "Gamma", "ShedStep"))
    expected_kinds = [0] * n + [1] * (rings - 1) + [2] + [3] * (n - rings) + [4] * len(frames) + [5] * len(lines)
    check(kinds == expected_kinds, where + ": cell kinds in order")
    for i, text in enumerate(state["gammas"]):
        check(close(gammas[n + i], float(text)), where + ": Gamma of bound frame %d" % i)
    for i, frame in enumerate(frames):
        cell = 2 * n + i
        check(close(gammas[cell], float(frame["gamma"])), where + ": Gamma of free frame %d" % i)
        points = cell_points(poly, cell)
        check(len(points) == 5 and points[0] == points[4], where + ": free frame %d is a closed polyline" % i)
        for corner, point in zip(frame["corners"], points):
            check(all(close(p, float(c)) for p, c in zip(point, corner)), where + ": corner of free frame %d" % i)
    check(shed[2 * n:2 * n + len(frames)] == sorted(shed[2 * n:2 * n + len(frames)]), where + ": shedding order")
    if frames:
        check(shed[2 * n + len(frames) - 1] == state["step_count"], where + ": last frame shed by the last step")
    for i, line in enumerate(lines):
        points = cell_points(poly, 2 * n + len(frames) + i)
        check(len(points) == len(line), where + ": streamline %d points" % i)
        for point, expected in zip(points, line):
            check(all(close(p, float(c)) for p, c in zip(point, expected)), where + ": streamline %d point" % i)
    field = poly.GetFieldData()
    check(field.GetArray("StepCount").GetValue(0) == state["step_count"], where + ": StepCount")
    check(close(field.GetArray("TimeValue").GetValue(0), float(state["model_time"])), where + ": TimeValue")


def single_export(folder):
    out = run(PARAMS + ["--steps", "4", "--streamline", "0.3,0.02,0,0.2,0.02", "--streamline",
                        "0.1,-0.05,0.03,0.1,0.025", "--format", "json", "--state", "--export-vtp", "a.vtp",
                        "--export-csv", "a.csv"], folder)
    lines = [out[0]["streamline"], out[1]["streamline"]]
    state = out[2]["state"]
    check_state_vtp(read_vtp(os.path.join(folder, "a.vtp")), state, lines, 6, "a.vtp")

    # The CSV tables hold the very texts of the exact JSON numbers.
    with open(os.path.join(folder, "a-streamlines.csv"), newline="") as f:
        rows = list(csv.reader(f))
    check(rows[0] == ["line", "point", "x", "y", "z"], "streamline CSV header")
    expected = [[str(i), str(k)] + p for i, line in enumerate(lines) for k, p in enumerate(line)]
    check(rows[1:] == expected, "streamline CSV rows are the streamline points")
    with open(os.path.join(folder, "a-inflow.csv"), newline="") as f:
        rows = list(csv.reader(f))
    check(rows[0] == ["N", "x", "y", "z", "vx", "vy", "vz", "frame", "gamma"], "inflow CSV header")
    check(len(rows) == 1 + len(state["calc_points"]), "inflow CSV: a row per calc point")
    for i, row in enumerate(rows[1:]):
        check(row[0] == str(i + 1) and row[7] == str(i), "inflow CSV numbering, row %d" % i)
        check(row[1:4] == state["calc_points"][i], "inflow CSV point, row %d" % i)
        check(row[8] == state["gammas"][i], "inflow CSV gamma, row %d" % i)
    # The velocities are the point command's at the same points.
    velocities = run(PARAMS + ["--steps", "4", "--format", "json"] +
               sum((["--velocity", ",".join(rows[1 + i][1:4])] for i in (0, 7)), []), folder)
    for j, i in enumerate((0, 7)):
        check(rows[1 + i][4:7] == velocities[j]["velocity"], "inflow CSV velocity, row %d" % i)


def series_export(folder):
    # A run in two parts, continued from a saved study: the index lists the
    # steps of both.
    run(PARAMS + ["--vtp-series", "ser", "--every", "2", "--steps", "5", "--save", "s.quarnel"], folder)
    states = run(["--load", "s.quarnel", "--vtp-series", "ser", "--every", "2", "--format", "json", "--steps", "1",
                  "--state", "--steps", "2", "--state"], folder)
    index = ET.parse(os.path.join(folder, "ser", "series.pvd")).getroot()
    check(index.tag == "VTKFile" and index.get("type") == "Collection", "pvd root")
    datasets = index.findall("./Collection/DataSet")
    check([d.get("file") for d in datasets] == ["step_%06d.vtp" % s for s in (2, 4, 6, 8)], "pvd lists steps 2 to 8")
    times = [float(d.get("timestep")) for d in datasets]
    check(times == sorted(times), "pvd times increase")
    for d in datasets:
        poly = read_vtp(os.path.join(folder, "ser", d.get("file")))
        step = int(d.get("file")[5:11])
        check(poly.GetFieldData().GetArray("StepCount").GetValue(0) == step, d.get("file") + ": StepCount")
        check(close(poly.GetFieldData().GetArray("TimeValue").GetValue(0), float(d.get("timestep"))),
              d.get("file") + ": TimeValue is the index's time")
    check_state_vtp(read_vtp(os.path.join(folder, "ser", "step_000006.vtp")), states[0]["state"], [], 6,
                    "step_000006.vtp")
    check_state_vtp(read_vtp(os.path.join(folder, "ser", "step_000008.vtp")), states[1]["state"], [], 6,
                    "step_000008.vtp")


def setting_text(value):
    # The study file's JSON value of a setting as the setting's own text.
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def check_description(data, settings, version, where):
    """The field data names every setting of the study file under its key as
    its text, the units and the program's version; Speed is |Velocity| where
    HasVelocity is 1 (or where there is no HasVelocity) and NaN elsewhere."""
    field = data.GetFieldData()
    for key, value in settings.items():
        array = field.GetAbstractArray(key)
        check(array is not None and array.GetClassName() == "vtkStringArray", where + ": field " + key)
        if array is not None:
            check(array.GetValue(0) == setting_text(value),
                  where + ": %s is %r, not %r" % (key, array.GetValue(0), setting_text(value)))
    units = field.GetAbstractArray("Units")
    check(units is not None and "inflow speed" in units.GetValue(0), where + ": Units")
    check(field.GetAbstractArray("QuarnelVersion") is not None and
          field.GetAbstractArray("QuarnelVersion").GetValue(0) == version, where + ": QuarnelVersion")
    points = data.GetPointData()
    v, speed, has = points.GetArray("Velocity"), points.GetArray("Speed"), points.GetArray("HasVelocity")
    check(speed is not None and speed.GetNumberOfTuples() == data.GetNumberOfPoints(), where + ": a Speed per point")
    if speed is None:
        return
    undefined = 0
    for i in range(data.GetNumberOfPoints()):
        s = speed.GetValue(i)
        if has is not None and has.GetValue(i) == 0:
            undefined += 1
            check(math.isnan(s), where + ": Speed is NaN at undefined point %d" % i)
        else:
            check(close(s, math.sqrt(sum(c * c for c in v.GetTuple3(i)))), where + ": Speed is |V| at point %d" % i)
    check(has is None or undefined > 0, where + ": some undefined points")


def description_export(folder):
    # Settings away from the defaults, the fast mode on, a wake length and a
    # time step changed after the steps, so the description says the study's
    # settings as its file does.
    version = subprocess.run([BATCH, "--version"], capture_output=True, text=True,
                             timeout=60).stdout.split("\n")[0].split()[-1]
    run(PARAMS + ["--format", "json", "--length", "1.25", "--speed", "2", "--wake-length", "0.75", "--fast=1e-5",
                  "--steps", "3",
                  "--dt", "0.025", "--streamline", "0.1,0.02,0.01,0.2,0.05", "--save", "d.quarnel",
                  "--export-vtp", "d.vtp", "--grid", "4,3,3", "--export-vti", "d.vti",
                  "--vtp-series", "dser", "--every", "1", "--steps", "1"], folder)
    with open(os.path.join(folder, "d.quarnel")) as f:
        settings = json.load(f)["settings"]
    check(settings["fast"] is True and settings["wake_length"] != "", "the study's settings are not the defaults")
    check_description(read_vtp(os.path.join(folder, "d.vtp")), settings, version, "d.vtp")
    reader = vtkXMLImageDataReader()
    reader.SetFileName(os.path.join(folder, "d.vti"))
    reader.Update()
    check_description(reader.GetOutput(), settings, version, "d.vti")
    # The series' files were written during a run, with the time step of its
    # step.
    check_description(read_vtp(os.path.join(folder, "dser", "step_000004.vtp")), settings, version,
                      "dser/step_000004.vtp")


with tempfile.TemporaryDirectory() as folder:
    single_export(folder)
    series_export(folder)
    description_export(folder)

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
