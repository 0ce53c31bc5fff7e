"""Recursion through the extension ends in RecursionError, never in a crash, whatever the
recursion limit, on the main thread and on a small thread stack: one case for each kind of place
where the extension calls Python code (recursion_cases.py), each run in a child process. The
places that try an operand's conversions one after another pass a RecursionError on."""

import os
import subprocess
import sys

import pytest

import recursion_cases
from orvela import _ov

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
    outer = {"expression_filter": ["PyComputationError"], "solution_filter": ["PyComputationError"],
             "python_pass": ["PyTransformError"],
             "failure_text": ["PyTransformError", "RecursionError"]}.get(case, ["RecursionError"])
    assert any(child.stdout.startswith(f"{o} RecursionError: {GUARD}") for o in outer), child.stdout


@pytest.mark.parametrize("stack", [32 * 1024, 64 * 1024], ids=["32KiB-thread", "64KiB-thread"])
@pytest.mark.parametrize("case", list(recursion_cases.CASES))
def test_recursion_on_the_smallest_thread_stacks_ends_in_recursion_error(case, stack):
    # On stacks this small a call may be refused before it reaches its callback, also under
    # AddressSanitizer, whose frames are many times larger: RecursionError all the same.
    child = subprocess.run(
        [sys.executable, os.path.join(HERE, "recursion_cases.py"), case, str(10**5), str(stack)],
        capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr[-2000:]
    assert f" RecursionError: {GUARD}" in child.stdout, child.stdout


def operand_raising(error):
    """An object whose every conversion raises `error`; counts the reads of its `_expr`."""

    class Operand:
        reads = 0

        @property
        def _expr(self):
            Operand.reads += 1
            raise error

        def __float__(self):
            raise error

        def __index__(self):
            raise error

    return Operand


USES = {
    "product": lambda x, o: (x + 1) * o,
    "comparison": lambda x, o: (x + 1) <= o,
    "power": lambda x, o: (x + 1) ** o,
    "quicksum": lambda x, o: _ov.quicksum([o], start=_ov.PyExpression(x.environment)),
    "samples index": lambda x, o: _ov.PySolution.from_dicts(
        [{x.name: 1}], x.environment, None, None, None, None, None, None).samples[o],
}


@pytest.mark.parametrize("use", list(USES))
def test_a_recursion_error_of_an_operand_is_raised_not_taken_for_another_kind(xy, use):
    x, _ = xy
    # Any other failure makes the operand one of no accepted kind.
    with pytest.raises(TypeError):
        USES[use](x, operand_raising(ValueError("no"))())
    # A RecursionError says nothing of the operand's kind: it goes on up, read once.
    operand = operand_raising(RecursionError("deep"))
    with pytest.raises(RecursionError, match="deep"):
        USES[use](x, operand())
    assert operand.reads <= 1
