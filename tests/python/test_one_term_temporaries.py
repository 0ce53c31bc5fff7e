"""Temporaries of one term (`c * x`, `x * y`, `c * x * y`, `x * y * c`) against the same
expressions built by the general operators: every reading, sum and edit gives the same result,
bits, store presence and term order included."""

import math

import pytest

from orvela import _ov

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype


class F(float):
    """A float the operators do not recognise at once: products take the general route."""


def general_product(x, y):
    """`x * y` through an expression operand (the same reduction, another route)."""
    return x * (E(x.environment) + y)


# Each shape: (fast, general), both functions of (c, x, y).
SHAPES = {
    "c*x": (lambda c, x, y: c * x, lambda c, x, y: F(c) * x),
    "x*c": (lambda c, x, y: x * c, lambda c, x, y: x * F(c)),
    "x*y": (lambda c, x, y: x * y, lambda c, x, y: general_product(x, y)),
    "c*x*y": (lambda c, x, y: c * x * y, lambda c, x, y: F(c) * x * y),
    "x*y*c": (lambda c, x, y: x * y * c, lambda c, x, y: general_product(x, y) * F(c)),
}
COEFFICIENTS = [2.5, -1.5, 0.0, -0.0, math.inf, -math.inf, math.nan, 1e-200, -3]
PAIRS = ["binary", "binary_same", "binary_twin", "spin", "spin_same", "integer_same", "real",
         "mixed"]


def make_pair(env, kind):
    def var(name, vtype):
        return V(name, vtype, env=env)

    if kind == "binary":
        return var("x", Vt.Binary), var("y", Vt.Binary)
    if kind == "binary_same":
        x = var("x", Vt.Binary)
        return x, x
    if kind == "binary_twin":
        x = var("x", Vt.Binary)
        return x, ~x
    if kind == "spin":
        return var("s", Vt.Spin), var("t", Vt.Spin)
    if kind == "spin_same":
        s = var("s", Vt.Spin)
        return s, s
    if kind == "integer_same":
        n = var("n", Vt.Integer)
        return n, n
    if kind == "real":
        return var("r", Vt.Real), var("q", Vt.Real)
    # The second variable made first: the entry's row is the right-hand factor.
    y = var("y", Vt.Integer)
    return var("x", Vt.Binary), y


def fingerprint(expr):
    """What an expression shows: text, terms with exact bits, stores and bytes."""
    def bits(value):
        return (math.copysign(1.0, value), repr(value))

    items = [(str(term), bits(value)) for term, value in expr.items()]
    return (str(expr), items, bits(expr.get_offset()), expr.degree(), expr.has_quadratic(),
            expr.encode(compress=False))


@pytest.fixture(params=PAIRS)
def pair(request, env):
    return make_pair(env, request.param)


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("c", COEFFICIENTS, ids=repr)
def test_reading_matches_general_route(pair, shape, c):
    fast, general = SHAPES[shape]
    assert fingerprint(fast(c, *pair)) == fingerprint(general(c, *pair))


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("c", [2.5, -0.0, math.nan, 1e-200], ids=repr)
def test_steps_and_sums_match_general_route(pair, shape, c):
    fast, general = SHAPES[shape]
    x, y = pair
    z = V("z", Vt.Integer, env=x.environment)
    steps = [
        lambda t: t * z, lambda t: t * 0.5, lambda t: t * 0.0, lambda t: t + z, lambda t: t - z,
        lambda t: z - t, lambda t: z * t, lambda t: -t, lambda t: t + 1, lambda t: t * t,
        lambda t: 2 * t,
    ]
    for step in steps:
        assert fingerprint(step(fast(c, x, y))) == fingerprint(step(general(c, x, y)))
    for subtract in [False, True]:
        results = []
        for make in [fast, general]:
            target = 0.25 * z + 0.5 * x * z - 0.0
            if subtract:
                target -= make(c, x, y)
            else:
                target += make(c, x, y)
            results.append(fingerprint(target))
        assert results[0] == results[1]
    sums = []
    for make in [fast, general]:
        listed = _ov.quicksum([make(c, x, y), z, make(c, y, x), make(-c, x, y)])
        drawn = _ov.quicksum(make(c * k, x, y) for k in range(5))
        sums.append((fingerprint(listed), fingerprint(drawn)))
    assert sums[0] == sums[1]


def test_held_temporary_stays_readable_and_editable(env):
    x, y = V("x", Vt.Binary, env=env), V("y", Vt.Binary, env=env)
    t = 2.0 * x * y
    same = _ov.quicksum([t, t, t])
    assert str(same) == "6 x y"
    t += x
    assert str(t) == "2 x y + x"
    assert str(same) == "6 x y"
    alias = E._from_capsule((3 * y)._to_capsule())
    alias += 1
    assert str(alias) == "3 y + 1"


def test_errors_match_general_route(env):
    x = V("x", Vt.Binary, env=env)
    foreign = V("f", Vt.Binary, env=_ov.PyEnvironment())
    for fast in [lambda: x * foreign, lambda: 2 * x * foreign, lambda: x * x * foreign]:
        with pytest.raises(_ov.PyDifferentEnvsError):
            fast()
    target = E(env) + x
    for make in [lambda: 2 * foreign, lambda: foreign * foreign, lambda: 3 * foreign * foreign]:
        with pytest.raises(_ov.PyDifferentEnvsError):
            target += make()
        with pytest.raises(_ov.PyDifferentEnvsError):
            _ov.quicksum([x, make()])
    assert str(target) == "x"
    gone = V("g", Vt.Binary, env=env)
    kept = 2 * gone
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = gone + x
    model.substitute(gone, x)  # removes `gone` from the environment
    for fast, general in [(lambda: 2 * gone, lambda: F(2) * gone),
                          (lambda: x * gone, lambda: general_product(x, gone)),
                          (lambda: kept * x, lambda: kept * x)]:
        with pytest.raises(Exception) as fast_info:
            fast()
        with pytest.raises(Exception) as general_info:
            general()
        assert type(fast_info.value) is type(general_info.value)
        assert str(fast_info.value) == str(general_info.value)


@pytest.mark.parametrize("drawn", [False, True], ids=["list", "iterator"])
def test_sum_adds_the_items_before_a_foreign_one(env, drawn):
    x, y = V("x", Vt.Binary, env=env), V("y", Vt.Binary, env=env)
    foreign = V("f", Vt.Binary, env=_ov.PyEnvironment())
    results = []
    for scale in [lambda c, v: c * v, lambda c, v: F(c) * v]:
        items = [scale(2.0, x), scale(-0.0, y), scale(3.0, x) * y, scale(1.0, foreign),
                 scale(5.0, x)]
        start = E(env) - 0.0
        with pytest.raises(_ov.PyDifferentEnvsError):
            _ov.quicksum(iter(items) if drawn else items, start)
        results.append(fingerprint(start))
    assert results[0] == results[1]
    assert str(start) == "3 x y + 2 x"


def test_sum_of_a_list_keeps_what_it_read_when_later_items_run_code(env):
    x = V("x", Vt.Binary, env=env)

    class Wrapper:
        @property
        def _expr(self):
            items[0].get_offset()  # stores the first item, dropping the only holder of its variable
            return 3.0 * x

    items = [2.0 * V("t", Vt.Binary, env=env), Wrapper()]
    assert str(_ov.quicksum(items, E(env))) == "3 x + 2 t"
