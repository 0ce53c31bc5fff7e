import numpy as np
import pytest

from orvela import _ov

Min, Max = _ov.PySense.Min, _ov.PySense.Max
V = _ov.PyVtype


@pytest.fixture
def model():
    return _ov.PyModel("m", Min, _ov.PyEnvironment())


def names(variables):
    return [v.name for v in np.asarray(variables).reshape(-1)]


# --- construction -------------------------------------------------------------------------------

def test_class_surface():
    assert _ov.PyModel.__text_signature__ == "(name, sense, env)" and _ov.PyModel.__doc__ == ""
    with pytest.raises(TypeError) as info:
        type("S", (_ov.PyModel,), {})
    assert str(info.value) == "type 'builtins.PyModel' is not an acceptable base type"


def test_defaults_without_an_active_environment():
    m = _ov.PyModel(None, Min, None)
    assert m.name == "unnamed" and m.sense is Min
    assert m.num_variables == 0 and m.num_constraints == 0
    other = _ov.PyModel(None, Min, None)
    assert m.environment != other.environment


def test_active_and_given_environments():
    env = _ov.PyEnvironment()
    with env:
        inside = _ov.PyModel("a", Max, None)
    assert inside.environment == env
    inside.add_variable("late")
    assert env.get_variable("late").name == "late"

    class Holder:
        _env = env

    assert _ov.PyModel(name="b", sense=Min, env=Holder()).environment == env


@pytest.mark.parametrize(
    "args, message, note",
    [
        ((), "PyModel.__new__() missing 3 required positional arguments: 'name', 'sense', and "
             "'env'", None),
        (("m", None, None), "'None' is not an instance of 'PySense'", "sense"),
        (("m", 0, None), "'int' object is not an instance of 'PySense'", "sense"),
        ((3, Min, None), "'int' object is not an instance of 'str'", "name"),
        (("m", Min, 3), "Expected (Py)Environment", "env"),
    ],
)
def test_construction_errors(args, message, note):
    with pytest.raises(TypeError) as info:
        _ov.PyModel(*args)
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == (None if note is None else
                                                      [f"while processing '{note}'"])


def test_texts(model):
    x = model.add_variable("x")
    model.objective = 2 * x
    model.add_constraint(x <= 1, "k")
    assert repr(model) == "Model(name=m, sense=Minimize, objective=2 x, constraints={k: x <= 1})"
    assert str(model).startswith("Model: m\nMinimize\n")


def test_identity_comparison_and_capsules(model):
    twin = _ov.PyModel._from_capsule(model._to_capsule())
    assert twin != model and not (twin == model) and model == model
    assert hash(twin) == hash(model)
    x = twin.add_variable("x")
    model.add_constraint(x <= 1, "k")
    assert twin.num_constraints == 1
    twin._metadata["a"] = 1
    assert model._metadata["a"] == 1
    with pytest.raises(TypeError):
        model < twin


# --- variables ------------------------------------------------------------------------------------

def test_add_variable(model):
    x = model.add_variable("x")
    assert (x.name, x.vtype, str(x.bounds)) == ("x", V.Binary, "Bounds(lower=0, upper=1)")
    with pytest.raises(_ov.PyVariableExistsError) as info:
        model.add_variable("x")
    assert str(info.value) == "variable exists: x"
    fallback = model.add_variable_with_fallback("x")
    assert fallback.name.startswith("x_") and fallback.name != "x"
    z = model.add_variable("z", V.Integer, upper=10.0)
    assert str(z.bounds) == "Bounds(lower=0, upper=10)"
    r = model.add_variable("r", vtype=V.Real, lower=_ov.PyUnbounded, upper=None)
    assert str(r.bounds) == "Bounds(lower=Unbounded, upper=Unbounded)"


INVERTED_REFUSED = (
    "unsupported operation: cannot create an inverted binary variable directly. "
    "Use the '.inv` method or the '~' operator."
)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda m: m.add_variable("y", lower=0.5), _ov.PyVariableCreationError,
         "invalid bounds: cannot set bounds for vtype Binary"),
        (lambda m: m.add_variable("1y"), _ov.PyVariableNamesError,
         "variable name '1y' invalid: must start with an alphabetic character."),
        # What does not show stands as its code, so that a name that looks valid says why not.
        (lambda m: m.add_variable("\u200by"), _ov.PyVariableNamesError,
         "variable name '{U+200B}y' invalid: must start with an alphabetic character."),
        (lambda m: m.add_variable("a\x85b"), _ov.PyVariableNamesError,
         "variable name 'a{U+0085}b' invalid: must only contain alphanumeric characters or one of:"
         "\n  '_', '.', ',', ';', '(', ')', '{', '}', '\"', '\u2018', '\u2019', ''', '@', '#', '!', "
         "'$', '%', '&', '?'"),
        # An inverted binary exists only as a twin, on every adding route as in the constructor.
        (lambda m: m.add_variable("q", V.InvertedBinary), _ov.PyUnsupportedOperationError,
         INVERTED_REFUSED),
        (lambda m: m.add_variable_with_fallback("q", V.InvertedBinary),
         _ov.PyUnsupportedOperationError, INVERTED_REFUSED),
        (lambda m: m.add_variables("q", 3, V.InvertedBinary), _ov.PyUnsupportedOperationError,
         INVERTED_REFUSED),
        (lambda m: m.add_variables("q", (2, 0), vtype=V.InvertedBinary, with_fallback=True),
         _ov.PyUnsupportedOperationError, INVERTED_REFUSED),
        (lambda m: _ov.PyVariable("q", V.InvertedBinary, env=m.environment),
         _ov.PyUnsupportedOperationError, INVERTED_REFUSED),
    ],
)
def test_add_variable_core_errors(model, call, error, message):
    with pytest.raises(error) as info:
        call(model)
    assert str(info.value) == message
    assert len(model.environment.variables()) == 0


@pytest.mark.parametrize(
    "args, kwargs, shape, expected",
    [
        (("x", 3), {}, (3,), ["x0", "x1", "x2"]),
        (("x", (2, 3)), {}, (2, 3), ["x0,0", "x0,1", "x0,2", "x1,0", "x1,1", "x1,2"]),
        (("x", [2, 2]), {"delimiter": "_"}, (2, 2), ["x0_0", "x0_1", "x1_0", "x1_1"]),
        (("x", ()), {}, (), ["x"]),
        (("x", (0, 5)), {}, (0, 5), []),
        (("x", np.int64(2)), {"delimiter": None}, (2,), ["x0", "x1"]),
    ],
)
def test_add_variables_shapes(model, args, kwargs, shape, expected):
    arr = model.add_variables(*args, **kwargs)
    assert arr.dtype == object and arr.shape == shape
    assert names(arr) == expected
    assert [v.name for v in model.environment.variables()] == expected


def test_add_variables_types_and_bounds(model):
    arr = model.add_variables("i", 2, V.Integer, lower=-3.0, upper=4.0)
    assert all(v.vtype == V.Integer and str(v.bounds) == "Bounds(lower=-3, upper=4)"
               for v in arr)


@pytest.mark.parametrize(
    "kwargs, error, note, first_line",
    [
        ({"shape": "ab"}, TypeError, "shape", "failed to extract enum Shape ('Tuple | Single')"),
        ({"shape": -1}, TypeError, "shape", "failed to extract enum Shape ('Tuple | Single')"),
        ({"shape": (2, 1.5)}, TypeError, "shape", "failed to extract enum Shape ('Tuple | Single')"),
        ({"shape": 2, "with_fallback": None}, TypeError, "with_fallback",
         "'None' is not an instance of 'bool'"),
        ({"shape": 2, "delimiter": 1}, TypeError, "delimiter",
         "'int' object is not an instance of 'str'"),
        ({"shape": (2**40, 2**40)}, OverflowError, "shape", "shape has too many elements"),
    ],
)
def test_add_variables_argument_errors(model, kwargs, error, note, first_line):
    with pytest.raises(error) as info:
        model.add_variables("x", **kwargs)
    assert str(info.value).split("\n")[0] == first_line
    assert info.value.__notes__ == [f"while processing '{note}'"]
    assert len(model.environment.variables()) == 0


def test_add_variables_name_clash(model):
    # With no delimiter, elements (1, 10) and (11, 0) are both named x110.
    with pytest.raises(_ov.PyVariableExistsError) as info:
        model.add_variables("x", (12, 12), delimiter="")
    assert str(info.value) == "variable exists: x110"
    assert len(model.environment.variables()) == 11 * 12
    other = _ov.PyModel("o", Min, None)
    arr = other.add_variables("x", (12, 12), delimiter="", with_fallback=True)
    assert arr[1, 10].name == "x110" and arr[11, 0].name.startswith("x110_")
    assert len(set(names(arr))) == 144


def test_add_variables_bad_name_creates_nothing(model):
    with pytest.raises(_ov.PyVariableNamesError):
        model.add_variables("1x", 2)
    assert len(model.environment.variables()) == 0


# --- constraints -----------------------------------------------------------------------------------

def test_add_constraint(model):
    x = model.add_variable("x")
    k = _ov.PyConstraint(x, 1, _ov.PyComparator.Le, "k")
    assert model.add_constraint(k) is None
    with pytest.raises(_ov.PyDuplicateConstraintNameError) as info:
        model.add_constraint(k)
    assert str(info.value) == "duplicate constraint name: k"
    model.add_constraint(k, name="k2")
    empty = _ov.PyModel("e", Min, model.environment)
    empty.add_constraint(x <= 1)
    assert [n for n, _ in empty.constraints] == ["c0"]
    with pytest.raises(TypeError) as info:
        model.add_constraint(x)
    assert str(info.value) == "Expected (Py)Constraint"
    assert info.value.__notes__ == ["while processing 'constraint'"]


def test_add_constraints_returns_names(model):
    x = model.add_variable("x")
    assert model.add_constraints([x <= 1, x >= 0], "row") == ["row_0", "row_1"]
    with pytest.raises(TypeError):
        model.add_constraints([x <= 1])


@pytest.mark.parametrize(
    "edit",
    [
        lambda m, c, e: m.add_constraint(c, "s"),
        lambda m, c, e: m.add_constraints([c], None),
        lambda m, c, e: m.set_objective(e),
        lambda m, c, e: m.add_objective(e),
    ],
    ids=["add_constraint", "add_constraints", "set_objective", "add_objective"],
)
def test_other_environments_are_refused(model, edit):
    x = model.add_variable("x")
    model.objective = x
    stranger = _ov.PyVariable("s", V.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError) as info:
        edit(model, stranger <= 1, stranger + 1)
    assert str(info.value) == "different environments encountered"
    assert model.num_constraints == 0 and str(model.objective) == "x"


# --- objective --------------------------------------------------------------------------------------

def test_set_objective_forms(model):
    x = model.add_variable("x")
    model.set_objective(3.5)
    assert str(model.objective) == "3.5" and model.sense is Min
    assert model.objective.environment == model.environment
    model.set_objective(x, Max)
    assert str(model.objective) == "x" and model.sense is Max
    model.set_objective(model.objective)
    assert str(model.objective) == "x"
    model.set_objective(expression=2 * x + 1, sense=None)
    assert str(model.objective) == "2 x + 1" and model.sense is Max


def test_add_objective(model):
    x = model.add_variable("x")
    model.set_objective(2 * x + 1)
    model.add_objective(model.objective)
    assert str(model.objective) == "4 x + 2"
    with pytest.raises(TypeError) as info:
        model.add_objective(x)
    assert str(info.value) == "'PyVariable' object is not an instance of 'PyExpression'"
    assert info.value.__notes__ == ["while processing 'expression'"]


def test_objective_view_is_live(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    view = model.objective
    model.add_objective(x + 0)
    assert str(view) == "x"
    view += y
    assert str(model.objective) == "x + y"
    model.objective *= 2
    assert str(model.objective) == "2 x + 2 y"


def test_building_methods_take_the_object_exclusively(model):
    class Sneaky:
        @property
        def _c(self):
            model.add_variable("inner")
            return None

    with pytest.raises(TypeError):
        model.add_constraint(Sneaky())
    assert len(model.environment.variables()) == 0
