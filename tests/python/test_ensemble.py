"""Study.monitors: the batch driver's --monitor file and, with ensemble=M,
its --ensemble M form, value for value and bit for bit, read back from the
driver's CSV by numpy; the study keeps the steps, the copies are not kept."""
import csv
import math
import subprocess

import numpy as np

import pytest
import quarnel
from conftest import BATCH, bits

SMALL = ["--rings", "4", "--rows", "2", "--cols", "2"]


def batch_csv(tmp_path, *args):
    path = tmp_path / "m.csv"
    done = subprocess.run([BATCH, *SMALL, "--monitor", str(path), *args], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def assert_table_is(table, rows):
    assert list(table) == list(rows[0])
    assert len(table["step"]) == len(rows)
    for name, column in table.items():
        texts = [row[name] for row in rows]
        if column.dtype == np.int64:
            assert column.tolist() == [int(t) for t in texts], name
        else:
            expected = np.array([t if t else "nan" for t in texts], dtype=np.longdouble)
            assert bits(column) == bits(expected), name


@pytest.mark.parametrize("ensemble, ulps", [(None, 1), (1, 1), (3, 2)])
def test_monitors_are_the_batch_drivers(tmp_path, ensemble, ulps):
    s = quarnel.Study(rings=4, rows=2, cols=2)
    table = s.monitors(8, ensemble=ensemble, ulps=ulps, passes=True)
    args = ["--monitor-passes", "--steps", "8"]
    if ensemble is not None:
        args = ["--ensemble", f"{ensemble},{ulps}"] + args
    assert_table_is(table, batch_csv(tmp_path, *args))
    assert s.step_count == 8
    assert isinstance(table.to_frame(), object)


def test_one_realisation_is_the_plain_run_and_bad_counts_are_refused():
    plain = quarnel.Study(rings=4, rows=2, cols=2).monitors(6)
    one = quarnel.Study(rings=4, rows=2, cols=2).monitors(6, ensemble=1)
    for name in ["circulation", "shed", "outlet_vx", "time"]:
        assert bits(one[name + "_mean"]) == bits(plain[name])
        assert all(math.isnan(x) for x in one[name + "_spread"])  # no spread from one realisation
    s = quarnel.Study(rings=4, rows=2, cols=2)
    for bad in [0, 1001, -1, 2.5, True]:
        with pytest.raises((ValueError, TypeError)):
            s.monitors(2, ensemble=bad)
    with pytest.raises((ValueError, TypeError)):
        s.monitors(2, ensemble=2, ulps=0)
    assert s.step_count == 0
