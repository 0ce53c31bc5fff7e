"""Round trips as a property: random models written as LP and as MPS text read back with the same
contents. Every variable has a term somewhere, so none is among the variables that no expression
uses, which neither format keeps."""

import random

import pytest

from orvela import _ov

V = _ov.PyVtype
UNBOUNDED = _ov.PyUnbounded

# Pieces of names: letters, digits and "_", with words that are keywords or near them in the
# formats (free, inf, end, bin, st and the other headers).
WORDS = ["x", "y", "Q", "free", "FREE", "carefree", "inf", "Inf", "nan", "end", "End", "bin",
         "st", "min", "max", "gen", "bounds", "integers", "binaries", "sos", "e", "E1", "s_t"]
# Whole names that are header words: alone on a line of the name lists they would read as
# headers.
KEYWORDS = ["end", "bin", "st", "gen", "min", "MAX", "bounds", "sos", "free"]


def make_name(rng, taken, words):
    while True:
        if rng.random() < 0.15:
            name = rng.choice(KEYWORDS)
        else:
            parts = [rng.choice(words) for _ in range(rng.randint(1, 3))]
            name = rng.choice(["", "_"]).join(parts)
            if rng.random() < 0.6:
                name += str(rng.randint(0, 99))
        if name not in taken:
            taken.add(name)
            return name


def coefficient(rng):
    # Magnitudes from 1e-9 to 1e12, some integral, both signs, never zero.
    if rng.random() < 0.3:
        value = float(rng.randint(1, 50))
    else:
        value = rng.uniform(1.0, 10.0) * 10.0 ** rng.randint(-9, 12)
    return value if rng.random() < 0.5 else -value


def shaped_bounds(shape, low, high):
    return {
        "default": (0.0, UNBOUNDED),
        "free": (UNBOUNDED, UNBOUNDED),
        "below": (UNBOUNDED, high),
        "above": (low, UNBOUNDED),
        "both": (low, high),
        "fixed": (high, high),
        "negative": (UNBOUNDED, -abs(high) - 1.0),
    }[shape]


def real_bounds(rng):
    shape = rng.choice(["default", "free", "below", "above", "both", "fixed", "negative"])
    low, high = sorted(rng.uniform(-1e3, 1e3) for _ in range(2))
    return shaped_bounds(shape, low, high)


def integer_bounds(rng):
    shape = rng.choice(["default", "free", "below", "above", "both", "fixed"])
    low = float(rng.randint(-50, 20))
    high = low + float(rng.randint(2, 40))  # never [0, 1], which MPS reads as binary
    return shaped_bounds(shape, low, high)


def random_model(seed):
    rng = random.Random(seed)
    taken = set()
    sense = rng.choice([_ov.PySense.Min, _ov.PySense.Max])
    model = _ov.PyModel(f"m{seed}", sense, _ov.PyEnvironment())
    variables = []
    for _ in range(rng.randint(1, 12)):
        name = make_name(rng, taken, WORDS)
        vtype = rng.choice([V.Binary, V.Integer, V.Real])
        if vtype is V.Binary:
            variables.append(model.add_variable(name, vtype))
        else:
            lower, upper = (integer_bounds if vtype is V.Integer else real_bounds)(rng)
            variables.append(model.add_variable(name, vtype, lower=lower, upper=upper))

    def expression(size):
        e = 0
        for _ in range(size):
            term = coefficient(rng) * rng.choice(variables)
            if rng.random() < 0.3:
                term = term * rng.choice(variables)
            e = e + term
        return e

    # Every variable has a term in the objective or in some constraint, some a product only.
    sides = [expression(rng.randint(1, 5)) for _ in range(rng.randint(0, 5))]
    objective = expression(rng.randint(0, 5))
    for v in variables:
        term = coefficient(rng) * v
        if rng.random() < 0.25:
            term = term * rng.choice(variables)
        if sides and rng.random() < 0.5:
            k = rng.randrange(len(sides))
            sides[k] = sides[k] + term
        else:
            objective = objective + term
    if rng.random() < 0.5:
        objective = objective + coefficient(rng)
    if not isinstance(objective, (int, float)):
        model.objective = objective
    constraint_names = set()
    for side in sides:
        name = make_name(rng, constraint_names, ["c", "row", "st", "end", "free", "bin", "R", "OBJ"])
        rhs = coefficient(rng)
        comparator = rng.choice(["<=", ">=", "=="])
        constraint = side <= rhs if comparator == "<=" else side >= rhs if comparator == ">=" else side == rhs
        model.add_constraint(constraint, name)
    return model


def bounds_of(model):
    return {v.name: (v.vtype, v.bounds.lower, v.bounds.upper) for v in model.environment.variables()}


@pytest.mark.parametrize("translator", [_ov.PyLpTranslator, _ov.PyMpsTranslator], ids=["lp", "mps"])
@pytest.mark.parametrize("seed", range(60))
def test_written_models_read_back_with_the_same_contents(translator, seed):
    model = random_model(seed)
    text = translator.from_ov(model)
    back = translator.to_ov(text)
    assert bounds_of(back) == bounds_of(model), text
    assert back.equal_contents(model) and model.equal_contents(back), text
    assert back.name == model.name and back.sense == model.sense
    assert sorted(name for name, _ in back.constraints) == sorted(name for name, _ in model.constraints)


def test_the_generator_covers_every_shape():
    shapes = set()
    for seed in range(60):
        for v in random_model(seed).environment.variables():
            lower, upper = v.bounds.lower, v.bounds.upper
            shapes.add((int(v.vtype), lower is UNBOUNDED, upper is UNBOUNDED,
                       lower is not UNBOUNDED and lower == upper))
    real, integer, binary = int(V.Real), int(V.Integer), int(V.Binary)
    assert {(real, True, True, False), (real, True, False, False), (real, False, True, False),
            (real, False, False, True), (integer, True, True, False), (integer, True, False, False),
            (integer, False, True, False), (integer, False, False, True),
            (binary, False, False, False)} <= shapes
