"""A failed allocation is MemoryError wherever it happens, also under Python code the extension
calls to read a value, and leaves the objects usable."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import _ov_testing
from orvela import _ov


@pytest.mark.parametrize(
    "call", [_ov_testing.out_of_memory_outside_scope, _ov_testing.out_of_memory_in_scope]
)
def test_failed_allocation_is_memory_error_outside_the_guarded_region(call):
    with pytest.raises(MemoryError):
        call()


def hook(member):
    """An object whose `member` calls into the extension, whose allocation fails there."""

    def fail(*args):
        _ov_testing.out_of_memory_in_scope()

    return type("Failing", (), {member: fail if member.startswith("__") else property(fail)})()


# Python code that a call runs to read a value, and that would make the value one of no accepted
# form if its failure were dropped.
HOOK_USES = {
    "operand _v": lambda m, x: x * hook("_v"),
    "coefficient __float__": lambda m, x: x * hook("__float__"),
    "argument _env": lambda m, x: _ov.PyVariable("z", _ov.PyVtype.Binary, env=hook("_env")),
    "constraint _c": lambda m, x: m.add_constraint(hook("_c"), "k"),
    "constraint array _c": lambda m, x: m.add_constraints(
        np.array([hook("_c"), x <= 1], dtype=object), "k"),
    "quicksum item _expr": lambda m, x: _ov.quicksum([hook("_expr"), x]),
}


@pytest.mark.parametrize("use", HOOK_USES)
def test_failed_allocation_under_a_conversion_hook_is_memory_error(use):
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    x = m.add_variable("x")
    with pytest.raises(MemoryError) as info:
        HOOK_USES[use](m, x)
    assert info.value.__cause__ is None
    assert len(m.constraints) == 0


# Run in a child process whose address space is capped a little above what it holds.
ADD_VARIABLES_PAST_THE_LIMIT = textwrap.dedent(
    """
    import resource

    import numpy  # noqa: F401  (imported before the cap: its own start-up allocates much)

    from orvela import _ov

    env = _ov.PyEnvironment()
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    x = m.add_variable("x")
    m.objective = 2 * x + 1

    with open("/proc/self/statm") as f:
        held = int(f.read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (held + (256 << 20), resource.RLIM_INFINITY))
    try:
        m.add_variables("h", 10**9)
    except MemoryError:
        pass
    else:
        raise SystemExit("no MemoryError")
    # Still under the cap: the batch was taken back, so there is room for what follows.
    assert env.num_variables == 1, env.num_variables
    y = m.add_variable("y")
    m.objective += y
    h = m.add_variables("h", 3)
    m.add_constraint(h[0] + h[1] + y <= 1, "c")
    print(m.objective, "|", m.constraints["c"], "|", [v.name for v in h])
    """
)


@pytest.mark.unsanitized("its operator new ends the process on a failed allocation")
def test_memory_error_leaves_the_model_usable():
    child = subprocess.run(
        [sys.executable, "-c", ADD_VARIABLES_PAST_THE_LIMIT],
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path), "OPENBLAS_NUM_THREADS": "1"},
        timeout=300,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.split(" | ") == ["2 x + y + 1", "y + h0 + h1 <= 1", "['h0', 'h1', 'h2']\n"]
