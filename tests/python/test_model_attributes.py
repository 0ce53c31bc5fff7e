import pytest

from orvela import _ov

Min, Max = _ov.PySense.Min, _ov.PySense.Max
V = _ov.PyVtype


@pytest.fixture
def model():
    return _ov.PyModel("m", Min, _ov.PyEnvironment())


def test_values_and_views(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    assert model.name == "m" and model.sense is Min
    assert model.environment.get_variable("x").name == "x"
    model.objective = x + y
    model.add_constraint(x <= 1, "k")
    assert type(model.objective) is _ov.PyExpression
    assert type(model.constraints) is _ov.PyConstraintCollection
    assert model.num_variables == 2 and model.num_constraints == 1


def test_views_outlive_the_model_object(model):
    x = model.add_variable("x")
    model.objective = x
    obj, cs = model.objective, model.constraints
    del model
    assert str(obj) == "x" and len(cs) == 0


def test_assignments_store_copies(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    e = x + 0
    model.objective = e
    e += y
    assert str(model.objective) == "x"
    other = _ov.PyConstraintCollection()
    other.add_constraint(x <= 1, "a")
    cs = model.constraints
    model.constraints = other
    assert [n for n, _ in cs] == ["a"]
    other.add_constraint(y <= 1, "b")
    assert len(cs) == 1
    model.objective = model.objective
    model.constraints = model.constraints
    assert str(model.objective) == "x" and len(model.constraints) == 1


@pytest.mark.parametrize(
    "value, text",
    [(3.5, "3.5"), ("x", "x"), ("expr", "2 x + 1")],
)
def test_objective_setter_forms(model, value, text):
    x = model.add_variable("x")
    value = {"x": x, "expr": 2 * x + 1}.get(value, value)
    model.objective = value
    assert str(model.objective) == text
    assert model.objective.environment == model.environment


def test_objective_setter_errors(model):
    x = model.add_variable("x")
    with pytest.raises(TypeError) as info:
        model.objective = "nope"
    assert str(info.value).startswith("failed to extract enum OpsOther ('Expr | Var | Num')")
    assert info.value.__notes__ == ["while processing 'obj'"]
    stranger = _ov.PyVariable("s", V.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        model.objective = stranger
    model.substitute(x, model.add_variable("y"))
    with pytest.raises(_ov.PyVariableNotExistingError):
        model.objective = x


def test_constraints_setter(model):
    x = model.add_variable("x")
    with pytest.raises(TypeError) as info:
        model.constraints = [x <= 1]
    assert str(info.value) == "Expected (Py)ConstraintCollection"
    assert info.value.__notes__ == ["while processing 'coll'"]

    class Holder:
        _cc = _ov.PyConstraintCollection()

    Holder._cc.add_constraint(x <= 1, "h")
    model.constraints = Holder()
    assert [n for n, _ in model.constraints] == ["h"]
    stranger = _ov.PyVariable("s", V.Binary, env=_ov.PyEnvironment())
    foreign = _ov.PyConstraintCollection()
    foreign.add_constraint(stranger <= 1, "f")
    with pytest.raises(_ov.PyDifferentEnvsError):
        model.constraints = foreign
    assert [n for n, _ in model.constraints] == ["h"]


def test_name_and_sense(model):
    model.name = ""
    assert model.name == ""
    with pytest.raises(TypeError) as info:
        model.name = 1
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as info:
        model.sense = 1
    assert str(info.value) == "'int' object is not an instance of 'PySense'"
    assert info.value.__notes__ == ["while processing 'sense'"]
    model.sense = Max
    assert model.sense is Max
    model.set_sense(Min)
    assert model.sense is Min
    with pytest.raises(TypeError) as info:
        model.set_sense(0)
    assert info.value.__notes__ == ["while processing 'sense'"]


@pytest.mark.parametrize("attr", ["name", "sense", "objective", "constraints", "_metadata"])
def test_deleting_is_refused(model, attr):
    with pytest.raises(AttributeError) as info:
        delattr(model, attr)
    assert str(info.value) == "property has no deleter"


@pytest.mark.parametrize("attr", ["num_variables", "num_constraints", "environment"])
def test_read_only(model, attr):
    with pytest.raises(AttributeError):
        setattr(model, attr, 1)


def test_metadata_attribute(model):
    other = _ov.PyModel("o", Min, None)
    other._metadata["k"] = 1
    model._metadata = other._metadata
    assert model._metadata["k"] == 1
    other._metadata["j"] = 2
    assert model._metadata["j"] == 2
    with pytest.raises(TypeError) as info:
        model._metadata = {}
    assert str(info.value) == "'dict' object is not an instance of 'PyModelMetadata'"
    assert info.value.__notes__ == ["while processing 'metadata'"]


def test_variables_walk(model):
    x, y, z, w = (model.add_variable(n) for n in "xyzw")
    model.objective = x + y
    model.add_constraint(y + z <= 1, "a")
    model.add_constraint(w - x == 0, "b")
    assert [v.name for v in model.variables()] == ["x", "y", "z", "w"]
    assert model.num_variables == 4


def test_zero_coefficients_are_not_listed(model):
    x, i = model.add_variable("x"), model.add_variable("i", V.Integer)
    y = model.add_variable("y")
    model.objective = x + y - x
    assert [v.name for v in model.variables()] == ["y"]
    model.objective = i - i + y
    assert model.vtypes() == [V.Binary]


def test_empty_model_queries(model):
    assert model.variables() == [] and model.vtypes() == [] and model.num_variables == 0


def test_vtypes_in_order_of_appearance(model):
    i = model.add_variable("i", V.Integer)
    b = model.add_variable("b")
    s = model.add_variable("s", V.Spin)
    model.objective = 2 * i + b
    model.add_constraint(s <= 0, "k")
    got = model.vtypes()
    assert got == [V.Integer, V.Binary, V.Spin]
    assert got[0] is V.Integer and got[2] is V.Spin


def test_get_variable(model):
    model.add_variable("a")
    assert model.get_variable("a").name == "a"
    assert model.get_variable(name="a").environment == model.environment
    with pytest.raises(_ov.PyVariableNotExistingError) as info:
        model.get_variable("nope")
    assert str(info.value) == "variable does not exist: nope"


def test_hash_method(model):
    x = model.add_variable("x")
    model.objective = x
    h = model.hash()
    assert 0 <= h < 2**64
    expected = h if h < 2**63 else h - 2**64
    assert hash(model) == (expected if expected != -1 else -2)
    model.objective = 2 * x
    assert model.hash() != h


def test_specs_and_satisfies(model):
    x, i = model.add_variable("x"), model.add_variable("i", V.Integer)
    model.objective = x * i
    model.add_constraint(x <= 1, "k")
    specs = model.get_specs()
    assert str(specs) == ("ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=LessEqual, "
                          "max_degree=2, max_constraint_degree=1, max_num_variables=2)")
    assert model.satisfies(specs) and model.satisfies(model.get_specs())
    none = _ov.PyModelSpecs(None, None, None, None, None, None)
    assert model.satisfies(none)
    assert not model.satisfies(_ov.PyModelSpecs(None, [V.Binary], None, None, None, None))
    assert not model.satisfies(_ov.PyModelSpecs(None, None, None, 1, None, None))

    class W:
        _sp = specs

    class WW:
        _sp = W()

    assert model.satisfies(W())
    with pytest.raises(TypeError) as info:
        model.satisfies(WW())
    assert str(info.value) == "Expected (Py)ModelSpecs"
    assert info.value.__notes__ == ["while processing 'specs'"]


def test_setter_while_borrowed(model):
    x = model.add_variable("x")

    class Sneaky:
        @property
        def _cc(self):
            model.name = "changed"
            return None

    with pytest.raises(TypeError):
        model.constraints = Sneaky()
    assert model.name == "changed"


def test_augmented_assignment_of_the_views(model):
    x, y = model.add_variable("x"), model.add_variable("y")
    model.constraints += (x <= 1, "a")
    model.constraints += [("b", y <= 1), (x + y == 1, "c")]
    model.constraints += _ov.PyConstraint(x, 0, _ov.PyComparator.Ge, "d")
    assert [n for n, _ in model.constraints] == ["a", "b", "c", "d"]
    model.objective += x
    model.objective -= 2 * y
    assert str(model.objective) == "x - 2 y"
