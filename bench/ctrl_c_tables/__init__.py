"""The Ctrl-C tables, the benchmark that runs them at scale (`main.py`) and what the tests share of
them. The modules of the other Python benchmarks (`bench/python`) are importable from here."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python"))
