#!/usr/bin/env python3
"""Plot one monitor of an ensemble over time: its mean, a band of one spread
(standard deviation) either side, and its extremes over the realisations.

    quarnel-batch --ensemble 8 --monitor m.csv --steps 400
    python3 examples/ensemble_plot.py m.csv circulation circulation.png

The columns of the file are step, realisations, then NAME_mean,
NAME_spread, NAME_min and NAME_max for every monitor column (time,
circulation, flux_at_X, ...); NAME is one of those monitor names. The x axis
is the realisations' mean model time. Without an output file the plot is
shown in a window.
"""
import csv
import sys


def read_columns(path, name):
    with open(path, newline="") as f:
        # A study with model variants names them on a first comment line.
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    if not rows:
        raise SystemExit(f"{path} holds no rows")
    wanted = [f"{name}_{figure}" for figure in ("mean", "spread", "min", "max")]
    missing = [c for c in wanted + ["time_mean"] if c not in rows[0]]
    if missing:
        names = sorted({c.rsplit("_", 1)[0] for c in rows[0] if c.endswith("_mean")})
        raise SystemExit(f"{path} has no column {missing[0]}; the monitors there are: {', '.join(names)}")

    def column(c):
        return [float(r[c]) if r[c] != "" else float("nan") for r in rows]

    return column("time_mean"), [column(c) for c in wanted], int(rows[0]["realisations"])


def main(argv):
    if len(argv) not in (3, 4):
        raise SystemExit(__doc__)
    path, name = argv[1], argv[2]
    time, (mean, spread, low, high), count = read_columns(path, name)
    import matplotlib

    if len(argv) == 4:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(8, 4.5))
    ax.fill_between(time, [m - s for m, s in zip(mean, spread)], [m + s for m, s in zip(mean, spread)],
                    alpha=0.3, label="mean ± spread")
    ax.plot(time, mean, label="mean")
    ax.plot(time, low, "k--", linewidth=0.8, label="min, max")
    ax.plot(time, high, "k--", linewidth=0.8)
    ax.set_xlabel("model time")
    ax.set_ylabel(name)
    ax.set_title(f"{name} over {count} realisations")
    ax.legend()
    fig.tight_layout()
    if len(argv) == 4:
        fig.savefig(argv[3], dpi=100)
    else:
        plt.show()


if __name__ == "__main__":
    main(sys.argv)
