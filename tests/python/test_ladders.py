"""Study.convergence(ladder=...): every ladder bit for bit what
quarnel-batch --convergence --ladder prints, the ladder named in the result,
and the refusals of a ladder the option refuses too."""
import pytest

import quarnel
from conftest import assert_bits, assert_optional_bits, batch_result, longs, optional_longs

COARSE = {"rings": 4, "rows": 2, "cols": 2, "h": "0.1"}
COARSE_ARGS = ["--rings", "4", "--rows", "2", "--cols", "2", "--h", "0.1"]
LADDERS = ["diagonal", "rings", "grid", "h", "h-faster"]


@pytest.mark.parametrize("ladder", LADDERS)
def test_every_ladder_equals_the_batch_driver(ladder):
    s = quarnel.Study(**COARSE)
    got = s.convergence("cell_flux", 3, n=3, order=2, ladder=ladder)
    study = batch_result("convergence", *COARSE_ARGS, "--convergence", "3", "--ladder", ladder,
                         "--cell-flux", "3,2")[0]
    assert study.get("ladder", "diagonal") == ladder
    values = study["values"]
    assert list(got["value"]) == [v["name"] for v in values]
    for k in range(4):
        assert_bits(got[f"level_{k}"], longs([v["levels"][k] for v in values]))
    for column in ("observed_order", "extrapolated", "gci", "asymptotic_ratio"):
        assert_optional_bits(got[column], optional_longs([v[column] for v in values]))
    for j in range(2):
        assert_optional_bits(got[f"order_{j}"], optional_longs([v["orders"][j] if j < len(v["orders"]) else None for v in values]))
    assert list(got["note"]) == [v["note"] for v in values]
    assert list(got["verdict"]) == [v["verdict"] for v in values]
    # The ladder is a column of its own except on the diagonal one, whose
    # result is what it always was.
    if ladder == "diagonal":
        assert "ladder" not in got
    else:
        assert list(got["ladder"]) == [ladder] * len(values)
        columns = list(got)
        assert columns[columns.index("verdict") + 1] == "ladder"


def test_a_ladder_is_refused_as_the_batch_driver_refuses_it():
    s = quarnel.Study()
    with pytest.raises(ValueError, match="'cells'"):
        s.convergence("flux", 1, n=3, order=2, ladder="cells")
    # The grid alone 64 times finer: the apply's own refusal, before any level is solved.
    with pytest.raises(ValueError, match="inlet frames"):
        s.convergence("flux", 6, n=3, order=2, ladder="grid")
