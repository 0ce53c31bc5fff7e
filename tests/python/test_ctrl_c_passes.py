"""Ctrl-C during a pass manager's run of every built-in transformation and analysis, an if-else
pass and the ready-made pipeline, each on a model where the run takes two seconds or more
(`pass_models.STOPS`): a real SIGINT at ten points of the run stops it soon after and leaves the
model as it was (`ctrl_c_table.check_stops`). A stopped run frees what it built and the copy of
the model it took, and rebuilds nothing, so soon here is within 0.15 s past the time to free a
finished run's output and such a copy (or `BOUND`) from 10 % to 90 % of the run; the table's own
bound holds nearer its ends. The model's content hash stands for the model: encoding millions of
rows at every attempt would take longer than the runs."""

import os
import sys

import pytest

from ctrl_c_table import SCALE, check_stops, grouped, held, sender  # noqa: F401
from orvela import _ov

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python"))
from pass_models import STOPS  # noqa: E402

SLACK = 0.15


def model(build, size):
    return build(int(size * SCALE))


def _input(param):
    stop = STOPS[param.values[0]]
    return (stop.build.__name__, stop.size, stop.part)


@pytest.mark.parametrize("name", grouped([pytest.param(name, id=name) for name in STOPS], "passes",
                                         _input))
def test_ctrl_c_stops_a_pass_soon(sender, name):
    stop = STOPS[name]
    m = held(model, stop.build, stop.size)
    manager = _ov.PyPassManager(stop.steps())
    check_stops(sender, lambda: manager.run(m), m.hash, slack=SLACK, taken=m.deep_clone)
