"""The velocity across the tube's outlet as the wake grows: quarnel's study in
Python, drawn with matplotlib.

    PYTHONPATH=build/python /usr/bin/python3 examples/velocity_profile.py [OUT.png]

The study is the program's default tube (1.0 x 0.4 x 0.4, 12 rings, 6 x 6
inflow frames, h 0.05). After 0, 10, 25 and 50 time steps the axial velocity
is sampled on a line across the tube at x = 0.45, just inside the outlet
(x = 0.5), where the free frames shed there change the flow. Points within h
of a frame, where the velocity is not to be trusted, are drawn hollow.
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import quarnel  # noqa: E402


def main(out="velocity_profile.png"):
    study = quarnel.Study()
    fig, ax = plt.subplots(figsize=(7.5, 4.5), dpi=100)
    done = 0
    for steps in (0, 10, 25, 50):
        study.step(steps - done)
        done = steps
        # 121 points from wall to wall, the ends 1 mm inside.
        p = study.profile(["0.45", "-0.199", "0"], ["0.45", "0.199", "0"], 121)
        y, vx = p["y"].astype(float), p["vx"].astype(float)
        near = p["near_frame"]
        line, = ax.plot(y, vx, label=f"{steps} steps, t = {float(study.model_time):g}")
        ax.plot(y[near], vx[near], "o", mfc="none", ms=4, color=line.get_color())
    ax.set_xlabel("y (z = 0, x = 0.45)")
    ax.set_ylabel("axial velocity $V_x$")
    ax.set_title("Velocity across the tube near the outlet as the wake grows")
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(out)
    print(out)


if __name__ == "__main__":
    main(*sys.argv[1:])
