"""The batch driver's files say what they are: every CSV table it writes
(the exact and the fast mode's exports, the monitors) reads with pandas'
defaults and has a sidecar naming the study, whose settings, step and time
are those of the study file saved at the same moment; the .pvd indexes hold
the same description and give each step's time as a short label of the
file's exact time; the monitors' flux_at_X columns are labels of the exact
sections in their sidecar; --describe prints the sidecars' description. An ensemble's monitors say their columns' units. The tables it prints read
with pandas' defaults in the fast mode too.

usage: self_describing.py QUARNEL_BATCH CSV_CHECKER
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

BATCH, CHECKER = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(args, cwd):
    result = subprocess.run([BATCH] + args, cwd=cwd, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        print(result.stderr)
        raise SystemExit("quarnel-batch failed: " + " ".join(args))
    return result.stdout


def neighbours(d):
    # The doubles next to d, through its bits (math.nextafter is Python 3.9+).
    bits = struct.unpack("<q", struct.pack("<d", d))[0]
    return {struct.unpack("<d", struct.pack("<q", bits + k))[0] for k in (-1, 0, 1)}


def is_label_of(label, exact):
    # The label reads back to the exact value's double or one next to it,
    # and is no longer than that double's shortest text.
    d = float(exact)
    return float(label) in neighbours(d) and len(label) <= len(repr(d))


def vtp_time(path):
    # The TimeValue field of a .vtp, read from its XML (ASCII arrays).
    root = ET.parse(path).getroot()
    for array in root.iter("DataArray"):
        if array.get("Name") == "TimeValue":
            return array.text.split()[0]
    return None


try:
    import pandas
except ImportError as error:
    print("pandas is missing (python3-pandas):", error)
    sys.exit(77)

version = run(["--version"], ".").split()[1]
PARAMS = ["--rings", "6", "--rows", "2", "--cols", "3", "--dt", "0.07", "--wake-length", "0.9"]
for fast in ([], ["--fast=1e-4"]):
    mode = "fast" if fast else "exact"
    with tempfile.TemporaryDirectory() as folder:
        states = [json.loads(line) for line in run(
            PARAMS + fast + ["--monitor", "m.csv", "--monitor-passes", "--monitor-divergence", "--vtp-series", "ser",
                             "--grid", "4,3,3", "--streamline", "0.05,0.01,0.02,0.3,0.05", "--steps", "7",
                             "--export-csv", "t.csv", "--save", "s.quarnel", "--format", "json", "--state",
                             "--describe"],
            folder).splitlines()]
        state = states[-2]["state"]
        described = states[-1]["study"]
        with open(os.path.join(folder, "s.quarnel"), encoding="utf-8") as f:
            saved = json.load(f)
        tables = [os.path.join(folder, name) for name in ("t-streamlines.csv", "t-inflow.csv", "m.csv")]
        checked = subprocess.run([sys.executable, CHECKER] + tables, capture_output=True, text=True, timeout=120)
        check(checked.returncode == 0, mode + ": " + checked.stdout + checked.stderr)
        for table in tables:
            with open(os.path.splitext(table)[0] + ".json", encoding="utf-8") as f:
                study = json.load(f)["study"]
            name = mode + " " + os.path.basename(table)
            check(study["settings"] == saved["settings"], name + ": the settings are the study file's")
            check(study["step_count"] == saved["step_count"] == state["step_count"], name + ": the step")
            check(study["model_time"] == saved["model_time"] == state["model_time"], name + ": the model time")
            check(is_label_of(study["model_time_label"], study["model_time"]), name + ": the time's label")
            check(study["version"] == version, name + ": the version is --version's")
            check(("fast_error" in study) == bool(fast), name + ": the fast error record in the fast mode only")
            check(study == described, name + ": the study --describe prints")
            check("model_variants" not in study, name + ": the default model names no variant")
        with open(os.path.join(folder, "t-inflow.csv"), encoding="utf-8") as f:
            check(f.readline().startswith("N,x,y,z,"), mode + ": the inflow table starts with its header")

        # The monitors' sections: labels in the header, exact in the sidecar.
        with open(os.path.join(folder, "m.json"), encoding="utf-8") as f:
            monitors = json.load(f)
        frame = pandas.read_csv(os.path.join(folder, "m.csv"))
        labels = [c[len("flux_at_"):] for c in frame.columns if c.startswith("flux_at_")]
        check(len(labels) == len(monitors["flux_sections"]) == 1, mode + ": one section")
        for label, exact in zip(labels, monitors["flux_sections"]):
            check(is_label_of(label, exact), mode + ": flux_at_%s labels %s" % (label, exact))
        check(list(monitors["columns"]) == list(frame.columns), mode + ": the sidecar's columns are the table's")
        check(list(frame["step"]) == list(range(8)), mode + ": a row per step")

        # The indexes: a label per file of its exact time, and the study.
        for index, extension in (("series.pvd", ".vtp"), ("grid.pvd", ".vti")):
            root = ET.parse(os.path.join(folder, "ser", index)).getroot()
            datasets = root.findall("./Collection/DataSet")
            check([d.get("file") for d in datasets] == ["step_%06d%s" % (k, extension) for k in range(1, 8)],
                  mode + " " + index + ": the steps")
            if extension == ".vtp":
                for d in datasets:
                    exact = vtp_time(os.path.join(folder, "ser", d.get("file")))
                    check(is_label_of(d.get("timestep"), exact),
                          "%s %s: timestep %s labels TimeValue %s" % (mode, d.get("file"), d.get("timestep"), exact))
            description = root.find("./StudyDescription")
            check(description is not None and description.get("type") == "application/json",
                  mode + " " + index + ": a description")
            if description is not None:
                study = json.loads(description.text)
                check(study["settings"] == saved["settings"] and study["step_count"] == 7 and
                      study["model_time"] == saved["model_time"], mode + " " + index + ": the study at its last step")

        # An ensemble's monitors: the figures of each monitor, in its unit.
        run(PARAMS + fast + ["--ensemble", "2", "--monitor", "e.csv", "--steps", "2"], folder)
        checked = subprocess.run([sys.executable, CHECKER, os.path.join(folder, "e.csv")], capture_output=True,
                                 text=True, timeout=120)
        check(checked.returncode == 0, mode + " ensemble: " + checked.stdout + checked.stderr)
        with open(os.path.join(folder, "e.json"), encoding="utf-8") as f:
            columns = json.load(f)["columns"]
        check(list(columns) == list(pandas.read_csv(os.path.join(folder, "e.csv")).columns) and
              columns["time_mean"] == "s" and columns["outlet_speed_spread"] == "m/s" and
              columns[[c for c in columns if c.startswith("flux_at_")][0]] == "m^3/s",
              mode + " ensemble: the columns' units")

        # A table printed on the standard output, kept as a file.
        for option in (["--profile", "-0.4,0.01,0,0.4,0.01,0,5"], ["--wall-panels"]):
            path = os.path.join(folder, "printed.csv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(run(PARAMS + fast + ["--steps", "2"] + option, folder))
            printed = pandas.read_csv(path)
            check(len(printed) > 0 and printed["skipped_frames"].dtype.kind == "i",
                  mode + " " + option[0] + ": read with the defaults")

if failures:
    sys.exit(1)
