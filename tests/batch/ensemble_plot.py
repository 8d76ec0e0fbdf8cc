"""The ensemble's CSV read by pandas and drawn by examples/ensemble_plot.py:
every mean lies within its extremes, every spread is zero or more, and the
plot is written."""
import os
import subprocess
import sys
import tempfile

import pandas

batch, example = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "m.csv")
    subprocess.run([batch, "--rings", "4", "--rows", "2", "--cols", "2", "--ensemble", "3", "--monitor", path,
                    "--steps", "10"], check=True, stdout=subprocess.DEVNULL)
    table = pandas.read_csv(path)
    assert len(table) == 11 and (table["realisations"] == 3).all(), table
    for name in ("time", "circulation", "shed", "outlet_vx"):
        mean, low, high = table[f"{name}_mean"], table[f"{name}_min"], table[f"{name}_max"]
        assert ((low <= mean) & (mean <= high)).all(), name
        assert (table[f"{name}_spread"] >= 0).all(), name
    assert table["time_spread"].iloc[-1] > 0
    picture = os.path.join(folder, "circulation.png")
    subprocess.run([sys.executable, example, path, "circulation", picture], check=True)
    assert os.path.getsize(picture) > 1000
    bad = subprocess.run([sys.executable, example, path, "nothing", picture], capture_output=True, text=True)
    assert bad.returncode != 0 and "circulation" in bad.stderr, bad.stderr
print("ensemble table and plot: ok")
