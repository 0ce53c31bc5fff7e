"""Products of many variables: `e *= v` over n distinct binaries from Python, and an LP objective
`y0 y1 ... y(n-1)` read from text, for n = 1,000 to 10,000. Each step multiplies a term of
degree up to n by one more factor, so the whole product should grow as n^2; the `.per_doubling`
lines print the growth from the size before, as a factor per doubling of n (4 is exactly n^2)."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

SIZES = [1_000, 2_000, 4_000, 10_000]
REPEATS = 3
LIMIT = 1.0  # seconds: one run above this is enough


def binaries(n):
    env = _ov.PyEnvironment()
    return [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(n)]


def in_place_product(x):
    def run():
        e = x[0] + 0
        for v in x[1:]:
            e *= v
        return e

    return run


def lp_objective(n):
    return "Minimize\n obj: " + " ".join(f"y{i}" for i in range(n)) + "\nEnd\n"


def doubling_line(name, size, seconds, previous):
    if previous is None:
        return
    base, before = previous
    ratio = (seconds / before) ** (1.0 / math.log2(size / base))
    print(f"{name + '.per_doubling':<44} {size:<16} {ratio:10.2f} x", flush=True)


def sweep(name, build):
    previous = None
    for n in SIZES:
        fn = build(n)
        seconds = time_best(REPEATS, fn, limit=LIMIT)
        report(name, n, seconds, 1)
        doubling_line(name, n, seconds, previous)
        previous = (n, seconds)


@workload("product_in_place")
def product_in_place(name):
    sweep(name, lambda n: in_place_product(binaries(n)))


@workload("product_lp_objective")
def product_lp_objective(name):
    def build(n):
        text = lp_objective(n)
        return lambda: _ov.PyLpTranslator.to_ov(text)

    sweep(name, build)


if __name__ == "__main__":
    main()
