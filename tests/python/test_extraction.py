import threading

import pytest

from orvela import _ov

from helpers import Holder

Env = _ov.PyEnvironment
Vt = _ov.PyVtype


class Raising:
    @property
    def _env(self):
        raise KeyError("hidden")

    @property
    def _v(self):
        raise KeyError("hidden")

    @property
    def _b(self):
        raise KeyError("hidden")


def raised(call):
    with pytest.raises(BaseException) as info:
        call()
    return info.value


# Each row: a way to pass an environment-like argument, and whether it is accepted.
ENV_FORMS = [
    ("object", lambda e: e, True),
    ("wrapper", lambda e: Holder(_env=e), True),
    ("wrapper of wrapper", lambda e: Holder(_env=Holder(_env=e)), False),
    ("attribute of another class", lambda e: Holder(_env=_ov.PyBounds()), False),
    ("raising property", lambda e: Raising(), False),
    ("no attribute", lambda e: Holder(env=e), False),
    ("number", lambda e: 5, False),
    ("None attribute", lambda e: Holder(_env=None), False),
]


@pytest.mark.parametrize("label, form, accepted", ENV_FORMS, ids=[r[0] for r in ENV_FORMS])
def test_environment_argument_forms(env, label, form, accepted):
    argument = form(env)
    if accepted:
        assert env.equal_contents(argument)
        assert env == argument
        assert _ov.PyVariable("x", Vt.Binary, env=argument).environment == env
        return
    error = raised(lambda: env.equal_contents(argument))
    assert type(error) is TypeError and str(error) == "Expected (Py)Environment"
    assert error.__notes__ == ["while processing 'other'"]
    assert error.__cause__ is None and error.__context__ is None
    assert (env == argument) is False
    error = raised(lambda: _ov.PyVariable("x", Vt.Binary, env=argument))
    assert str(error) == "Expected (Py)Environment"


BOUNDS_FORMS = [
    ("object", lambda b: b, True),
    ("wrapper", lambda b: Holder(_b=b), True),
    ("wrapper of wrapper", lambda b: Holder(_b=Holder(_b=b)), False),
    ("raising property", lambda b: Raising(), False),
    ("tuple", lambda b: (0.0, 1.0), False),
]


@pytest.mark.parametrize("label, form, accepted", BOUNDS_FORMS, ids=[r[0] for r in BOUNDS_FORMS])
def test_bounds_argument_forms(env, label, form, accepted):
    bounds = _ov.PyBounds(-1, 1)
    argument = form(bounds)
    assert (bounds == argument) is accepted
    if accepted:
        assert _ov.PyVariable("n", Vt.Integer, argument, env).bounds == bounds
        return
    error = raised(lambda: _ov.PyVariable("n", Vt.Integer, argument, env))
    assert type(error) is TypeError and str(error) == "Expected (Py)Bounds"
    assert error.__context__ is None


def test_wrapper_shares_the_handle(env):
    # Accepted wrappers give the same environment, not a copy.
    x = _ov.PyVariable("x", Vt.Binary, env=Holder(_env=env))
    assert "x" in env and x.environment == env


def test_active_environment_slot_is_per_thread(env):
    errors = []

    def probe():
        errors.append(raised(lambda: _ov.PyVariable("t", Vt.Binary)))

    with env:
        worker = threading.Thread(target=probe)
        worker.start()
        worker.join()
    assert type(errors[0]) is _ov.PyNoActiveEnvironmentFoundError
    assert str(errors[0]) == "no active environment found."
    assert env.num_variables == 0


has_arithmetic = hasattr(_ov.PyVariable, "__add__") and hasattr(_ov, "PyExpression")


@pytest.mark.skipif(not has_arithmetic, reason="variable arithmetic not built")
@pytest.mark.parametrize(
    "label, form, accepted",
    [
        ("object", lambda v: v, True),
        ("wrapper", lambda v: Holder(_v=v), True),
        ("wrapper of wrapper", lambda v: Holder(_v=Holder(_v=v)), False),
        ("raising property", lambda v: Raising(), False),
    ],
)
def test_variable_operand_forms(env, label, form, accepted):
    x = _ov.PyVariable("x", Vt.Binary, env=env)
    y = _ov.PyVariable("y", Vt.Binary, env=env)
    if accepted:
        assert str(x + form(y)) == str(x + y)
    else:
        with pytest.raises(TypeError):
            x + form(y)


has_sequence_user = hasattr(_ov, "PyExpression") and hasattr(_ov.PyExpression, "get_higher_order")


@pytest.mark.skipif(not has_sequence_user, reason="no method takes a variable sequence yet")
@pytest.mark.parametrize(
    "make, message",
    [
        (lambda x, y: [x, y, x], None),
        (lambda x, y: (x, Holder(_v=y), x), None),
        (lambda x, y: "xyx", "Can't extract `str` to `Vec`"),
        (lambda x, y: {x: 1}, "'dict' object is not an instance of 'Sequence'"),
        (lambda x, y: {1, 2}, "'set' object is not an instance of 'Sequence'"),
        (lambda x, y: (v for v in [x, y, x]), "'generator' object is not an instance of 'Sequence'"),
        (lambda x, y: [x, 5, "no"], "Expected (Py)Variable"),
        (lambda x, y: [x, Holder(_v=Holder(_v=y))], "Expected (Py)Variable"),
    ],
)
def test_variable_sequences(env, make, message):
    x = _ov.PyVariable("x", Vt.Binary, env=env)
    y = _ov.PyVariable("y", Vt.Binary, env=env)
    expr = _ov.PyExpression(env)
    if message is None:
        assert expr.get_higher_order(make(x, y)) == 0.0
        return
    error = raised(lambda: expr.get_higher_order(make(x, y)))
    assert type(error) is TypeError and str(error) == message
    assert error.__notes__ == ["while processing 'vars'"]
