"""Memory per live temporary: 3·10^5 results of one building step kept alive in a list, the
growth of resident memory divided by their count (the list's slot included). Shapes held by value
(`c * x`, `x * y`, `c * x * y`) and shapes stored in a core object (`x + y`, `x + 1`,
`c * x + y`) are both measured."""

import gc
import os
import resource
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, workload  # noqa: E402

from orvela import _ov  # noqa: E402

COUNT = 300_000
VARIABLES = 1_000

SHAPES = {
    "c*x": lambda x, y: 1.5 * x,
    "x*y": lambda x, y: x * y,
    "c*x*y": lambda x, y: 1.5 * x * y,
    "x+y": lambda x, y: x + y,
    "x+1": lambda x, y: x + 1,
    "c*x+y": lambda x, y: 1.5 * x + y,
}


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()


def measure(name, make):
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(VARIABLES)]
    gc.collect()
    before = resident()
    kept = [make(xs[k % VARIABLES], xs[(k + 7) % VARIABLES]) for k in range(COUNT)]
    grown = resident() - before
    print(f"{name:<44} {COUNT:<16} {grown / COUNT:10.0f} B/temporary", flush=True)
    del kept


for _shape, _make in SHAPES.items():
    workload(f"python.temporaries.memory.{_shape}")(
        lambda name, make=_make: measure(name, make))

if __name__ == "__main__":
    main()
