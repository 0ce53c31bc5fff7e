"""Shared fixtures; puts the test-only hook module `_ov_testing` (built by the test command, never
installed) on the import path; skips the tests marked `unsanitized` in the run under
AddressSanitizer (ORVELA_SANITIZED=1, set by CI); sizes `-n auto` by cores and memory."""

import os
import signal
import sys

sys.path.insert(
    0,
    os.environ.get(
        "ORVELA_TEST_MODULE_DIR",
        os.path.join(os.path.dirname(__file__), "..", "..", "build", "cpp", "test-module"),
    ),
)

import pytest  # noqa: E402

from orvela import _ov  # noqa: E402


# The memory one worker may hold at once: an input of the Ctrl-C tables at the tests' scale and at
# four times it, and what a call on the larger builds (seen: 2.9 GB at most over a whole run).
WORKER_BYTES = 3 << 30


def pytest_xdist_auto_num_workers(config):
    """`-n auto`: a worker per core, as many as the available memory holds
    (PYTEST_XDIST_AUTO_NUM_WORKERS overrides)."""
    if "PYTEST_XDIST_AUTO_NUM_WORKERS" in os.environ:
        return int(os.environ["PYTEST_XDIST_AUTO_NUM_WORKERS"])
    cores = len(os.sched_getaffinity(0))
    try:
        with open("/proc/meminfo") as f:
            fields = dict(line.split(":", 1) for line in f)
        available = int(fields["MemAvailable"].split()[0]) << 10
    except (OSError, KeyError, ValueError):
        return cores
    return max(1, min(cores, available // WORKER_BYTES))


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "unsanitized(reason): cannot run in the process of the AddressSanitizer build"
    )


def pytest_collection_modifyitems(config, items):
    if os.environ.get("ORVELA_SANITIZED") != "1":
        return
    for item in items:
        marker = item.get_closest_marker("unsanitized")
        if marker is not None:
            item.add_marker(pytest.mark.skip(reason=f"under AddressSanitizer: {marker.args[0]}"))


@pytest.fixture(autouse=True)
def no_active_environment():
    """Every test starts and ends with no active environment on this thread."""
    _ov.PyEnvironment().__exit__(None, None, None)
    yield
    _ov.PyEnvironment().__exit__(None, None, None)


@pytest.fixture
def default_sigint():
    """Python's own Ctrl-C handler for the test's duration, the one before it restored after: a
    test that sends a real SIGINT needs it, and a shell starts a background job with SIGINT
    ignored, where the interpreter installs none."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.fixture
def env():
    return _ov.PyEnvironment()


@pytest.fixture
def xy(env):
    return _ov.PyVariable("x", _ov.PyVtype.Binary, env=env), _ov.PyVariable("y", _ov.PyVtype.Binary, env=env)


@pytest.fixture
def xyz(env):
    return [_ov.PyVariable(name, _ov.PyVtype.Binary, env=env) for name in "xyz"]
