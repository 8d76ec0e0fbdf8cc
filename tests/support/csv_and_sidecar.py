"""Checks CSV tables as a data-frame user reads them, and their sidecars.

usage: csv_and_sidecar.py TABLE.csv...

Each table must be read by pandas.read_csv with its default arguments into
the columns its first line names, a row per line after it, every column that
holds a number read as numbers (a column of text holds no cell that reads as
a number), and must have beside it TABLE.json: one JSON object whose "study"
names the program's version, the units, the step, the model time and every
setting.

Exit status 77 (a skipped test) when pandas is missing, 1 when a check fails.
"""
import json
import math
import os
import sys

try:
    import pandas
except ImportError as error:
    print("pandas is missing (python3-pandas):", error)
    sys.exit(77)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def reads_as_number(cell):
    try:
        float(cell)
    except (TypeError, ValueError):
        return False
    return True


def check_table(path):
    name = os.path.basename(path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    header = lines[0].split(",")
    frame = pandas.read_csv(path)
    check(list(frame.columns) == header, name + ": the header is the column names")
    check(len(frame) == len(lines) - 1, name + ": a row per line after the header")
    for column in frame.columns:
        values = frame[column]
        if values.dtype.kind in "iuf":
            continue
        numeric = [v for v in values.dropna() if reads_as_number(v)]
        check(not numeric, "%s: column %s holds numbers read as text (%r)" % (name, column, numeric[:3]))

    sidecar = os.path.splitext(path)[0] + ".json"
    check(os.path.isfile(sidecar), name + ": a sidecar " + os.path.basename(sidecar))
    if not os.path.isfile(sidecar):
        return
    with open(sidecar, encoding="utf-8") as f:
        notes = json.load(f)
    study = notes.get("study", {})
    check(study.get("program") == "Quarnel" and study.get("version"), name + ": the program and its version")
    check(study.get("units", {}).get("length") == "m" and study["units"].get("velocity") == "m/s" and
          study["units"].get("time") == "s", name + ": the units")
    check(isinstance(study.get("step_count"), int), name + ": the step")
    time = study.get("model_time")
    check(isinstance(time, str) and math.isfinite(float(time)), name + ": the model time")
    label = study.get("model_time_label")
    check(isinstance(label, str) and abs(float(label) - float(time)) <= 4e-16 * max(1.0, abs(float(time))),
          name + ": the model time's label is the time")
    settings = study.get("settings", {})
    for key in ("length", "height", "width", "speed", "rings", "rows", "cols", "h", "time_step", "wake_length",
                "fast", "fast_tolerance"):
        check(key in settings, name + ": the setting " + key)


for table in sys.argv[1:]:
    check_table(table)
sys.exit(1 if failures else 0)
