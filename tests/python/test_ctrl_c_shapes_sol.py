"""Ctrl-C during the solution calls at shapes of their input that the long-call table does not
use (the rows and shapes are in bench/python/solution_shapes.py, which the benchmark
shapes_sol_interrupt.py runs too): a real SIGINT at ten points of each call stops it soon after
and leaves its inputs as they were (`ctrl_c_table.check_stops`). A shape is built once, times
`SCALE`, when its first row runs; the rows come grouped by shape, and only one shape is kept at
a time (the largest take a gigabyte or more)."""

import pytest

from ctrl_c_table import SCALE, check_stops, grouped, held, sender  # noqa: F401
from solution_shapes import ROWS, SHAPES


@pytest.mark.parametrize(
    "row", grouped([pytest.param(r, id=f"{r.name} [{r.shape}]") for r in ROWS], "shapes_sol",
                   lambda p: p.values[0].shape))
def test_ctrl_c_stops_a_solution_call_soon_at_every_shape(sender, row):
    value = held(SHAPES[row.shape], SCALE)
    check_stops(sender, lambda: row.call(value), value.state)
