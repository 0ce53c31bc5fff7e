"""A pass manager's run of every built-in transformation and analysis, an if-else pass and the
ready-made pipeline (`pass_models.STOPS`), each on a model where the run takes two seconds or
more. A stopped run frees what it built and the copy of the model it took, and rebuilds nothing:
its stop is due within 0.15 s past the time to free a finished run's output and such a copy from
10 % to 90 % of the run. The model's content hash stands for the model: encoding millions of rows
at every attempt would take longer than the runs."""

from ctrl_c_tables.table import Row, Table, scaled
from pass_models import STOPS

from orvela import _ov

SLACK = 0.15


def _model(stop):
    return f"{stop.build.__name__} of {stop.size}"


def _input(stop):
    return lambda scale: stop.build(scaled(stop.size, scale))


def _run(stop):
    return lambda m: _ov.PyPassManager(stop.steps()).run(m)


def _hash(m):
    return m.hash()


def _copy(m):
    return m.deep_clone()


# The if-else pass's condition is given its own copy of the model in a Python object, freed once
# the condition returns with no poll, as a stop must free it too.
UNPOLLED = {"if-else": 0.45}

INPUTS = {_model(stop): _input(stop) for stop in STOPS.values()}
ROWS = [Row(name, _model(stop), _run(stop), _hash, slack=SLACK, taken=_copy,
            unpolled=UNPOLLED.get(name))
        for name, stop in STOPS.items()]
# The scale of a row's input in the benchmark, where not 1: where its call runs for about
# 1.4 s here, within the 5 GB of the largest input.
BENCH_SCALES = {
    "change-sense": 1.5,
}

TABLE = Table("passes", INPUTS, ROWS, {key: 1 / 16 for key in INPUTS}, BENCH_SCALES)
