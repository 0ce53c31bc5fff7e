"""Instructions per generator item of everyday expression building, counted by callgrind: the
total for 120,000 items minus that for 20,000, divided by 100,000, minus the same figure for
only building the input list [(c_k, x[k % 1000], x[(7k + 1) % 1000])]. Each shape runs inside a
function, its names local as in a user's loop. Unlike times, these counts are stable on a shared
machine.

Usage: build_instructions.py [shape ...]   (default: every shape; needs valgrind on PATH)
       build_instructions.py --run SHAPE COUNT   (one measured run, used by the parent)
It lists no timed workloads (`--list` prints nothing), so bench/run leaves it to be run by hand."""

import os
import re
import subprocess
import sys
import tempfile

VARIABLES = 1000
SMALL, LARGE = 20_000, 120_000

# Each shape: the body of a function of `ov`, `items` (tuples (c, x, y)), `e` and `Wrapped`.
SHAPES = {
    "list_only": "pass",
    "quicksum_linear": "ov.quicksum(c * x for c, x, y in items)",
    "quicksum_quadratic": "ov.quicksum(c * x * y for c, x, y in items)",
    "inplace_add_linear": "for c, x, y in items:\n        e += c * x",
    "inplace_add_quadratic": "for c, x, y in items:\n        e += c * x * y",
    "inplace_sub_linear": "for c, x, y in items:\n        e -= c * x",
    "inplace_add_variable_product": "for c, x, y in items:\n        e += x * y",
    "quicksum_linear_plus_variable": "ov.quicksum(c * x + y for c, x, y in items)",
    "quicksum_product_then_scale": "ov.quicksum(x * y * c for c, x, y in items)",
    "quicksum_variables": "ov.quicksum(x for c, x, y in items)",
    "quicksum_list_linear": "ov.quicksum([c * x for c, x, y in items])",
    "quicksum_wrapped_linear": "ov.quicksum(Wrapped(c * x) for c, x, y in items)",
}


class Wrapped:
    """A user's wrapper: the expression in an instance attribute `_expr`."""

    def __init__(self, expr):
        self._expr = expr



def run_one(shape, count):
    from orvela import _ov as ov  # noqa: F401  (named in the shape bodies)

    env = ov.PyEnvironment()
    xs = [ov.PyVariable(f"x{i}", ov.PyVtype.Binary, env=env) for i in range(VARIABLES)]
    items = [(0.5 + (k % 7) * 0.25, xs[k % VARIABLES], xs[(7 * k + 1) % VARIABLES])
             for k in range(count)]
    e = ov.PyExpression(env)
    namespace = {"Wrapped": Wrapped}
    exec(f"def run(ov, items, e):\n    {SHAPES[shape]}\n", namespace)
    namespace["run"](ov, items, e)


def instructions(shape, count):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
             sys.executable, __file__, "--run", shape, str(count)],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            text = f.read()
    return int(re.search(r"^(?:summary|totals): (\d+)", text, re.M).group(1))


def per_item(shape):
    return (instructions(shape, LARGE) - instructions(shape, SMALL)) / (LARGE - SMALL)


def main():
    if sys.argv[1:] == ["--list"]:
        return
    if sys.argv[1:2] == ["--run"]:
        run_one(sys.argv[2], int(sys.argv[3]))
        return
    shapes = sys.argv[1:] or [s for s in SHAPES if s != "list_only"]
    floor = per_item("list_only")
    print(f"{'list_only':<36} {floor:10.0f} instructions/item (subtracted below)", flush=True)
    for shape in shapes:
        print(f"{shape:<36} {per_item(shape) - floor:10.0f} instructions/item", flush=True)


if __name__ == "__main__":
    main()
