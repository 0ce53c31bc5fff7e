"""Ctrl-C during every call of the Ctrl-C tables (every public call whose work grows with its
input, at the shapes of input that each table holds; every built-in pass, analysis and pipeline
run by a pass manager): the call polls from its first step to its last, a real SIGINT in its
middle stops it and leaves its input as it was, and a run after the stop gives the finished
result (`ctrl_c_table.check_row`). How soon the stops come at scale is the Ctrl-C benchmark's to
measure (`bench/ctrl_c`)."""

import pytest

from ctrl_c_table import check_table_row, inputs_released, rows_of  # noqa: F401
from ctrl_c_tables.tables import TABLES


@pytest.mark.parametrize("table, row", rows_of(TABLES.values()))
def test_a_call_polls_throughout_and_stops_at_a_real_sigint(inputs_released, table, row):
    check_table_row(table, row)
