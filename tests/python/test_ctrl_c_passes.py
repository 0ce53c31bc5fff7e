"""Ctrl-C during the passes that replace variables one by one, on models of 1.2 * 10**6
variables and as many rows: a real SIGINT at ten points of a pass manager's run stops it soon
after and leaves the model as it was (`ctrl_c_table.check_stops`). A stopped run frees what it
built and rebuilds nothing, so soon here is within 0.15 s past the time to free a finished run's
output (or `BOUND`) from 10 % to 90 % of the run. Nearer its ends a stop may also free the copy
of the model's rows that the run began with: the table's own bound holds there."""

import os
import sys

import pytest

from ctrl_c_table import SCALE, check_stops, grouped, held, sender  # noqa: F401
from orvela import _ov

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python"))
from pass_models import SUBSTITUTION_SIZE, SUBSTITUTIONS  # noqa: E402

SLACK = 0.15


def model(name):
    build, steps = SUBSTITUTIONS[name]
    return build(int(SUBSTITUTION_SIZE * SCALE)), _ov.PyPassManager(steps())


@pytest.mark.parametrize("name", grouped([pytest.param(name, id=name) for name in SUBSTITUTIONS],
                                         "passes", lambda p: p.values[0]))
def test_ctrl_c_stops_a_substitution_pass_soon(sender, name):
    m, manager = held(model, name)
    check_stops(sender, lambda: manager.run(m), lambda: m.encode(False), slack=SLACK)
