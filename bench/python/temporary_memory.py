"""Memory per live temporary: 3·10^5 results of one building step kept alive in a list, the
growth of resident memory divided by their count (the list's slot included). Shapes held by value
(`c * x`, `x * y`, `c * x * y`) and shapes stored in a core object (`x + y`, `x + 1`,
`c * x + y`) are both measured.

Memory per item of a sum: quicksum of 10^6 items over 1,000 variables, the peak of resident memory
during the call above resident memory before it, divided by the item count. The items are a list
of variables, generated temporaries (which nothing else holds) and generated expressions held
elsewhere too (`generated_held`); every item is drawn before the first is added, so this is what the drawn items
cost."""

import gc
import os
import re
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


SUM_COUNT = 1_000_000

# Each shape: (variables, held expressions) -> the iterable summed.
SUM_SHAPES = {
    "list_of_variables": lambda xs, held: [xs[k % VARIABLES] for k in range(SUM_COUNT)],
    "generated_c*x": lambda xs, held: (1.5 * xs[k % VARIABLES] for k in range(SUM_COUNT)),
    "generated_c*x*y": lambda xs, held: (
        1.5 * xs[k % VARIABLES] * xs[(k + 7) % VARIABLES] for k in range(SUM_COUNT)),
    "generated_c*x+y": lambda xs, held: (
        1.5 * xs[k % VARIABLES] + xs[(k + 7) % VARIABLES] for k in range(SUM_COUNT)),
    "generated_held": lambda xs, held: (held[k % VARIABLES] for k in range(SUM_COUNT)),
}


def peak_resident():
    with open("/proc/self/status") as f:
        return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1)) * 1024


def measure_sum(name, make):
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(VARIABLES)]
    held = [1.5 * x + 0.0 for x in xs]
    items = make(xs, held)
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak starts again from the resident size
    before = resident()
    total = _ov.quicksum(items)
    grown = peak_resident() - before
    assert total.num_variables == VARIABLES
    print(f"{name:<44} {SUM_COUNT:<16} {grown / SUM_COUNT:10.1f} B/item peak", flush=True)


for _shape, _make in SHAPES.items():
    workload(f"python.temporaries.memory.{_shape}")(
        lambda name, make=_make: measure(name, make))

for _shape, _make in SUM_SHAPES.items():
    workload(f"python.quicksum.memory.{_shape}")(
        lambda name, make=_make: measure_sum(name, make))

if __name__ == "__main__":
    main()
