import pytest

from orvela import _ov

Min, Max = _ov.PySense.Min, _ov.PySense.Max


@pytest.fixture
def model():
    return _ov.PyModel("m", Min, _ov.PyEnvironment())


@pytest.fixture
def xyz(model):
    return [model.add_variable(n) for n in "xyz"]


# --- substitute -------------------------------------------------------------------------------------

def test_substitute_everywhere_and_drop_the_variable(model, xyz):
    x, y, z = xyz
    model.objective = 2 * x + z
    model.add_constraint(x + y <= 3, "k")
    assert model.substitute(x, y + 1) is None
    assert str(model.objective) == "2 y + z + 2"
    assert "x" not in str(model.constraints["k"])
    with pytest.raises(_ov.PyVariableNotExistingError) as info:
        model.get_variable("x")
    assert str(info.value) == "variable does not exist: x"
    with pytest.raises(_ov.PyVariableNotExistingError):
        x + 1


def test_replacement_holding_the_target_keeps_it(model, xyz):
    x, y, _ = xyz
    model.objective = x
    model.substitute(target=x, replacement=x + y)
    assert model.get_variable("x").name == "x"


def test_variable_replacement_and_objective_view(model, xyz):
    x, y, z = xyz
    model.objective = x + z
    model.substitute(x, y)
    assert str(model.objective) == "y + z"
    model.objective = z + y
    model.add_constraint(z <= 1, "k")
    # The view is copied before the model is locked; it holds z, so z stays.
    model.substitute(z, model.objective)
    assert str(model.objective) == "2 y + z"
    assert str(model.constraints["k"]) == "y + z <= 1"
    assert model.get_variable("z").name == "z"


def test_unused_variable_is_removed(model, xyz):
    x, y, z = xyz
    model.objective = x
    model.substitute(z, y)
    assert str(model.objective) == "x"
    assert [v.name for v in model.environment.variables()] == ["x", "y"]


@pytest.mark.parametrize(
    "replacement, error, text, note",
    [
        (lambda x, y: 1.0, TypeError, "failed to extract enum Replacement ('Expr | Var')",
         "replacement"),
        (lambda x, y: "y", TypeError, "failed to extract enum Replacement ('Expr | Var')",
         "replacement"),
    ],
)
def test_replacement_that_does_not_convert(model, xyz, replacement, error, text, note):
    x, y, _ = xyz
    model.objective = x
    with pytest.raises(error) as info:
        model.substitute(x, replacement(x, y))
    assert str(info.value).split("\n")[0] == text
    assert str(info.value).split("\n")[1] == (
        "- variant Expr (Expr): TypeError: failed to extract field Replacement::Expr.0, caused by "
        "TypeError: Expected (Py)Expression")
    assert info.value.__notes__ == [f"while processing '{note}'"]
    assert str(model.objective) == "x"


def test_target_that_is_no_variable(model, xyz):
    with pytest.raises(TypeError) as info:
        model.substitute(3, xyz[0])
    assert str(info.value) == "Expected (Py)Variable"
    assert info.value.__notes__ == ["while processing 'target'"]


def test_missing_variables_change_nothing(model, xyz):
    x, y, z = xyz
    model.objective = x + y
    model.substitute(z, y)
    with pytest.raises(_ov.PyVariableNotExistingError):
        model.substitute(z, x)
    with pytest.raises(_ov.PyVariableNotExistingError):
        model.substitute(x, z)
    assert str(model.objective) == "x + y"


def test_other_environments(model, xyz):
    x, y, _ = xyz
    model.objective = x + y
    model.add_constraint(x <= 1, "k")
    other_env = _ov.PyEnvironment()
    stranger = _ov.PyVariable("x", _ov.PyVtype.Binary, env=other_env)
    for target, replacement in [(x, stranger), (stranger, x + 1), (stranger, stranger + 1)]:
        with pytest.raises(_ov.PyDifferentEnvsError) as info:
            model.substitute(target, replacement)
        assert str(info.value) == "different environments encountered"
    assert str(model.objective) == "x + y" and str(model.constraints["k"]) == "x <= 1"
    assert stranger.name == "x"


def test_other_holders_meet_clear_errors(model, xyz):
    x, y, _ = xyz
    other = _ov.PyModel("o", Min, model.environment)
    other.objective = 2 * x + y
    other.add_constraint(x <= 1, "k")
    view = other.constraints
    model.substitute(x, y)
    for call in [lambda: str(other), lambda: repr(other), other.encode, other.variables,
                 lambda: other.num_variables, lambda: other.equal_contents(other),
                 lambda: str(view), view.encode, lambda: view == view,
                 lambda: view.equal_contents(view)]:
        with pytest.raises(_ov.PyVariableNotExistingError) as info:
            call()
        assert str(info.value) == "variable does not exist: 0"


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda o, k, e: str(o), id="str"),
        pytest.param(lambda o, k, e: o.encode(), id="encode"),
        pytest.param(lambda o, k, e: o.num_variables, id="num_variables"),
        pytest.param(lambda o, k, e: o.equal_contents(e), id="equal_contents"),
        pytest.param(lambda o, k, e: e.equal_contents(o), id="equal_contents_other"),
        pytest.param(lambda o, k, e: o.evaluate_sample({"y": 1.0}), id="evaluate_sample"),
        pytest.param(lambda o, k, e: o * o, id="product"),
        pytest.param(lambda o, k, e: str(k), id="constraint_str"),
        pytest.param(lambda o, k, e: repr(k), id="constraint_repr"),
        pytest.param(lambda o, k, e: k.equal_contents(k), id="constraint_equal_contents"),
    ],
)
def test_objective_and_constraint_of_another_model_report_the_removed_variable(model, xyz, call):
    x, y, _ = xyz
    other = _ov.PyModel("o", Min, model.environment)
    other.objective = 2 * x * y + y
    other.add_constraint(x + y <= 1, "k")
    same = 2 * x * y + y
    model.substitute(x, y)
    objective, constraint = other.objective, other.constraints["k"]
    with pytest.raises(_ov.PyVariableNotExistingError) as info:
        call(objective, constraint, same)
    assert info.value.args == ("variable does not exist: 0",)
    # Exact comparisons read no variable record.
    assert objective.is_equal(same) and constraint == other.constraints["k"]


# --- equal_contents and deep_clone ---------------------------------------------------------------------

def build(name, sense=Min, order=("a", "b"), rhs=1.0):
    m = _ov.PyModel(name, sense, _ov.PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    m.objective = x + 2 * y
    parts = {"a": x <= rhs, "b": y >= 0}
    for key in order:
        m.add_constraint(parts[key], key)
    return m


@pytest.mark.parametrize(
    "other, expected",
    [
        (build("other"), True),
        (build("m", order=("b", "a")), True),
        (build("m", sense=Max), False),
        (build("m", rhs=2.0), False),
    ],
)
def test_equal_contents(other, expected):
    assert build("m").equal_contents(other) is expected


def test_equal_contents_by_key():
    a = build("m")
    b = _ov.PyModel("m", Min, _ov.PyEnvironment())
    x, y = b.add_variable("x"), b.add_variable("y")
    b.objective = x + 2 * y
    b.add_constraint(x <= 1, "renamed")
    b.add_constraint(y >= 0, "b")
    assert not a.equal_contents(b)


def test_equal_contents_arguments():
    m = build("m")
    nan = build("n", rhs=float("nan"))
    assert m.equal_contents(m) and not nan.equal_contents(nan)

    class W:
        _m = m

    assert m.equal_contents(W())
    with pytest.raises(TypeError) as info:
        m.equal_contents(5)
    assert str(info.value) == "Expected (Py)Model"
    assert info.value.__notes__ == ["while processing 'other'"]


def test_deep_clone_is_independent():
    m = build("m")
    m._metadata["k"] = 1
    clone = m.deep_clone()
    assert type(clone) is _ov.PyModel
    assert m.equal_contents(clone) and clone.name == "m" and clone.sense is Min
    assert clone.environment.id != m.environment.id
    assert len(clone._metadata) == 0
    clone.add_variable("new")
    clone.add_constraint(clone.get_variable("x") <= 0, "c")
    assert len(m.environment.variables()) == 2 and m.num_constraints == 2


# --- substitute and inverted twins ---------------------------------------------------------------

def evaluate(model, **values):
    rows = _ov.PySolution.from_dicts([values], model.environment, None, None, None, None, None,
                                     None)
    return model.evaluate(rows).obj_values.tolist()


@pytest.mark.parametrize("replacement", [lambda nx, y: nx, lambda nx, y: nx + y],
                         ids=["~x by ~x", "~x by ~x + y"])
def test_a_twin_the_replacement_holds_stays(model, xyz, replacement):
    x, y, _ = xyz
    nx = ~x
    model.objective = 2 * nx + 1
    model.substitute(nx, replacement(nx, y))
    assert "~x" in str(model)
    assert _ov.PyModel.decode(model.encode()).equal_contents(model)
    assert evaluate(model, x=0, y=0) == [3.0]


def test_a_binary_variable_stays_while_its_twin_is_used(model, xyz):
    x, y, z = xyz
    model.objective = 2 * ~x + z
    model.add_constraint(x + y <= 1, "k")
    model.substitute(x, y)
    assert str(model.objective) == "z + 2 ~x" and str(model.constraints["k"]) == "2 y <= 1"
    assert model.get_variable("x").name == "x"
    assert evaluate(model, x=0, y=1, z=1) == [3.0]
    # Once nothing uses ~x, x and its twin leave together.
    model.substitute(~x, 1.0 * z)
    model.substitute(x, 1.0 * z)
    assert [v.name for v in model.environment.variables()] == ["y", "z"]


def test_a_removed_twin_is_not_brought_back(model, xyz):
    x, y, _ = xyz
    model.objective = 2 * ~x + x + y
    model.substitute(~x, 1 - x)
    assert str(model.objective) == "-x + y + 2"
    decoded = _ov.PyModel.decode(model.encode())
    assert [v.name for v in decoded.environment.variables()] == ["x", "y", "z"]
    # A new twin is made on demand, under the old name, at a new index.
    model.objective = 3 * ~x
    assert str(model.objective) == "3 ~x" and evaluate(model, x=1, y=0) == [0.0]


def test_an_expression_holding_a_removed_twin_is_not_evaluated(model, xyz):
    x, y, _ = xyz
    e = 3 * ~x + 1
    model.objective = 2 * ~x
    model.substitute(~x, 1.0 * y)
    rows = _ov.PySolution.from_dicts([{"x": 0, "y": 1, "z": 0}], model.environment, None, None,
                                     None, None, None, None)
    for call in [lambda: e.evaluate_sample({"x": 0.0}),
                 lambda: e.evaluate_sample({"x": 1.0, "y": 0.0}),
                 lambda: e.evaluate_sample({x: 1.0}), lambda: e.evaluate_sample(rows[0].sample),
                 lambda: e.evaluate(rows), lambda: str(e), lambda: e.num_variables]:
        with pytest.raises(_ov.PyVariableNotExistingError) as info:
            call()
        assert str(info.value) == "variable does not exist: 3"
