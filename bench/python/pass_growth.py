"""Each built-in transformation and both ready-made pipelines run by a pass manager on models of
400,000 and 1,600,000 variables (and rows, where the pass reads rows), each time divided by the
time of `deep_clone` of the same model in the same run (best of two runs each). Work linear in
the model keeps the ratio as the model grows fourfold; the `.growth` row gives the ratio at the
larger size over the one at the smaller, which stays within 1.3. binary-spin and
integer-to-binary are also run at 3,200,000.

The process runs with an allocator that keeps what it frees and maps no memory of its own, so
that after a first run every run, of `deep_clone` and of the pass alike, works in memory the
process holds: page faults fall on whichever run meets fresh memory, and would weigh on one
quotient and not the other, and unequally at the two sizes.

`python pass_growth.py [workload] [--sizes N,N,...]`"""

import gc
import os
import sys
import time

_TUNABLES = "glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=68719476736"
if os.environ.get("GLIBC_TUNABLES") != _TUNABLES:
    os.execve(sys.executable, [sys.executable, *sys.argv],
              {**os.environ, "GLIBC_TUNABLES": _TUNABLES})

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, workload  # noqa: E402
from pass_models import PASSES  # noqa: E402

from orvela import _ov  # noqa: E402

SIZES = [400_000, 1_600_000]
LARGEST = 3_200_000
RUNS = 2


def best_of(runs, fn):
    """The shortest of `runs` runs of fn(), its result freed outside the time."""
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def ratio(build, steps, n):
    """The pass manager's run over `deep_clone`, on the model of size n."""
    model = build(n)
    gc.collect()
    gc.disable()
    try:
        manager = _ov.PyPassManager(steps())
        # A first run takes the memory of both from the system: page faults would weigh on
        # whichever of the two runs on fresh pages, and unequally at the two sizes.
        best_of(1, lambda: manager.run(model))
        clone = best_of(RUNS, model.deep_clone)
        run = best_of(RUNS, lambda: manager.run(model))
    finally:
        gc.enable()
    return run, clone


def growth(name, build, steps, sizes):
    def measure(workload_name):
        ratios = []
        for n in sizes:
            run, clone = ratio(build, steps, n)
            ratios.append(run / clone)
            report(workload_name, f"{n}", run, 1)
            print(f"{workload_name + '.over_clone':<44} {n:<16} {run / clone:10.2f} x "
                  f"(clone {clone:.3f} s)", flush=True)
        for small, large, r_small, r_large in zip(sizes, sizes[1:], ratios, ratios[1:]):
            print(f"{workload_name + '.growth':<44} {f'{small}->{large}':<16} "
                  f"{r_large / r_small:10.2f} x", flush=True)

    return measure


def _sizes():
    if "--sizes" in sys.argv:
        at = sys.argv.index("--sizes")
        sizes = [int(s) for s in sys.argv[at + 1].split(",")]
        del sys.argv[at:at + 2]
        return sizes
    return None


_CHOSEN = _sizes()
for _name, (_build, _steps) in PASSES.items():
    _key = "pass_growth." + _name.split(" (")[0].replace(" ", "_").replace(",", "") + (
        "_to_" + _name.split("(to ")[1].rstrip(")") if "(to " in _name else "")
    _sizes_here = _CHOSEN or (SIZES + [LARGEST] if _name in (
        "binary-spin (to spin)", "integer-to-binary") else SIZES)
    workload(_key)(growth(_name, _build, _steps, _sizes_here))


if __name__ == "__main__":
    main()
