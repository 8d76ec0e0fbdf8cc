"""Close passes with a vortex core: 1000 steps at the initial parameters with
a core on the free frames' ribs, in three realisations (the time step 0.04
and its two neighbouring 80-bit values, one unit in the last place up and
down), each watched by the pass monitor of quarnel-batch (--monitor-passes).

    /usr/bin/python3 bench/core/core_passes.py build/app/batch/quarnel-batch \\
        [--core rosenhead-moore,0.5] [--steps 1000] [--out DIR]

For every realisation it prints the time-step text, the corner-steps faster
than 10 U (the sum of fast_corners), the fastest corner over the run in
units of the inflow speed U (fastest_corner_u) and its step, and the first
step with a corner faster than 50 U, if any; then how many realisations had
no corner faster than 50 U. The three runs go side by side, one process
each; the monitors are left in DIR (a temporary folder by default).
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np

LIMIT = 50.0


def neighbours(text):
    """The time-step text and the texts of its two neighbouring long doubles
    (numpy's shortest text that reads back to each, which the batch driver
    reads to the same value)."""
    dt = np.longdouble(text)
    up = np.nextafter(dt, np.longdouble(1))
    down = np.nextafter(dt, np.longdouble(0))
    return [(0, text), (+1, np.format_float_positional(up, unique=True)),
            (-1, np.format_float_positional(down, unique=True))]


def read_monitor(path):
    with open(path, newline="") as f:
        rows = [row for row in csv.DictReader(line for line in f if not line.startswith("#"))]
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("batch")
    parser.add_argument("--core", default="rosenhead-moore,0.5")
    parser.add_argument("--steps", type=int, default=1000)
    parser.add_argument("--dt", default="0.04")
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    out = args.out or tempfile.mkdtemp(prefix="quarnel-core-passes-")
    os.makedirs(out, exist_ok=True)
    runs = []
    for ulps, text in neighbours(args.dt):
        monitor = os.path.join(out, "passes_%+d.csv" % ulps)
        command = [args.batch, "--dt", text, "--monitor", monitor, "--monitor-passes", "--steps", str(args.steps)]
        if args.core != "none":
            command[1:1] = ["--core", args.core]
        runs.append((ulps, text, monitor, subprocess.Popen(command, stdout=subprocess.DEVNULL)))
    calm = 0
    print("core %s, %d steps; monitors in %s" % (args.core, args.steps, out))
    print("| dt (ulp) | dt text | corner-steps > 10 U | fastest corner / U | at step | first step > %g U |" % LIMIT)
    print("|---|---|---|---|---|---|")
    for ulps, text, monitor, process in runs:
        if process.wait() != 0:
            sys.exit("quarnel-batch failed for dt %s" % text)
        rows = read_monitor(monitor)
        # The state before the first step has no free corner: empty cells.
        fast = sum(int(row["fast_corners"] or 0) for row in rows)
        speeds = [(float(row["fastest_corner_u"]), int(row["step"])) for row in rows if row["fastest_corner_u"]]
        fastest, at = max(speeds)
        first = next((step for speed, step in speeds if speed > LIMIT), None)
        if first is None:
            calm += 1
        print("| %+d | %s | %d | %.3g | %d | %s |" % (ulps, text, fast, fastest, at, "none" if first is None else first))
    print("%d of %d realisations have no corner faster than %g U" % (calm, len(runs), LIMIT))


if __name__ == "__main__":
    main()
