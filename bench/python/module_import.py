"""Cost of a cheap module attribute read, a floor for per-call overhead."""

import sys
import os

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402


@workload("python.module_attribute")
def module_attribute(name):
    n = 1_000_000

    def run():
        for _ in range(n):
            _ov.__version__

    report(name, f"{n}", time_best(3, run), n)


if __name__ == "__main__":
    main()
