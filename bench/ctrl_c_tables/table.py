"""A Ctrl-C table: calls whose work grows with their input, each with the input it runs on, built
at a scale of its size, and what stands for that input's state, which a stopped call must leave as
it was. The benchmark builds each row's input at the row's own scale (`Table.bench_scales`, 1
where not given), where its call runs for a second or more, so that a phase that misses its poll
shows as a late stop; the tests build it at the input's test scale and four times that."""

import gc
from typing import Any, Callable, NamedTuple, Optional


class Row(NamedTuple):
    name: str
    input: str  # the key of the table's input the call runs on
    call: Callable[[Any], Any]  # call(input)
    state: Callable[[Any], Any]  # what stands for the input: equal before and after a stop
    # Run before each run of the call, outside its time: a call that changes its receiver gets a
    # fresh one, so that what a finished run leaves is known.
    prepare: Optional[Callable[[Any], None]] = None
    # A stop from 10 % to 90 % of the run is due within this much past the time to free what the
    # call built, where that is longer than the bound (else twice that time).
    slack: Optional[float] = None
    # Makes the copy of its input that the call takes and a stop frees: its freeing counts with
    # the result's.
    taken: Optional[Callable[[Any], Any]] = None
    # The share of the call's growth that its longest stretch without a poll may take, where a
    # phase cannot poll by design (the tests' limit is `ctrl_c_table.LIMIT` otherwise).
    unpolled: Optional[float] = None


class Table(NamedTuple):
    name: str
    inputs: dict  # input key: build(scale)
    rows: list
    # The scale of each input in the tests: large enough that its calls poll many times and that
    # a cost capped at some size (a store copied whole below 2**20 terms, a first megabyte
    # compressed) is at its cap.
    test_scales: dict
    # Row name: the scale of its input in the benchmark, where not 1.
    bench_scales: dict = {}
    # Row name: why its call runs for less than a second in the benchmark (the memory a larger
    # input would take).
    short: dict = {}

    def bench_scale(self, r):
        return self.bench_scales.get(r.name, 1.0)


def scaled(n, scale):
    """`n` items at `scale`, at least one."""
    return max(1, int(n * scale))


_held = {}


def held(table, key, scale, sizes=1):
    """The input `key` of `table` at `scale`, built once and kept while `key` is asked for at no
    more than `sizes` scales; another input, or another scale past those, frees what is kept
    first: inputs at the benchmark's scale take up to gigabytes each."""
    if (table.name, key, scale) not in _held:
        same = [k for k in _held if k[:2] == (table.name, key)]
        if len(same) != len(_held) or len(same) >= sizes:
            _held.clear()
        gc.collect()
        _held[table.name, key, scale] = table.inputs[key](scale)
    return _held[table.name, key, scale]


def release():
    """Frees the input `held` keeps."""
    _held.clear()
    gc.collect()


def grouped(rows):
    """`rows` ordered by their input, in the order each input first appears."""
    order = {}
    for r in rows:
        order.setdefault(r.input, len(order))
    return sorted(rows, key=lambda r: order[r.input])
