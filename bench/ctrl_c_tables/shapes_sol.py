"""The solution calls at shapes of their input that the long-call table does not use
(`solution_shapes`): one sample of millions of columns, millions of samples of few columns,
result lists per constraint and per bound, one huge dict, millions of small dicts."""

from ctrl_c_tables.table import Row, Table
from solution_shapes import ROWS as CALLS
from solution_shapes import SHAPES


def _state(shape):
    return shape.state()


ROWS = [Row(f"{c.name} [{c.shape}]", c.shape, c.call, _state) for c in CALLS]
TEST_SCALES = {"one_sample": 1 / 16, "evaluated": 1 / 4, "tall": 1 / 16, "one_dict": 1 / 16,
               "many_dicts": 1 / 16, "wide_dicts": 1 / 16}
# The scale of a row's input in the benchmark, where not 1: where its call runs for about
# 1.4 s here, within the 5 GB of the largest input.
BENCH_SCALES = {
    "PySolution.from_arrays [one_sample]": 1.5,
    "PySolution.from_counts [one_sample]": 1.5,
    "PySolution.from_random [one_sample]": 2,
    "PySolution.decode [one_sample]": 2,
    "PySolution.aggregate [evaluated]": 2,
    "PySolution.encode [evaluated]": 3,
    "PySolution == PySolution [evaluated]": 3,
    "PySolution.from_arrays (column-major) [tall]": 1.5,
    "PySolution.aggregate [tall]": 2,
    "PySolution.decode [tall]": 2,
    "PySolution(...) [one_dict]": 1.5,
    "PySolution.from_dicts [one_dict]": 2,
    "PySolution.from_dict (variable keys) [one_dict]": 2,
    "PySolution(...) (variable keys) [one_dict]": 1.5,
}

TABLE = Table("shapes_sol", SHAPES, ROWS, TEST_SCALES, BENCH_SCALES)
