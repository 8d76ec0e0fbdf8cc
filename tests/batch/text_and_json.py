"""The batch driver's text forms against its JSON forms, value for value.

usage: text_and_json.py QUARNEL_BATCH

Every action and diagnostic is run twice with the same options, once as text
and once with --format json. A number of a CSV table is read as the exact
80-bit value it stands for (numpy's longdouble, strtold) and must have the
bits of the JSON's; the rounded texts (the velocity line, the advisor, the
streamline rows, the report's table, the state's lines) must be the JSON's
exact values rounded to their digits. On the JSON side, the error estimate's
difference is the present value less the half-resolution one, and the
convergence study's order, extrapolation and GCI follow from its levels by
their formulas, computed here.
"""
import decimal
import json
import subprocess
import sys

import numpy as np

BATCH = sys.argv[1]
failures = []
TUBE = ["--length", "1.3", "--height", "0.3", "--width", "0.5", "--rings", "8", "--rows", "2", "--cols", "4",
        "--h", "0.04", "--dt", "0.05"]


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(args):
    done = subprocess.run([BATCH] + args, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        print(done.stderr)
        raise SystemExit("quarnel-batch failed: " + " ".join(args))
    return done.stdout


def both(args):
    return run(args), [json.loads(line) for line in run(["--format", "json"] + args).splitlines() if line.strip()]


def bits(text):
    a = np.array([np.longdouble(text)])
    return a.view(np.uint8)[:10].tobytes()


def rounded(text, digits):
    """The exact value of a JSON number text rounded to `digits` decimals, as
    the window's fixed-point fields print it (a negative value that rounds to
    zero keeps its sign)."""
    return format(decimal.Decimal(text).quantize(decimal.Decimal(1).scaleb(-digits), decimal.ROUND_HALF_EVEN), "f")


# --- The diagnostics' CSV tables ------------------------------------------------------

WALLS = ["y = +H/2", "z = +W/2", "y = -H/2", "z = -W/2"]
TEXT_COLUMNS = {"value", "wall_name", "note", "verdict", "ladder", "verdict_note"}
# The convergence table's columns of one cell per level, ';' between them.
LEVEL_LIST_COLUMNS = {"on_frame": "flag", "skipped_frames": "count", "skipped_share": "share"}


def table_of(key, d):
    """The CSV header and rows a JSON object stands for, in the documented
    column order."""
    flags = lambda p: [p["skipped_frames"], p["near_frame"]]
    share = lambda p: [p["skipped_share"], p["skipped_matters"]]
    names = ["skipped_frames", "near_frame"]
    shares = ["skipped_share", "skipped_matters"]
    if key == "profile":
        return (["x", "y", "z", "vx", "vy", "vz", "speed", "cp"] + names
                + ["skipped_vx", "skipped_vy", "skipped_vz", "skipped_speed"] + shares,
                [p["p"] + p["v"] + [p["speed"], p["cp"]] + flags(p) + p["skipped_v"] + [p["skipped_speed"]] + share(p)
                 for p in d["points"]])
    if key == "flux":
        return (["x", "flux", "on_frame"] + names + ["skipped_flux"] + shares + ["exact_flux"],
                [[s["x"], s["flux"], s["on_frame"]] + flags(s) + [s["skipped_flux"]] + share(s) + [s["exact_flux"]]
                 for s in d["sections"]])
    if key == "wall_leak":
        return (["wall", "wall_name", "i", "j", "x", "y", "z", "vn"] + names + ["skipped_vn"] + shares,
                [[WALLS.index(p["wall"]), p["wall"], p["i"], p["j"]] + p["p"] + [p["vn"]] + flags(p)
                 + [p["skipped_vn"]] + share(p) for p in d["points"]])
    if key == "cell_flux":
        return (["x", "cell_from", "cell_to", "cell_flux"] + names + ["skipped_flux"] + shares + ["exact_cell_flux"],
                [[s["x"]] + s["cell"] + [s["flux"]] + flags(s) + [s["skipped_flux"]] + share(s) + [s["exact_flux"]]
                 for s in d["sections"]])
    if key == "wall_panels":
        return (["wall", "wall_name", "panel", "x_from", "x_to", "flow"] + names + ["skipped_flow"] + shares,
                [[WALLS.index(p["wall"]), p["wall"], p["panel"]] + p["x"] + [p["flow"]] + flags(p)
                 + [p["skipped_flow"]] + share(p) for p in d["panels"]])
    if key == "error_estimate":
        return (["value", "present", "half_resolution", "difference"],
                [[v["name"], v["value"], v["half_resolution"], v["difference"]] for v in d["values"]])
    if key == "convergence":
        levels = len(d["discretizations"])
        ladder = ["ladder"] if "ladder" in d else []
        return (["value"] + ["level_%d" % k for k in range(levels)]
                + ["observed_order", "extrapolated", "gci", "note", "orders", "asymptotic_ratio", "verdict"] + ladder
                + ["on_frame", "skipped_frames", "skipped_share", "verdict_note"],
                [[v["name"]] + v["levels"]
                 + [v["observed_order"], v["extrapolated"], v["gci"], v["note"], v["orders"], v["asymptotic_ratio"],
                    v["verdict"]] + ([d["ladder"]] if ladder else [])
                 + [v["on_frame"], v["skipped_frames"], v["skipped_share"], v["verdict_note"]]
                 for v in d["values"]])
    raise SystemExit("no table for " + key)


def same_cell(column, text, value):
    if column == "wall_name":
        return text == value.replace(" ", "")
    if column in TEXT_COLUMNS:
        return text == value
    if column in LEVEL_LIST_COLUMNS and isinstance(value, list):
        cells = text.split(";") if text else []
        return len(cells) == len(value) and all(same_cell(LEVEL_LIST_COLUMNS[column], c, v)
                                                for c, v in zip(cells, value))
    if column == "orders":
        if not value:
            return text == ""
        cells = text.split(";")
        return len(cells) == len(value) and all(same_cell("order", c, v) for c, v in zip(cells, value))
    if value is None:
        return text == ""
    if isinstance(value, bool):
        return text == str(int(value))
    if isinstance(value, int):
        return text == str(value)
    return bits(text) == bits(value)


def compare_tables(name, text, lines):
    """The text's CSV tables, one after another, against the JSON lines."""
    tables, rows = [], None
    for line in text.splitlines():
        cells = line.split(",")
        if cells[0] in ("x", "wall", "value"):
            rows = []
            tables.append((cells, rows))
        else:
            rows.append(cells)
    check(len(tables) == len(lines), "%s: %d tables for %d JSON lines" % (name, len(tables), len(lines)))
    for (header, rows), line in zip(tables, lines):
        key, d = next(iter(line.items()))
        columns, expected = table_of(key, d)
        where = name + ", " + key
        check(header == columns, "%s: header %s" % (where, header))
        check(len(rows) == len(expected), "%s: %d rows for %d" % (where, len(rows), len(expected)))
        for k, (row, values) in enumerate(zip(rows, expected)):
            check(len(row) == len(values), "%s, row %d: %d cells" % (where, k, len(row)))
            for column, cell, value in zip(columns, row, values):
                check(same_cell(column, cell, value), "%s, row %d, %s: text %r, JSON %r" % (where, k, column, cell, value))


def check_error_estimate(name, lines):
    for line in lines:
        if "error_estimate" not in line:
            continue
        for v in line["error_estimate"]["values"]:
            difference = np.longdouble(v["value"]) - np.longdouble(v["half_resolution"])
            check(bits(v["difference"]) == np.array([difference]).view(np.uint8)[:10].tobytes(),
                  "%s, %s: the difference is the present less the half-resolution value" % (name, v["name"]))


def check_convergence(name, lines):
    """p = ln((f3 - f2) / (f2 - f1)) / ln 2 from the last three levels (f1
    the finest), f1 + (f1 - f2) / (2^p - 1) and 1.25 |(f2 - f1) / f1| / (2^p -
    1); no order where the changes alternate in sign or stop, a note where p
    lies outside 0.5 ... 4; no extrapolation or GCI for an order of 0 or
    below; no order at all where every change is at rounding level (here, with
    a speed and sizes near 1, far below 1e-12)."""
    checked = 0
    for line in lines:
        if "convergence" not in line:
            continue
        study = line["convergence"]
        for v in study["values"]:
            f3, f2, f1 = (np.longdouble(t) for t in v["levels"][-3:])
            ratio = (f3 - f2) / (f2 - f1) if f2 != f1 else np.longdouble(-1)
            where = "%s, %s" % (name, v["name"])
            changes = [abs(np.longdouble(a) - np.longdouble(b)) for a, b in zip(v["levels"], v["levels"][1:])]
            if v["verdict"] == "at rounding level":
                check(v["observed_order"] is None or f1 == f2 == f3, where + ": no order at rounding level")
                check(max(changes) < 1e-12, where + ": judged at rounding level with changes %s" % max(changes))
                continue
            check(max(changes) > 1e-15, where + ": changes %s not judged at rounding level" % max(changes))
            if not ratio > 0:
                check(v["verdict"] == "no order: changes alternate", where + ": verdict " + v["verdict"])
            elif len(v["levels"]) == 3:
                check(v["verdict"] == "too few levels to judge", where + ": three levels judged " + v["verdict"])
            if not ratio > 0:
                check(v["observed_order"] is None and v["note"] != "", where + ": no order, a note")
                continue
            p = np.log(ratio) / np.log(np.longdouble(2))
            check(v["observed_order"] is not None, where + ": an order")
            if v["observed_order"] is None:
                continue
            checked += 1
            tolerance = 1e-15
            got = np.longdouble(v["observed_order"])
            check(abs(got - p) <= tolerance * max(1, abs(p)), where + ": order %s, formula %s" % (got, p))
            if not p > 0:
                check(v["extrapolated"] is None and v["gci"] is None, where + ": no extrapolation or GCI for p %s" % p)
                continue
            extrapolated = f1 + (f1 - f2) / (2 ** p - 1)
            check(abs(np.longdouble(v["extrapolated"]) - extrapolated) <= tolerance * abs(f1 - f2) * 10 + 1e-18 * abs(f1),
                  where + ": extrapolated %s, formula %s" % (v["extrapolated"], extrapolated))
            if f1 == 0:
                check(v["gci"] is None and v["note"] != "", where + ": no relative GCI of a zero")
                continue
            gci = np.longdouble(study["safety_factor"]) * abs((f2 - f1) / f1) / (2 ** p - 1)
            check(abs(np.longdouble(v["gci"]) - gci) <= 1e-14 * abs(gci), where + ": gci %s, formula %s" % (v["gci"], gci))
            check(np.longdouble(study["safety_factor"]) == np.longdouble("1.25"), where + ": safety factor 1.25")
            check((v["note"] != "") == (not 0.5 <= p <= 4), where + ": a note exactly outside 0.5 ... 4 (p %s)" % p)
    check(checked > 0, name + ": some orders to check")


def direct_values(level, diagnostic):
    """The values a study of levels takes for a diagnostic, from a steady run
    of the non-square tube at the level's rings, rows, cols and h; the wall
    leak's are those of its panels, between that level's rings."""
    params = TUBE[:6] + ["--rings", level[0], "--rows", level[1], "--cols", level[2], "--h", level[3]]
    key = {"wall_leak": "wall_panels"}.get(diagnostic, diagnostic)
    line = [json.loads(t) for t in run(params + ["--format", "json"] + DIAGNOSTICS).splitlines()]
    d = next(l[key] for l in line if key in l)
    columns, rows = table_of(key, d)
    value_columns = {"profile": ["vx", "vy", "vz"], "flux": ["flux"], "cell_flux": ["cell_flux"],
                     "wall_panels": ["flow"]}[key]
    return [row[columns.index(c)] for row in rows for c in value_columns]


U_H_W = np.longdouble("0.3") * np.longdouble("0.5")
DIAGNOSTICS = ["--profile", "0.2,-0.149,-0.249,0.2,0.149,0.249,5", "--flux", "5,3", "--wall-leak", "2",
               "--cell-flux", "3,2", "--wall-panels"]
for name, args in (
        ("diagnostics", TUBE + ["--steps", "2"] + DIAGNOSTICS),
        ("error estimate", TUBE + ["--steps", "2", "--error-estimate"] + DIAGNOSTICS),
        ("convergence", TUBE[:6] + ["--rings", "4", "--rows", "1", "--cols", "2", "--h", "0.08", "--convergence", "2"]
         + DIAGNOSTICS)):
    text, lines = both(args)
    compare_tables(name, text, lines)
    check_error_estimate(name, lines)
    if name == "error estimate":
        # The half-resolution values are those of a steady run of the halved
        # parameters themselves: 4 rings, 1 x 2 inflow frames, h 0.08.
        estimates = [line["error_estimate"] for line in lines if "error_estimate" in line]
        check(len(estimates) == 5, "error estimate: one for each diagnostic")
        for estimate in estimates:
            check(estimate["half_resolution"] == {"rings": "4", "rows": "1", "cols": "2", "h": "0.08"},
                  "error estimate: the halved parameters %s" % estimate["half_resolution"])
            check([v["half_resolution"] for v in estimate["values"]] == direct_values(("4", "1", "2", "0.08"),
                                                                                      estimate["diagnostic"]),
                  "error estimate, %s: the half-resolution values are a run at the halved parameters" %
                  estimate["diagnostic"])
    if name == "convergence":
        # Each level's values are those of a steady run of its parameters.
        studies = [line["convergence"] for line in lines if "convergence" in line]
        check(len(studies) == 5, "convergence: one for each diagnostic")
        for study in studies:
            levels = [(d["rings"], d["rows"], d["cols"], d["h"]) for d in study["discretizations"]]
            check(levels == [("4", "1", "2", "0.08"), ("8", "2", "4", "0.04"), ("16", "4", "8", "0.02")],
                  "convergence: the levels %s" % levels)
            for k, level in enumerate(levels):
                got, expected = [v["levels"][k] for v in study["values"]], direct_values(level, study["diagnostic"])
                if study["diagnostic"] in ("wall_leak", "wall_panels") and k > 0:
                    # A finer level's flows summed over the coarsest level's
                    # panels: 2^k of its own panels to each.
                    n = 2 ** k
                    expected = [sum(np.longdouble(t) for t in expected[i:i + n]) for i in range(0, len(expected), n)]
                    check(len(got) == len(expected) and all(
                        abs(np.longdouble(a) - b) <= 1e-15 * U_H_W for a, b in zip(got, expected)),
                          "convergence, %s: level %d is the sum of a run's panels: %s" % (study["diagnostic"], k, max(abs(float(np.longdouble(a) - b)) for a, b in zip(got, expected))))
                    continue
                check(got == expected, "convergence, %s: level %d is a run at its parameters" % (study["diagnostic"], k))
    if name == "convergence":
        check_convergence(name, lines)

# --- The window's texts: velocity, advisor, streamline, report, state -----------------

args = TUBE + ["--steps", "3", "--velocity", "0.1,0.05,-0.02", "--advisor", "--streamline", "0.1,0.05,-0.1,0.2,0.05",
               "--report", "--state"]
text, lines = both(args)
by_key = {next(iter(line)): next(iter(line.values())) for line in lines}
out = text.splitlines()
v = by_key["velocity"]
check(out[0] == "Скорость: Vx = %s, Vy = %s, Vz = %s" % tuple(rounded(c, 4) for c in v), "velocity: " + out[0])
check(out[1:4] == [rounded(a, 5) for a in by_key["advisor"]], "advisor: %s" % out[1:4])
points = by_key["streamline"]
check(out[4:4 + len(points)] == ["\t".join(rounded(c, 6) for c in p) for p in points], "streamline rows")
rest = out[4 + len(points):]
state = by_key["state"]
# The report's table: each calc point and its velocity (the driver's
# --velocity there), then each frame's intensity, four decimals.
velocities = [line["velocity"] for line in json.loads("[" + ",".join(
    run(["--format", "json"] + TUBE + ["--steps", "3"] + sum((["--velocity", ",".join(p)] for p in state["calc_points"]),
                                                           [])).splitlines()) + "]")]
report = by_key["report"].splitlines()
check(rest[:len(report)] == report, "the report's text is the JSON's report")
rows = [r for r in report if r[:3].strip().isdigit() and "|(" in r]
check(len(rows) == len(state["calc_points"]), "report: a row per calc point")
for k, (row, p, vel) in enumerate(zip(rows, state["calc_points"], velocities)):
    numbers = row.split("|")[1:3]
    check(numbers[0] == "(%s)" % ", ".join("%7s" % rounded(c, 4) for c in p), "report row %d point: %s" % (k, numbers[0]))
    check(numbers[1] == "(%s)" % ", ".join("%7s" % rounded(c, 4) for c in vel), "report row %d velocity: %s" % (k, numbers[1]))
gammas = [r for r in report if r[:13].strip().isdigit() and r.count("|") == 2]
check(len(gammas) == len(state["gammas"]), "report: a row per frame's intensity")
for k, (row, g) in enumerate(zip(gammas, state["gammas"])):
    check(int(row[:13]) == k and row.split("|")[1].strip() == rounded(g, 4), "report intensity %d: %s" % (k, row))
lines_of_state = rest[len(report):]
check(len(lines_of_state) == 4, "state: four lines, not %d" % len(lines_of_state))
check(lines_of_state[0] == "tube: length 1.3, height 0.3, width 0.5, inflow speed 1", "state: " + lines_of_state[0])
check(lines_of_state[1] == "discretization: 8 ring frames, 2 x 4 inflow frames, h 0.04", "state: " + lines_of_state[1])
check(lines_of_state[2] == "steps: %d, model time %s" % (state["step_count"], decimal.Decimal(state["model_time"]).normalize()),
      "state: " + lines_of_state[2])
check(lines_of_state[3] == "bound frames: %d, free frames: %d" % (len(state["gammas"]), len(state["free_frames"])),
      "state: " + lines_of_state[3])

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
