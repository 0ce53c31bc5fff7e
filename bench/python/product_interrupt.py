"""Ctrl-C in a product of expressions that makes millions of cubic terms: `ab * b`, where `ab` is
the product of two sums of n Real variables each (n^2 quadratic terms) and `b` the second sum, makes
n^3 products, n^3 / 2 distinct terms. n = 150 gives 3.4*10^6 products, n = 216 about 10^7. `.run`
is the product's own time, `.del` the time to free its finished result, and `.ctrl_c_latency` the
worst time from a real SIGINT (sent by another process at nine points of the call) to the
KeyboardInterrupt, the size column counting the points that interrupted the call. A stopped call
frees the terms it made before it answers, which takes up to what `.del` takes.

`python product_interrupt.py --calls COUNT N` runs the product of size N COUNT times, printing
nothing: under `valgrind --tool=callgrind`, the instructions of COUNT = 2 less those of COUNT = 1
are one call's (its result freed included)."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import worst_latency  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

SIZES = {"3.4M": 150, "10M": 216}
POINTS = 9


def operands(n):
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Real, env=env) for i in range(2 * n)]
    a = _ov.quicksum((i + 1) * xs[i] for i in range(n))
    b = _ov.quicksum((i + 2) * xs[n + i] for i in range(n))
    return a * b, b


def size_text(n):
    return f"{n ** 3 / 1e6:.1f}M products"


def timed(n):
    def run(name):
        ab, b = operands(n)
        report(name, size_text(n), time_best(2, lambda: ab * b), 1)

    return run


def freed(n):
    def run(name):
        ab, b = operands(n)
        result = ab * b
        start = time.perf_counter()
        del result
        report(name, size_text(n), time.perf_counter() - start, 1)

    return run


def latency(n):
    def run(name):
        ab, b = operands(n)
        whole = time_best(1, lambda: ab * b)
        worst, hits = worst_latency(lambda: ab * b, whole, POINTS)
        report(name, f"{size_text(n)} {hits}/{POINTS}", worst, 1)

    return run


for _label, _n in SIZES.items():
    workload(f"product_cubic_{_label}.run")(timed(_n))
    workload(f"product_cubic_{_label}.del")(freed(_n))
    workload(f"product_cubic_{_label}.ctrl_c_latency")(latency(_n))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--calls"]:
        _ab, _b = operands(int(sys.argv[3]))
        for _ in range(int(sys.argv[2])):
            _ab * _b
    else:
        main()
