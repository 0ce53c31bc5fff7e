"""Python code that runs while a model, solution, pass or translator call is under way: the
finaliser of a pending collection, a SIGALRM handler or a non-raising Ctrl-C handler edits the
call's operand in place, adds a variable to its environment, or reads it. Every call ends, with the
result of the operation done before or after the action, or with a borrow refusal; an action that
meets a borrow the call holds is refused the same way. Wherever the call itself runs Python code
(an attribute read through a property, a number conversion, a path's `__fspath__`, a Python pass
or condition, an artifact's `deserialize`) the finaliser runs there, in the middle of the call; the
signals come while the call's core work runs."""

import collections
import faulthandler
import os
import functools
import signal
import threading
import time

import numpy as np
import pytest

from orvela import _ov

import _ov_testing
from reentrancy import PendingCollection

SANITIZED = os.environ.get("ORVELA_SANITIZED") == "1"  # slower under AddressSanitizer

V, Min, Max = _ov.PyVtype, _ov.PySense.Min, _ov.PySense.Max
# Variables of a model whose core work polls many times under the model's locks, and of a model
# put through passes or read from text: halved under AddressSanitizer, where they still poll often.
BIG = 10_000 if SANITIZED else 20_000
MEDIUM = 2_500 if SANITIZED else 5_000
SMALL = 2_000  # variables of operands read item by item through Python code
ROWS = 100  # samples of a solution
DELAY = 0.0005  # seconds from arming to the signal
Raised = collections.namedtuple("Raised", "type text")
BORROWED = {Raised("RuntimeError", "Already borrowed"),
            Raised("RuntimeError", "Already mutably borrowed")}


@pytest.fixture(autouse=True)
def hang_fails():
    """A hang ends the run with every thread's traceback instead of stalling it."""
    faulthandler.dump_traceback_later(60 * (4 if SANITIZED else 1), exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


# ---- objects whose reading runs Python code ----

HELD = {name: type("Held", (), {name: property(lambda self: self.value)})
        for name in ("_m", "_s", "_v")}


def held(attribute, value):
    """A wrapper whose `attribute` (`_m`, `_s`, `_v`) is a property giving `value`."""
    wrapper = HELD[attribute]()
    wrapper.value = value
    return wrapper


class FloatLike:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return float(self.value)


class IndexLike:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class PathLike:
    def __init__(self, path):
        self.path = str(path)

    def __fspath__(self):
        return self.path


class Probe(_ov.PyAnalysisPass):
    """A Python step in the middle of a pass manager run."""

    def name(self):
        return "probe"

    def requires(self):
        return []

    def provides(self):
        return "test::probe"

    def _run(self, model, ctx):
        return None


class Artifact:
    def serialize(self):
        return b"a"

    @classmethod
    def deserialize(cls, data):
        return cls()


class Passthrough(_ov.PyTransformationPass):
    """A Python transformation, mapped back by Python code."""

    def name(self):
        return "passthrough"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, Artifact()

    @staticmethod
    def _backward(artifact, solution):
        return solution


# ---- operands ----

SIDES = {"<=": ("le", lambda a, b: a + b <= 2), ">=": ("ge", lambda a, b: a + b >= 1),
         "==": ("eq", lambda a, b: a + b == 1)}


@functools.cache
def model_bytes(n, vtype_number, comparisons):
    vtype = next(v for v in (V.Binary, V.Spin, V.Integer) if int(v) == vtype_number)
    m = _ov.PyModel("m", Min, _ov.PyEnvironment())
    bounds = (0, 3) if vtype is V.Integer else (None, None)
    xs = [m.add_variable(f"x{i}", vtype, *bounds) for i in range(n)]
    m.set_objective(_ov.quicksum((i % 5 + 1) * x for i, x in enumerate(xs)))
    for k in range(0, n - 1, 30):
        for comparison in comparisons:
            name, side = SIDES[comparison]
            m.add_constraint(side(xs[k], xs[k + 1]), f"{name}{k}")
    return m.encode()


def new_model(n=BIG, vtype=V.Integer, comparisons=("<=", ">=", "==")):
    """`n` variables x0, x1, ... with a weighted sum as objective, and one constraint of each
    listed comparison for every thirty variables; on an environment of its own."""
    return _ov.PyModel.decode(model_bytes(n, int(vtype), comparisons))


def new_environment(n=SMALL):
    return new_model(n, V.Binary, ()).environment


def sample_array(n, rows=ROWS):
    return (np.add.outer(np.arange(rows), np.arange(n)) % 2).astype(np.float64)


def new_solution(env, rows=ROWS):
    data = sample_array(len(env.variables()), rows)
    return _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)


class State:
    def __init__(self, **fields):
        self.__dict__.update(fields)
        self.added = 0


def edit_model(m):
    # Through the objective's view: no borrow of the model object itself is needed.
    view = m.objective
    view += 1


def grow(env, state):
    state.added += 1
    _ov.PyVariable(f"added{state.added}", V.Binary, env=env)


# The actions on each kind of operand.
ACTIONS = {
    "model": {
        "edit": lambda s: edit_model(s.model),
        "grow": lambda s: grow(s.model.environment, s),
        "read": lambda s: s.model.encode(),
    },
    "solution": {
        "edit": lambda s: setattr(s.solution, "sense", Max),
        "grow": lambda s: grow(s.env, s),
        "read": lambda s: s.solution.encode(),
    },
    "dict": {
        "edit": lambda s: s.data.__setitem__(s.key, s.value),
        "grow": lambda s: grow(s.env, s),
        "read": lambda s: sorted(s.data)[:1],
    },
    "array": {
        "edit": lambda s: s.array.__setitem__((0, 0), 1.0 - s.array[0, 0]),
        "grow": lambda s: grow(s.env, s),
        "read": lambda s: float(s.array.sum()),
    },
    "file": {
        "edit": lambda s: s.path.write_text(s.other),
        "grow": lambda s: grow(s.model.environment, s),
        "read": lambda s: s.path.read_text(),
    },
}


def solution_key(solution):
    """The solution's bytes, its time measurement left out."""
    solution.runtime = _ov.PyTiming(0.0)
    return solution.encode()


def output_key(out, provides=None):
    """A run's model and the result the pass under test stored."""
    value = None if provides is None else out.context.require_analysis(provides)
    for attribute in ("val", "vals"):
        value = getattr(value, attribute, value)
    return out.model.encode(), str(value)


# ---- the operations ----
# Each is (kind of operand, setup(tmp_path) -> state, call(state, arm) -> comparable result);
# `arm()` comes right before the native call, with no call of Python code in between.

def evaluation():
    def setup(tmp):
        m = new_model()
        return State(model=m, solution=new_solution(m.environment, 10))

    def call(s, arm):
        solution = held("_s", s.solution)
        arm()
        return s.model.evaluate(solution).encode()

    return "model", setup, call


def text_write(translator, to_file):
    def setup(tmp):
        return State(model=new_model(), path=tmp / "out")

    def call(s, arm):
        model = held("_m", s.model)
        if not to_file:
            arm()
            return translator.from_ov(model, None)
        target = PathLike(s.path)
        arm()
        translator.from_ov(model, target)
        return s.path.read_text()

    return "model", setup, call


@functools.cache
def model_text(translator, n, vtype_number):
    vtype = next(v for v in (V.Binary, V.Integer) if int(v) == vtype_number)
    return translator.from_ov(new_model(n, vtype))


def text_read(translator, from_file):
    def setup(tmp):
        path = tmp / "in"
        path.write_text(model_text(translator, MEDIUM, int(V.Integer)))
        return State(model=new_model(SMALL), path=path, text=path.read_text(),
                     other=model_text(translator, SMALL, int(V.Binary)))

    def call(s, arm):
        source = PathLike(s.path) if from_file else s.text
        arm()
        return translator.to_ov(source).encode()

    return "file", setup, call


# Each built-in pass, after the analyses it needs and a Python step, on a model it applies to:
# (pass, variable type, constraint comparisons, analyses needed).
PASSES = {
    "binary_spin": (lambda: _ov.PyBinarySpinPass(V.Binary), V.Spin, ("<=",), []),
    "change_sense": (lambda: _ov.PyChangeSensePass(Max), V.Binary, ("<=",), []),
    "equality_penalty": (lambda: _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0), V.Binary,
                         ("==",), [_ov.PyMaxBiasAnalysis()]),
    "ge_to_le": (lambda: _ov.PyGeToLeConstraintsPass(), V.Binary, (">=", "<="), []),
    "integer_to_binary": (lambda: _ov.PyIntegerToBinaryPass(), V.Integer, ("<=",), []),
    "le_to_eq": (lambda: _ov.PyLeToEqConstraintsPass(), V.Binary, ("<=", "=="),
                 [_ov.PyMinValueForConstraintAnalysis()]),
    "reduce_inverted": (lambda: _ov.PyReduceInvertedBinaryPass(), V.Binary, ("<=",), []),
    "check_specs": (lambda: _ov.PyCheckModelSpecsAnalysis(
        _ov.PyModelSpecs(None, None, None, None, None, None)), V.Binary, ("<=",), []),
    "max_bias": (lambda: _ov.PyMaxBiasAnalysis(), V.Binary, ("<=",), []),
    "min_value": (lambda: _ov.PyMinValueForConstraintAnalysis(), V.Binary, ("<=", ">="), []),
    "specs": (lambda: _ov.PySpecsAnalysis(), V.Binary, ("<=",), []),
    "check_infeasible": (lambda: _ov.PyCheckInfeasibleConstraintsAnalysis(), V.Binary,
                         ("<=", "=="), []),
}
STORED = {"max_bias", "min_value", "specs"}  # analyses whose result the context hands out


def builtin_pass(name):
    make, vtype, comparisons, needed = PASSES[name]

    def setup(tmp):
        p = make()
        return State(model=new_model(MEDIUM, vtype, comparisons),
                     manager=_ov.PyPassManager(needed + [Probe(), p]),
                     provides=p.provides() if name in STORED else None)

    def call(s, arm):
        arm()
        return output_key(s.manager.run(s.model), s.provides)

    return "model", setup, call


def pipeline():
    def setup(tmp):
        manager = _ov.PyPassManager([Probe(), _ov.PyToUnconstrainedBinaryPipeline(1.0), Probe()])
        return State(model=new_model(MEDIUM), manager=manager)

    def call(s, arm):
        arm()
        return output_key(s.manager.run(s.model))

    return "model", setup, call


def backwards():
    def setup(tmp):
        manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0), Passthrough()])
        out = manager.run(new_model(SMALL))
        env = out.model.environment
        return State(manager=manager, out=out, solution=new_solution(env), env=env)

    def call(s, arm):
        arm()
        return s.manager.backwards(s.solution, s.out).encode()

    return "solution", setup, call


def if_else():
    def setup(tmp):
        step = _ov.PyIfElsePass(lambda m, ctx: m.num_constraints > 0, [_ov.PyMaxBiasAnalysis()],
                                [], "choice")
        return State(model=new_model(MEDIUM), ctx=_ov.PyPassContext(), step=step)

    def call(s, arm):
        arm()
        return s.step.run(s.model, s.ctx).name

    return "model", setup, call


def add_constraints():
    def setup(tmp):
        m = new_model(BIG, V.Binary, ())
        xs = m.variables()
        return State(model=m, constraints=[xs[i] + xs[i + 1] <= 1 for i in range(BIG - 1)])

    def call(s, arm):
        target = _ov.PyConstraintCollection()
        arm()
        target.add_constraints(s.constraints, "c")
        return target.encode()

    return "model", setup, call


def from_dicts():
    def setup(tmp):
        rows = [{f"x{i}": FloatLike((i + r) % 2) for i in range(SMALL)} for r in range(10)]
        return State(env=new_environment(), rows=rows, data=rows[0], key="x1", value=0.0)

    def call(s, arm):
        arm()
        return _ov.PySolution.from_dicts(s.rows, s.env, None, None, None, None, None,
                                         None).encode()

    return "dict", setup, call


def from_arrays():
    def setup(tmp):
        env = new_environment()
        return State(env=env, array=sample_array(SMALL),
                     variables=[held("_v", v) for v in env.variables()])

    def call(s, arm):
        arm()
        return _ov.PySolution.from_arrays(s.array, s.variables, s.env, None, None, None, None,
                                          None, None).encode()

    return "array", setup, call


def from_counts():
    def setup(tmp):
        env = new_environment(64)
        counts = {format(r * 2654435761 % 2**64, "064b"): IndexLike(r + 1) for r in range(20_000)}
        return State(env=env, data=counts, key=next(iter(counts)), value=5)

    def call(s, arm):
        arm()
        return _ov.PySolution.from_counts(s.data, s.env, None, None, None, "LTR", None, None,
                                          None).encode()

    return "dict", setup, call


def from_random():
    def setup(tmp):
        return State(model=new_model())

    def call(s, arm):
        model = held("_m", s.model)
        arm()
        return solution_key(_ov.PySolution.from_random(10, 7, None, model, None, None))

    return "model", setup, call


def from_many():
    def setup(tmp):
        env = new_environment()
        return State(env=env, solution=new_solution(env))

    def call(s, arm):
        solutions = [held("_s", s.solution) for _ in range(3)]
        arm()
        return _ov.PySolution.from_many(solutions, None, None).encode()

    return "solution", setup, call


def model_encoding(decode):
    def setup(tmp):
        m = new_model()
        return State(model=m, data=m.encode())

    def call(s, arm):
        if decode:
            arm()
            return _ov.PyModel.decode(s.data).encode()
        level = IndexLike(3)
        arm()
        return s.model.encode(True, level)

    return "model", setup, call


def solution_encoding(decode):
    def setup(tmp):
        env = new_environment(BIG)
        solution = new_solution(env, 10)
        return State(env=env, solution=solution, data=solution.encode())

    def call(s, arm):
        if decode:
            arm()
            return _ov.PySolution.decode(s.data).encode()
        level = IndexLike(3)
        arm()
        return s.solution.encode(True, level)

    return "solution", setup, call


LP, MPS = _ov.PyLpTranslator, _ov.PyMpsTranslator
OPERATIONS = {
    "evaluate": evaluation(),
    "lp_write_text": text_write(LP, False),
    "lp_write_file": text_write(LP, True),
    "lp_read_text": text_read(LP, False),
    "lp_read_file": text_read(LP, True),
    "mps_write_text": text_write(MPS, False),
    "mps_write_file": text_write(MPS, True),
    "mps_read_text": text_read(MPS, False),
    "mps_read_file": text_read(MPS, True),
    **{f"pass_{name}": builtin_pass(name) for name in PASSES},
    "pipeline": pipeline(),
    "backwards": backwards(),
    "if_else": if_else(),
    "add_constraints": add_constraints(),
    "from_dicts": from_dicts(),
    "from_arrays": from_arrays(),
    "from_counts": from_counts(),
    "from_random": from_random(),
    "from_many": from_many(),
    "model_encode": model_encoding(False),
    "model_decode": model_encoding(True),
    "solution_encode": solution_encoding(False),
    "solution_decode": solution_encoding(True),
}


# ---- the ways Python code comes to run ----
# Each runs `call(arm)` with the action made to run once, and gives the call's result and the
# errors the action raised.

def collection(call, action):
    """A pending collection, due from right before the native call."""
    armed = PendingCollection(action)

    def arm():
        armed.arm()
        return [None]  # a tracked allocation: the collection runs at the next check

    try:
        result = call(arm)
    finally:
        armed.disarm()
    assert armed.ran
    return result, armed.errors


def by_signal(signum, start, stop):
    """A signal sent `DELAY` after `arm()`, so it comes while the native call works; the call's
    result once the handler has run."""

    def run(call, action):
        ran, errors = [], []

        def handler(signum, frame):
            if ran:
                return
            ran.append(signum)
            try:
                action()
            except BaseException as error:  # noqa: B036 - recorded for the test to inspect
                errors.append(error)

        previous = signal.signal(signum, handler)
        try:
            result = call(start)
            deadline = time.monotonic() + 10
            while not ran and time.monotonic() < deadline:
                pass
        finally:
            stop()
            signal.signal(signum, previous)
        assert ran
        return result, errors

    return run


TRIGGERS = {
    "collection": collection,
    "alarm": by_signal(signal.SIGALRM, lambda: signal.setitimer(signal.ITIMER_REAL, DELAY),
                       lambda: signal.setitimer(signal.ITIMER_REAL, 0)),
    "ctrl_c": by_signal(signal.SIGINT, lambda: _ov_testing.sigint_after(DELAY),
                        _ov_testing.cancel_sigint),
}


def outcome(run):
    """The comparable result of `run()`, or the type name and text of what it raised."""
    try:
        return run()
    except AssertionError:
        raise
    except Exception as error:  # noqa: BLE001 - compared with the runs before and after
        return Raised(type(error).__name__, str(error))


@pytest.mark.parametrize("action", ["edit", "grow", "read"])
@pytest.mark.parametrize("trigger", TRIGGERS)
@pytest.mark.parametrize("operation", OPERATIONS)
def test_python_code_during_the_call(tmp_path, operation, trigger, action):
    kind, setup, call = OPERATIONS[operation]
    state = setup(tmp_path)
    before = outcome(lambda: call(state, lambda: None))
    assert not isinstance(before, Raised)
    errors = []

    def triggered():
        result, raised = TRIGGERS[trigger](lambda arm: call(state, arm),
                                           lambda: ACTIONS[kind][action](state))
        errors.extend(raised)
        return result

    result = outcome(triggered)
    after = outcome(lambda: call(state, lambda: None))
    assert all(Raised(type(e).__name__, str(e)) in BORROWED for e in errors)
    assert result in (before, after) or result in BORROWED


# ---- another thread ----

WRITES = {
    "lp": lambda m: _ov.PyLpTranslator.from_ov(m),
    "mps": lambda m: _ov.PyMpsTranslator.from_ov(m),
    "random": lambda m: len(_ov.PySolution.from_random(10, 7, None, m, None, None)),
}


@pytest.mark.parametrize("write", WRITES)
def test_a_thread_adds_variables_while_a_handler_reads(write):
    """The thread only runs when the call lets the interpreter switch: never while a lock of the
    call is held, since no Python code runs there."""
    m = new_model()
    expected = WRITES[write](m)  # variables the model does not use change none of these
    stop, added, seen = threading.Event(), [], []

    def add():
        while not stop.is_set():
            _ov.PyVariable(f"t{len(added)}", V.Binary, env=m.environment)
            added.append(1)

    thread = threading.Thread(target=add)
    previous = signal.signal(signal.SIGINT, lambda signum, frame: seen.append(m.num_variables))
    thread.start()
    try:
        for turn in range(3):
            _ov_testing.sigint_after(DELAY)
            result = WRITES[write](m)
            deadline = time.monotonic() + 10
            while len(seen) <= turn and time.monotonic() < deadline:
                pass
            assert len(seen) == turn + 1
            assert result == expected
    finally:
        stop.set()
        thread.join()
        _ov_testing.cancel_sigint()
        signal.signal(signal.SIGINT, previous)
    assert added
