"""Shared fixtures; turns on the module's hidden test hooks before the first import of the
extension."""

import os

os.environ.setdefault("ORVELA_TESTING", "1")

import pytest  # noqa: E402

from orvela import _ov  # noqa: E402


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
