"""Python code that runs in the middle of a long expression operation and edits, extends or reads
its operand: the finaliser of a pending collection, a SIGALRM handler, or a Ctrl-C handler that
returns. Each call ends, without a crash or a hang, with the result of the operation done before
or after that code, or with RuntimeError "Already borrowed" ("Already mutably borrowed"); a call
drawing from an iterator goes on with what it drew. Where an operand is a wrapper whose `_expr`,
`_v` or `_env` is a property, an argument has a Python `__index__`, or the items come from a
generator, that code runs inside the call; elsewhere it runs once the call returns."""

import faulthandler
import itertools
import operator
import os
import sys
import threading
import types

import pytest

from orvela import _ov

from helpers import Alarm, CtrlC
from reentrancy import PendingCollection

SANITIZED = os.environ.get("ORVELA_SANITIZED") == "1"  # slower under AddressSanitizer

N = 25_000 if SANITIZED else 100_000  # under AddressSanitizer, still many polls in each call
BORROWED = ("Already borrowed", "Already mutably borrowed")
fresh_names = (f"late{i}" for i in itertools.count())


@pytest.fixture(autouse=True)
def hang_fails():
    # A hang (a thread waiting for a lock it holds) ends the run with the stacks printed.
    faulthandler.dump_traceback_later(30 * (4 if SANITIZED else 1), exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def world():
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(N)]
    v = _ov.PyVariable("v", _ov.PyVtype.Binary, env=env)
    w = _ov.PyVariable("w", _ov.PyVtype.Binary, env=env)
    return types.SimpleNamespace(env=env, xs=xs, v=v, w=w)


class ExprProperty:
    def __init__(self, held):
        self.held = held

    @property
    def _expr(self):
        return self.held


class VarProperty:
    def __init__(self, held):
        self.held = held

    @property
    def _v(self):
        return self.held


class EnvProperty:
    def __init__(self, held):
        self.held = held

    @property
    def _env(self):
        return self.held


class Level:
    def __index__(self):
        return 3


def linear_sum(world):
    return _ov.quicksum(2.0 * x for x in world.xs)


# Each operation: `make(world)` gives its state, whose `operand` is the expression the actions
# edit and read (None: they read and extend the environment); `run(s, arm)` calls `arm()` and,
# in the same statement, the operation, and returns its result. An operation `in_place` returns
# its operand.


class TimesVariableInPlace:
    in_place = True

    def make(self, world):
        return types.SimpleNamespace(operand=linear_sum(world), v=VarProperty(world.v))

    def run(self, s, arm):
        e = s.operand
        arm(); e *= [s.v][0]  # noqa: E702
        return e


class TemporaryTimesVariable:
    """The temporary is read where it lies, unless a second handle to it is held."""

    in_place = False

    def __init__(self, wrapped=False, second_handle=False):
        self.wrapped, self.second_handle = wrapped, second_handle

    def make(self, world):
        operand = linear_sum(world)
        return types.SimpleNamespace(
            operand=operand, v=VarProperty(world.v) if self.wrapped else world.v,
            second=operand._to_capsule() if self.second_handle else None)

    def run(self, s, arm):
        arm(); r = s.operand * [s.v][0]  # noqa: E702
        return r


class QuicksumOfWrappers:
    in_place = False

    def __init__(self, form):
        self.form = form

    def make(self, world):
        items = [ExprProperty(2.0 * x) for x in world.xs]
        middle = items[N // 2]
        middle.held = middle.held + 0  # a stored expression, shared with the operand
        return types.SimpleNamespace(operand=middle.held, items=items)

    def run(self, s, arm):
        if self.form == "generator":
            arm(); r = _ov.quicksum(item for item in [s.items][0])  # noqa: E702
        elif self.form == "iterator":
            items = iter(s.items)
            arm(); r = _ov.quicksum([items][0])  # noqa: E702
        else:
            arm(); r = _ov.quicksum([s.items][0])  # noqa: E702
        return r


class QuicksumOfExpressions:
    """Drawn from an iterator that runs no Python code: the items of a list, or temporaries made
    from them by `map` (read as they are drawn, the operand's copy among them)."""

    in_place = False

    def __init__(self, form):
        self.form = form

    def make(self, world):
        items = [2.0 * x for x in world.xs]
        items[N // 2] = items[N // 2] + 0  # a stored expression, the operand
        return types.SimpleNamespace(operand=items[N // 2], items=items)

    def run(self, s, arm):
        if self.form == "map":
            items = map(operator.mul, itertools.repeat(1.0), s.items)
        else:
            items = iter(s.items)
        arm(); r = _ov.quicksum([items][0])  # noqa: E702
        return r


class DeepCloneMany:
    in_place = False

    def make(self, world):
        items = [x + 1.0 for x in world.xs]
        return types.SimpleNamespace(operand=items[N // 2], items=items)

    def run(self, s, arm):
        arm(); r = _ov.PyExpression.deep_clone_many([s.items][0])  # noqa: E702
        return r


class EncodeExpression:
    in_place = False

    def make(self, world):
        return types.SimpleNamespace(operand=linear_sum(world), level=Level())

    def run(self, s, arm):
        arm(); r = s.operand.encode(level=[s.level][0])  # noqa: E702
        return r


class DecodeExpression:
    in_place = False

    def make(self, world):
        return types.SimpleNamespace(operand=None, blob=linear_sum(world).encode(),
                                     env=EnvProperty(world.env))

    def run(self, s, arm):
        arm(); r = _ov.PyExpression.decode(s.blob, [s.env][0])  # noqa: E702
        return r


class EncodeEnvironment:
    in_place = False

    def make(self, world):
        return types.SimpleNamespace(operand=None, env=world.env, level=Level())

    def run(self, s, arm):
        arm(); r = s.env.encode(level=[s.level][0])  # noqa: E702
        return r


class DecodeEnvironment:
    in_place = False

    def make(self, world):
        return types.SimpleNamespace(operand=None, blob=world.env.encode())

    def run(self, s, arm):
        arm(); r = _ov.PyEnvironment.decode([s.blob][0])  # noqa: E702
        return r


OPERATIONS = {
    "e *= v": TimesVariableInPlace(),
    "t * v": TemporaryTimesVariable(),
    "t * v, second handle": TemporaryTimesVariable(second_handle=True),
    "t * v, wrapped v": TemporaryTimesVariable(wrapped=True),
    "quicksum list": QuicksumOfWrappers("list"),
    "quicksum generator": QuicksumOfWrappers("generator"),
    "quicksum iterator": QuicksumOfWrappers("iterator"),
    "quicksum iterator, no Python": QuicksumOfExpressions("iterator"),
    "quicksum map, no Python": QuicksumOfExpressions("map"),
    "deep_clone_many": DeepCloneMany(),
    "encode expression": EncodeExpression(),
    "decode expression": DecodeExpression(),
    "encode environment": EncodeEnvironment(),
    "decode environment": DecodeEnvironment(),
}
# Those without an expression operand: their operand is the environment, edited by extending it.
ENVIRONMENT_OPERAND = {"decode expression", "encode environment", "decode environment"}
# Those that run no Python code of their own: a finaliser or handler runs once they return.
RUN_NO_PYTHON = {"t * v", "t * v, second handle", "decode environment",
                 "quicksum iterator, no Python", "quicksum map, no Python", "deep_clone_many"}


def edit(s, world):
    s.operand += world.w


def extend(s, world):
    _ov.PyVariable(next(fresh_names), _ov.PyVtype.Binary, env=world.env)


def read(s, world):
    (world.env if s.operand is None else s.operand).encode()


ACTIONS = {"edit": edit, "extend": extend, "read": read}


def inside_the_call():
    """Whether Python code that the call runs (a property, `__index__`, a generator) is on the
    stack."""
    frame = sys._getframe()
    while frame is not None:
        if frame.f_code.co_name in {"_expr", "_v", "_env", "__index__", "<genexpr>"}:
            return True
        frame = frame.f_back
    return False


class Finaliser:
    """The action runs in the finaliser of a collection that the statement making the call
    schedules; `arm` arms it."""

    def __init__(self, action):
        def noting():
            self.inside = inside_the_call()
            action()

        self.inside = None
        self.pending = PendingCollection(noting)

    def __enter__(self):
        return self.pending.arm

    def __exit__(self, *exc):
        self.pending.disarm()
        self.errors = self.pending.errors


class Handler:
    """The action runs in the handler of a signal sent soon after entry; its RuntimeError is
    noted and raised."""

    def __init__(self, signal, action):
        self.errors = []

        def handler(signum, frame):
            try:
                action()
            except RuntimeError as error:
                self.errors.append(error)
                raise

        self.signal = signal(handler, delay=0.002)

    def __enter__(self):
        self.signal.__enter__()
        return lambda: None

    def __exit__(self, *exc):
        return self.signal.__exit__(*exc)


MODES = {
    "finaliser": Finaliser,
    "alarm": lambda action: Handler(Alarm, action),
    "ctrl-c": lambda action: Handler(CtrlC, action),
}
ROWS = [(operation, action) for operation in OPERATIONS for action in ACTIONS
        if not (action == "edit" and operation in ENVIRONMENT_OPERAND)]


def value(result):
    if isinstance(result, list):
        return [value(item) for item in result]
    if isinstance(result, (_ov.PyExpression, _ov.PyEnvironment)):
        return result.encode(compress=False)
    return result


def copied(s):
    """The state with a copy of its operand (same environment)."""
    blob = s.operand.encode(compress=False)
    return types.SimpleNamespace(**{**vars(s), "operand": _ov.PyExpression.decode(
        blob, s.operand.environment)})


def no_arm():
    pass


def python_code_during(world, operation, action, mode):
    """One run of the operation with the action armed; False when another thread took the
    collection (`PendingCollection`), which tells nothing of the call."""
    op = OPERATIONS[operation]
    s = op.make(world)
    # The results allowed: the operation on the operand as it is now, and as the action leaves
    # it (in-place: the operand edited before or after the operation).
    if op.in_place:
        allowed = [value(op.run(copied(s), no_arm))]
        if action == "edit":
            before = copied(s)
            edit(before, world)
            allowed.append(value(op.run(before, no_arm)))
            after = copied(s)
            after.operand = op.run(after, no_arm)
            edit(after, world)
            allowed.append(value(after.operand))
    else:
        allowed = [value(op.run(s, no_arm))]

    during = MODES[mode](lambda: ACTIONS[action](s, world))
    try:
        with during as arm:
            result = value(op.run(s, arm))
    except RuntimeError as error:
        assert str(error) in BORROWED
        result = None
    assert all(str(error) in BORROWED for error in during.errors), during.errors
    if not op.in_place:
        allowed.append(value(op.run(s, no_arm)))
    assert result is None or result in allowed
    if mode == "finaliser":
        if during.pending.thread != threading.get_ident() or during.pending.at_disarm:
            return False
        # The interesting rows: the finaliser ran in the middle of the call.
        assert during.inside == (operation not in RUN_NO_PYTHON)
    return True


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("operation, action", ROWS)
def test_python_code_during_an_operation(world, operation, action, mode):
    for _ in range(5):
        if python_code_during(world, operation, action, mode):
            return
    pytest.fail("another thread took the collection at every attempt")
