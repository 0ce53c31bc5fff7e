"""Recursion through the extension ends in RecursionError, never in a crash, whatever the
recursion limit, on the main thread and on a small thread stack: one case for each kind of place
where the extension calls Python code (recursion_cases.py), each run in a child process."""

import os
import subprocess
import sys

import pytest

import recursion_cases

HERE = os.path.dirname(os.path.abspath(__file__))
GUARD = "maximum recursion depth exceeded"


@pytest.mark.parametrize("stack", [0, 256 * 1024], ids=["main-thread", "256KiB-thread"])
@pytest.mark.parametrize("limit", [10**4, 10**5])
@pytest.mark.parametrize("case", list(recursion_cases.CASES))
def test_recursion_ends_in_recursion_error(case, limit, stack):
    child = subprocess.run(
        [sys.executable, os.path.join(HERE, "recursion_cases.py"), case, str(limit), str(stack)],
        capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr[-2000:]
    # The failure of a callback, a filter's or a pass's, stays the cause of their own error.
    outer = {"expression_filter": "PyComputationError", "solution_filter": "PyComputationError",
             "python_pass": "PyTransformError"}.get(case, "RecursionError")
    assert child.stdout.startswith(f"{outer} RecursionError: {GUARD}"), child.stdout
