"""Diagnostics as pandas DataFrames: Table.to_frame() keeps every column, its
order, its dtype and every bit; without pandas it says what is missing."""
import pickle
import subprocess
import sys

import numpy as np
import pytest
import quarnel

from conftest import bits

pandas = pytest.importorskip("pandas")

DIAGNOSTICS = {
    "profile": lambda s: s.profile([-0.4, 0.01, 0.02], [0.4, 0.01, 0.02], 7),
    "flux": lambda s: s.flux(5, 3),
    "cell_flux": lambda s: s.cell_flux(5, 2),
    "wall_leak": lambda s: s.wall_leak(6),
    "wall_panels": lambda s: s.wall_panels(),
    "convergence": lambda s: s.convergence("flux", 2, n=3, order=2),
    "error_estimate": lambda s: quarnel.Study(rings=8, rows=2, cols=2, h="0.08").error_estimate(
        "profile", p1=[0, 0, 0], p2=[0.1, 0, 0], n=3),
}


@pytest.fixture(scope="module")
def study():
    s = quarnel.Study(rings=6, rows=3, cols=3, h="0.08")
    s.step(3)
    return s


@pytest.mark.parametrize("compute", DIAGNOSTICS.values(), ids=DIAGNOSTICS.keys())
def test_a_frame_holds_the_tables_columns_bit_for_bit(study, compute):
    table = compute(study)
    assert isinstance(table, dict) and isinstance(table, quarnel.Table)
    frame = table.to_frame()
    assert list(frame.columns) == list(table) and len(frame) == len(next(iter(table.values())))
    for name, column in table.items():
        values = frame[name].to_numpy()
        # pandas keeps texts (the walls' names) as objects
        assert values.dtype == (object if column.dtype.kind == "U" else column.dtype), name
        if column.dtype == np.longdouble:
            assert bits(values) == bits(column), name
        else:
            assert values.tolist() == column.tolist(), name
    # A table pickles as the same table.
    again = pickle.loads(pickle.dumps(table))
    assert type(again) is quarnel.Table and all(bits(again[k]) == bits(table[k]) for k in table
                                                 if table[k].dtype == np.longdouble)


def test_without_pandas_to_frame_says_what_is_missing():
    code = ("import sys; sys.modules['pandas'] = None\n"
            "import quarnel\n"
            "t = quarnel.Study(rings=4, rows=1, cols=1).flux(3, 2)\n"
            "try:\n"
            "    t.to_frame()\n"
            "except ImportError as e:\n"
            "    print(e)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "python3-pandas" in done.stdout
