"""quarnel-batch --convergence K --cell-flux 5,16 at the initial parameters,
K = 1, 2, 3 (levels up to 96 rings): the cell next to the inflow grid is
marked "proximity rule does not refine" at every K; K = 1 and 2 say they
cannot judge; at K = 3 the interior cells give an order within 0.8 to 1.25
with the verdict "asymptotic" or a note that says why not; no GCI is
negative. Usage: proximity_verdicts.py QUARNEL_BATCH"""
import json
import subprocess
import sys

NOTE = "proximity rule does not refine"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


for K in (1, 2, 3):
    out = subprocess.run([sys.argv[1], "--convergence", str(K), "--cell-flux", "5,16", "--format", "json"],
                         capture_output=True, text=True, check=True).stdout
    study = json.loads(out)["convergence"]
    values = {v["name"]: v for v in study["values"]}
    check(len(study["discretizations"]) == K + 1, "K = %d: levels" % K)
    for name, v in values.items():
        where = "K = %d, %s" % (K, name)
        check(len(v["skipped_share"]) == K + 1 and len(v["on_frame"]) == K + 1, where + ": flags of every level")
        check(v["gci"] is None or float(v["gci"]) >= 0, where + ": negative GCI " + str(v["gci"]))
        check((NOTE in v["verdict_note"]) == (name == "x=0"), where + ": note " + repr(v["verdict_note"]))
        if K < 3:
            check(v["verdict"] == "too few levels to judge" or v["observed_order"] is None,
                  where + ": verdict " + v["verdict"])
    if K == 3:
        for name in ("x=-0.25", "x=0.25"):
            v = values[name]
            p = float(v["observed_order"])
            check(0.8 <= p <= 1.25, "K = 3, %s: order %g" % (name, p))
            check(v["verdict"] == "asymptotic" or v["note"] or v["verdict_note"],
                  "K = 3, %s: %s without a note" % (name, v["verdict"]))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
