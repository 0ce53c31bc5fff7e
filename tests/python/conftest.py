"""Shared fixtures; puts the test-only hook module `_ov_testing` (built by the test command, never
installed) on the import path; skips the tests marked `unsanitized` in the run under
AddressSanitizer (ORVELA_SANITIZED=1, set by CI)."""

import os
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
def env():
    return _ov.PyEnvironment()


@pytest.fixture
def xy(env):
    return _ov.PyVariable("x", _ov.PyVtype.Binary, env=env), _ov.PyVariable("y", _ov.PyVtype.Binary, env=env)


@pytest.fixture
def xyz(env):
    return [_ov.PyVariable(name, _ov.PyVtype.Binary, env=env) for name in "xyz"]
