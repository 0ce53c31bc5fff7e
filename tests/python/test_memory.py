"""A failed allocation is MemoryError wherever it happens, and leaves the objects usable."""

import os
import subprocess
import sys
import textwrap

import pytest

import _ov_testing


@pytest.mark.parametrize(
    "call", [_ov_testing.out_of_memory_outside_scope, _ov_testing.out_of_memory_in_scope]
)
def test_failed_allocation_is_memory_error_outside_the_guarded_region(call):
    with pytest.raises(MemoryError):
        call()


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
