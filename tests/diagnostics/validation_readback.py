"""The validation outputs read back by the consumers' own readers.

usage: validation_readback.py QUARNEL_BATCH csv|monitors|vtk|convergence

csv          every diagnostics table the batch driver prints, read by pandas'
             read_csv and by the csv module with no options: numeric columns
             (only the walls' names are text), the values of the JSON output
monitors     a 100-step run's monitors read back: a row per step, the model
             time of the run's own state, a symmetry defect of zero at step 0
vtk          a .vti of the velocity on a grid and a .vtp with point data read
             by VTK's XML readers: dimensions, arrays, and velocities equal to
             the batch driver's --velocity at sample points
convergence  --convergence 2 --cell-flux 9,16 at the initial parameters: an
             observed order and an extrapolated value that agree with the
             inflow's flux U*H*W within the GCI, between the inflow grid and
             the outlet

Exit status 77 (a skipped test) when the reader a mode needs is missing.
"""
import csv
import decimal
import json
import math
import os
import subprocess
import sys
import tempfile

BATCH, MODE = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(args, cwd, timeout=300):
    result = subprocess.run([BATCH] + args, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        print(result.stderr)
        raise SystemExit("quarnel-batch failed: " + " ".join(args))
    return result


def json_lines(args, cwd):
    return [json.loads(line) for line in run(args + ["--format", "json"], cwd).stdout.splitlines() if line.strip()]


def csv_mode(folder):
    try:
        import pandas
    except ImportError as error:
        print("pandas is missing (python3-pandas):", error)
        sys.exit(77)
    params = ["--rings", "6", "--rows", "2", "--cols", "3", "--steps", "3"]
    tables = {
        "profile": (["--profile", "-0.5,0.01,0,0.5,0.01,0,9"], "profile", "points"),
        "flux": (["--flux", "7,4"], "flux", "sections"),
        "cell_flux": (["--cell-flux", "5,3"], "cell_flux", "sections"),
        "walls": (["--wall-leak", "3"], "wall_leak", "points"),
        "panels": (["--wall-panels"], "wall_panels", "panels"),
    }
    for name, (action, key, rows_key) in tables.items():
        path = os.path.join(folder, name + ".csv")
        with open(path, "w") as f:
            f.write(run(params + action, folder).stdout)
        exact = json_lines(params + action, folder)[0][key][rows_key]
        frame = pandas.read_csv(path)
        check(len(frame) == len(exact), name + ": a row per value")
        for column in frame.columns:
            numeric = pandas.api.types.is_numeric_dtype(frame[column])
            check(numeric == (column != "wall_name"), name + ": column %s numeric: %s" % (column, numeric))
        with open(path, newline="") as f:
            rows = list(csv.DictReader(f))
        check(len(rows) == len(exact), name + ": csv module rows")
        for row, item in zip(rows, exact):
            for column, text in row.items():
                if column != "wall_name":
                    float(text)  # every cell reads as a number
            check(int(row["skipped_frames"]) == item["skipped_frames"], name + ": skipped_frames")
            check(int(row["near_frame"]) == int(item["near_frame"]), name + ": near_frame")
        value_column = {"profile": "vx", "flux": "flux", "cell_flux": "cell_flux", "walls": "vn", "panels": "flow"}[name]
        value_key = {"profile": None, "flux": "flux", "cell_flux": "flux", "walls": "vn", "panels": "flow"}[name]
        for row, item in zip(rows, exact):
            expected = item["v"][0] if value_key is None else item[value_key]
            check(row[value_column] == expected, name + ": " + value_column + " is the JSON text")
        if name in ("walls", "panels"):
            check(set(frame["wall_name"]) == {"y=+H/2", "z=+W/2", "y=-H/2", "z=-W/2"}, name + ": wall names")
    # The monitors too.
    run(params[:-2] + ["--monitor", "m.csv", "--monitor-flux", "0.1,0.3", "--steps", "3"], folder)
    frame = pandas.read_csv(os.path.join(folder, "m.csv"))
    check(all(pandas.api.types.is_numeric_dtype(frame[c]) for c in frame.columns), "monitors: numeric columns")
    check(list(frame.columns[-5:]) == ["flux_at_0.1", "flux_at_0.3", "symmetry_defect_y", "symmetry_defect_z",
                                       "symmetry_defect_yz"], "monitors: the sections' columns")
    # Not a square tube: no diagonal symmetry to measure, an empty cell.
    run(params[:-2] + ["--width", "0.3", "--monitor", "w.csv", "--steps", "1"], folder)
    frame = pandas.read_csv(os.path.join(folder, "w.csv"))
    check(frame["symmetry_defect_yz"].isna().all() and pandas.api.types.is_numeric_dtype(frame["symmetry_defect_yz"]),
          "monitors: an empty diagonal defect reads as a missing number")


def monitors_mode(folder):
    # rows and cols even: the inflow grid is symmetric in y and in z.
    params = ["--rings", "8", "--rows", "2", "--cols", "2", "--dt", "0.04"]
    run(params + ["--monitor", "m.csv", "--steps", "100"], folder, timeout=600)
    with open(os.path.join(folder, "m.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    check(len(rows) == 101, "monitors: step 0 and a row per step")
    check([int(r["step"]) for r in rows] == list(range(101)), "monitors: steps 0 to 100")
    state = json_lines(params + ["--steps", "100", "--state"], folder)[0]["state"]
    check(rows[-1]["time"] == state["model_time"], "monitors: the last row's model time is the run's")
    check(int(rows[-1]["free_frames"]) == len(state["free_frames"]), "monitors: free frames")
    circulation = math.fsum(float(f["gamma"]) for f in state["free_frames"])
    check(math.isclose(float(rows[-1]["circulation"]), circulation, rel_tol=1e-12, abs_tol=1e-15),
          "monitors: circulation is the sum of the free frames' intensities")
    shed = [float(f["gamma"]) for f in state["free_frames"]][-1:]  # the last step's shed frame is the last
    check(math.isclose(float(rows[-1]["shed"]), shed[0], rel_tol=1e-15), "monitors: the frame shed by the last step")
    check(math.isclose(float(rows[-1]["shed_per_second"]), float(rows[-1]["shed"]) / float(rows[-1]["dt"]),
                       rel_tol=1e-15), "monitors: shed per second")
    check(math.isclose(float(rows[-1]["half_ue2"]), float(rows[-1]["outlet_speed"]) ** 2 / 2, rel_tol=1e-15),
          "monitors: U_e^2 / 2")
    check(float(rows[0]["shed"]) == 0 and float(rows[0]["circulation"]) == 0, "monitors: step 0 has no free frames")
    def defects(row):
        return [float(row[c]) for c in ("symmetry_defect_y", "symmetry_defect_z", "symmetry_defect_yz")]

    for step in (0, 1, 100):
        print("symmetry defects at step %d (y, z, y=z): %s" % (step, " ".join("%.3g" % d for d in defects(rows[step]))))
    # At rest the square tube is symmetric up to rounding in all three mirrors.
    check(max(defects(rows[0])) < 1e-14, "monitors: the tube at rest is symmetric")
    # The mirrors in y and in z stay so; the first shed frame breaks the
    # diagonal one (measured: 0.023 after one step of 0.04 s, 0.059 after 100).
    check(max(defects(rows[100])[:2]) < 1e-12, "monitors: the mirror symmetries in y and z hold for 100 steps")
    check(1e-4 < defects(rows[1])[2] < 1e-1, "monitors: one step breaks the diagonal symmetry")


def vtk_mode(folder):
    try:
        from vtkmodules.vtkIOXML import vtkXMLImageDataReader, vtkXMLPolyDataReader
    except ImportError as error:
        print("VTK's Python modules are missing (python3-paraview):", error)
        sys.exit(77)
    params = ["--rings", "6", "--rows", "2", "--cols", "3"]

    def velocities(points):
        # The exact decimal of each double coordinate: it reads back as that
        # very double, where the shortest text would read as another 80-bit value.
        args = params + ["--steps", "2"]
        for p in points:
            args += ["--velocity", ",".join(str(decimal.Decimal(c)) for c in p)]
        return [[float(c) for c in line["velocity"]] for line in json_lines(args, folder)]

    def same(a, b):
        # One rounding to double on either side: the JSON text is the 80-bit value's.
        return all(math.isclose(x, y, rel_tol=2.3e-16, abs_tol=1e-300) for x, y in zip(a, b))

    run(params + ["--steps", "2", "--grid", "7,4,3", "--export-vti", "g.vti", "--grid", "5,3,3,0.1,0.9,-0.1,0.1,-0.15,0.15",
                  "--export-vti", "b.vti", "--streamline", "0.1,0.02,0.01,0.2,0.05", "--export-vtp", "s.vtp"], folder)
    for name, dims, box in (("g.vti", (7, 4, 3), (-0.5, 1.5, -0.2, 0.2, -0.2, 0.2)),
                            ("b.vti", (5, 3, 3), (0.1, 0.9, -0.1, 0.1, -0.15, 0.15))):
        reader = vtkXMLImageDataReader()
        reader.SetFileName(os.path.join(folder, name))
        reader.Update()
        image = reader.GetOutput()
        check(image.GetDimensions() == dims, name + ": dimensions %s" % (image.GetDimensions(),))
        check(all(math.isclose(a, b, abs_tol=1e-15) for a, b in zip(image.GetBounds(), box)), name + ": bounds")
        data = image.GetPointData()
        v, speed = data.GetArray("Velocity"), data.GetArray("|V|")
        check(v is not None and v.GetNumberOfComponents() == 3 and v.GetNumberOfTuples() == dims[0] * dims[1] * dims[2],
              name + ": Velocity, a vector per point")
        check(speed is not None and speed.GetNumberOfTuples() == v.GetNumberOfTuples(), name + ": |V|")
        check(image.GetFieldData().GetArray("StepCount").GetValue(0) == 2, name + ": StepCount")
        ids = [0, 5, v.GetNumberOfTuples() // 2, v.GetNumberOfTuples() - 1]
        expected = velocities([image.GetPoint(i) for i in ids])
        for i, e in zip(ids, expected):
            check(same(v.GetTuple3(i), e), name + ": velocity at point %d is --velocity's" % i)
            check(math.isclose(speed.GetValue(i), math.sqrt(sum(c * c for c in e)), rel_tol=1e-15), name + ": |V|")

    reader = vtkXMLPolyDataReader()
    reader.SetFileName(os.path.join(folder, "s.vtp"))
    reader.Update()
    poly = reader.GetOutput()
    data = poly.GetPointData()
    v, speed, has = data.GetArray("Velocity"), data.GetArray("|V|"), data.GetArray("HasVelocity")
    check(v is not None and speed is not None and has is not None, "s.vtp: point arrays")
    check(v.GetNumberOfTuples() == poly.GetNumberOfPoints(), "s.vtp: a velocity per point")
    sampled = [i for i in range(poly.GetNumberOfPoints()) if has.GetValue(i) == 1]
    calc = poly.GetNumberOfVerts()
    kinds = poly.GetCellData().GetArray("Kind")
    line = poly.GetCell(poly.GetNumberOfCells() - 1).GetPointIds()
    check(kinds.GetValue(poly.GetNumberOfCells() - 1) == 5, "s.vtp: the streamline is the last cell")
    line_ids = [line.GetId(k) for k in range(line.GetNumberOfIds())]
    check(sampled == list(range(calc)) + line_ids, "s.vtp: velocity at the calc points and the streamline nodes")
    # The calc points' exact texts from the state, and streamline nodes.
    state = json_lines(params + ["--steps", "2", "--state"], folder)[0]["state"]
    args = params + ["--steps", "2"]
    for p in state["calc_points"][:3]:
        args += ["--velocity", ",".join(p)]
    expected = [[float(c) for c in l["velocity"]] for l in json_lines(args, folder)]
    for i, e in enumerate(expected):
        check(same(v.GetTuple3(i), e), "s.vtp: velocity at calc point %d" % i)
    nodes = [line_ids[0], line_ids[len(line_ids) // 2]]
    for i, e in zip(nodes, velocities([poly.GetPoint(i) for i in nodes])):
        # A node's double coordinates are within a rounding of the traced point.
        check(all(math.isclose(a, b, rel_tol=1e-12) for a, b in zip(v.GetTuple3(i), e)),
              "s.vtp: velocity at streamline node %d" % i)

    # A series with a grid: a .vti per written step, indexed in grid.pvd.
    run(params + ["--vtp-series", "ser", "--grid", "4,3,3", "--every", "2", "--steps", "4"], folder)
    import xml.etree.ElementTree as ET
    files = [d.get("file") for d in ET.parse(os.path.join(folder, "ser", "grid.pvd")).getroot().iter("DataSet")]
    check(files == ["step_000002.vti", "step_000004.vti"], "grid.pvd lists the .vti files: %s" % files)
    reader = vtkXMLImageDataReader()
    reader.SetFileName(os.path.join(folder, "ser", "step_000004.vti"))
    reader.Update()
    check(reader.GetOutput().GetFieldData().GetArray("StepCount").GetValue(0) == 4, "step_000004.vti: StepCount")


def convergence_mode(folder):
    result = run(["--convergence", "2", "--cell-flux", "9,16", "--format", "json"], folder, timeout=1200)
    print(result.stderr.strip())
    study = json.loads(result.stdout)["convergence"]
    check([d["rings"] for d in study["discretizations"]] == ["12", "24", "48"], "levels 12, 24, 48 rings")
    reference = 1.0 * 0.4 * 0.4
    checked = 0
    for value in study["values"]:
        x = float(value["name"][2:])
        levels = [float(t) for t in value["levels"]]
        check(len(levels) == 3, value["name"] + ": three levels")
        if not 0 < x < 0.5:
            continue  # the cells of the inflow grid and upstream of it carry no through-flow to compare
        checked += 1
        print("%s: levels %s, order %s, extrapolated %s, gci %s %s" % (
            value["name"], " ".join("%.6f" % l for l in levels), value["observed_order"], value["extrapolated"],
            value["gci"], value["note"]))
        if value["observed_order"] is None or value["note"]:
            check(value["note"] != "", value["name"] + ": no order without a note saying why")
            continue
        # The GCI is a band relative to the finest value. The extrapolation
        # lies within it of U*H*W; the finest value itself does not (0.1578
        # against 0.16 with a band of 0.0015 at x = 0.125): at order 1.55 the
        # levels are not yet where the GCI's error bound holds for f1.
        band = float(value["gci"]) * abs(levels[-1])
        check(abs(float(value["extrapolated"]) - reference) <= band, value["name"] + ": extrapolation within the GCI")
        check(0.5 <= float(value["observed_order"]) <= 4, value["name"] + ": an order in the asymptotic range")
    check(checked == 3, "three sections between the inflow grid and the outlet")


with tempfile.TemporaryDirectory() as folder:
    {"csv": csv_mode, "monitors": monitors_mode, "vtk": vtk_mode, "convergence": convergence_mode}[MODE](folder)

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
