"""`PyQuboTranslator` and `PyQubo`: models as dense QUBO matrices and matrices as models."""

import numpy as np
import pytest

from helpers import Holder, terms
from orvela import _ov

V = _ov.PyVtype
Min, Max = _ov.PySense.Min, _ov.PySense.Max
Q = _ov.PyQuboTranslator


def to_ov(qubo, offset=None, variable_names=None, name=None, vtype=None):
    return Q.to_ov(qubo, offset, variable_names, name, vtype)


def model_with(*specs, sense=Min):
    m = _ov.PyModel("q", sense, _ov.PyEnvironment())
    return m, [m.add_variable(name, vtype) for name, vtype in specs]


def test_class_surface():
    assert Q.to_ov.__doc__ == "Translate a dense QUBO matrix into a Orvela model."
    assert Q.to_ov.__text_signature__ == "(qubo, offset, variable_names, name, vtype)"
    assert Q.from_ov.__doc__ == "Extract a dense QUBO representation from a compatible Orvela model."
    docs = {"matrix": "Return the QUBO matrix as a dense NumPy array.",
            "variable_names": "Return the variable names in matrix order.",
            "name": "Return the QUBO name.", "offset": "Return the constant offset term.",
            "vtype": "Return the shared variable type for the QUBO."}
    for attribute, doc in docs.items():
        assert getattr(_ov.PyQubo, attribute).__doc__ == doc
    for cls in [Q, _ov.PyQubo]:
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError, match="is not an acceptable base type"):
            type("Sub", (cls,), {})


def test_export_splits_quadratic_coefficients():
    m, (x, y) = model_with(("x", V.Binary), ("y", V.Binary))
    m.objective = 3 * x * y - 2 * x + 5
    q = Q.from_ov(m)
    assert type(q) is _ov.PyQubo
    np.testing.assert_array_equal(q.matrix, [[-2.0, 1.5], [1.5, 0.0]])
    assert q.variable_names == ["x", "y"] and q.offset == 5.0 and q.vtype is V.Binary
    assert q.name == "q"
    assert Q.from_ov(model=Holder(_m=m)).variable_names == ["x", "y"]


def test_rows_are_every_variable_of_the_environment():
    m, (a, unused, b) = model_with(("a", V.Spin), ("unused", V.Integer), ("b", V.Spin))
    m.objective = -1 * a * b + 0 * unused
    q = Q.from_ov(m)
    assert q.vtype is V.Spin and q.variable_names == ["a", "unused", "b"]
    np.testing.assert_array_equal(q.matrix, [[0, 0, -0.5], [0, 0, 0], [-0.5, 0, 0]])


def test_empty_and_constant_models():
    q = Q.from_ov(_ov.PyModel(None, Min, _ov.PyEnvironment()))
    assert q.matrix.shape == (0, 0) and q.matrix.dtype == np.float64
    assert q.variable_names == [] and q.vtype is V.Binary and q.name == "unnamed"
    m, _ = model_with(("i", V.Integer), ("j", V.Real))
    m.objective = 4.5 + 0 * m.get_variable("i")
    q = Q.from_ov(m)
    assert q.vtype is V.Binary and q.offset == 4.5
    np.testing.assert_array_equal(q.matrix, np.zeros((2, 2)))


def refusal(m):
    with pytest.raises(_ov.PyOrvelaError) as info:
        Q.from_ov(m)
    return type(info.value).__name__, str(info.value)


def test_export_checks_in_order():
    m, (x, y, z, s, i) = model_with(("x", V.Binary), ("y", V.Binary), ("z", V.Binary),
                                    ("s", V.Spin), ("i", V.Integer), sense=Max)
    m.objective = 2 * x * y * z - 2 * x * y * z + x  # a higher-order entry with 0.0 is no matter
    m.add_constraint(x + y <= 1, "c")
    assert refusal(m) == ("PyModelNotUnconstrainedError", "the model is not unconstrained")
    m.objective = x * y * z
    assert refusal(m) == ("PyModelNotQuadraticError", "the model is not linear or quadratic")
    m.objective, m.constraints = x + y, _ov.PyConstraintCollection()
    assert refusal(m) == ("PyModelSenseNotMinimizeError", "the model's sense is not Minimize")
    m.sense = Min
    m.objective = x + s
    assert refusal(m) == ("PyModelVtypeError", "unexpected Vtype: model's variables must be a single vtype")
    m.objective = 2 * i
    assert refusal(m) == ("PyModelVtypeError", "unexpected Vtype: model's vtype must be binary or spin")
    with pytest.raises(TypeError) as info:
        Q.from_ov("model")
    assert str(info.value) == "Expected (Py)Model" and info.value.__notes__ == ["while processing 'model'"]


def test_matrix_reads_are_independent_copies():
    m, (x, y) = model_with(("x", V.Binary), ("y", V.Binary))
    m.objective = x * y
    q = Q.from_ov(m)
    first, second = q.matrix, q.matrix
    assert first is not second and first.flags.writeable and first.flags.c_contiguous
    first[0, 1] = 9.0
    assert second[0, 1] == 0.5 and q.matrix[0, 1] == 0.5
    assert q.variable_names is not q.variable_names


def test_import_with_defaults():
    m = to_ov(np.array([[1, 2], [0, 3]], dtype=np.int64))
    assert type(m) is _ov.PyModel and m.name == "unnamed" and m.sense is Min
    assert [(v.name, v.vtype) for v in m.environment.variables()] == [("x_0", V.Binary), ("x_1", V.Binary)]
    assert terms(m.objective) == {("x_0",): 1.0, ("x_1",): 3.0, ("x_0", "x_1"): 2.0}
    assert m.objective.get_offset() == 0.0


def test_import_with_every_argument():
    m = Q.to_ov(qubo=np.array([[0.0, 1.0], [-1.0, 2.5]]), offset=np.float32(1.5),
                variable_names=("a", "b"), name="m", vtype=V.Integer)
    assert m.name == "m"
    assert [(v.name, v.vtype, v.bounds.upper) for v in m.environment.variables()] == [
        ("a", V.Integer, _ov.PyUnbounded), ("b", V.Integer, _ov.PyUnbounded)]
    assert terms(m.objective) == {("b",): 2.5, (): 1.5}  # the pair cancels, a zero diagonal is no term


def test_transpose_builds_the_same_model():
    q = np.arange(16, dtype=np.float64).reshape(4, 4) - 7
    a, b = to_ov(q), to_ov(q.T)
    assert q.T.flags.f_contiguous and not q.T.flags.c_contiguous
    assert terms(a.objective) == terms(b.objective)


@pytest.mark.parametrize("names, error, message", [
    (["a", "b"], _ov.PyVariableNamesError,
     "number of variable names does not match number of variables: is 2, expected 3"),
    (["a", "b", "a"], _ov.PyVariableExistsError, "variable exists: a"),
])
def test_import_name_errors(names, error, message):
    with pytest.raises(error) as info:
        to_ov(np.ones((3, 3)), variable_names=names)
    assert str(info.value) == message


def contiguity_refused(array):
    with pytest.raises(TypeError) as info:
        to_ov(array)
    assert str(info.value) == "The given array is not contiguous or is misaligned."


def test_import_refuses_strided_and_misaligned_matrices():
    contiguity_refused(np.ones((4, 4))[::2, ::2])
    misaligned = np.frombuffer(bytearray(8 * 4 + 1), dtype=np.float64, offset=1).reshape(2, 2)
    assert not misaligned.flags.aligned
    contiguity_refused(misaligned)
    # Read-only and empty matrices are fine.
    readonly = np.frombuffer(np.eye(2).tobytes()).reshape(2, 2)
    assert terms(to_ov(readonly).objective) == {("x_0",): 1.0, ("x_1",): 1.0}
    assert to_ov(np.ones((4, 4))[:0, :0]).environment.variables() == []


@pytest.mark.parametrize("qubo, f64, i64", [
    (np.ones((2, 2), dtype=np.float32), "type mismatch:\n from=float32, to=float64",
     "type mismatch:\n from=float32, to=int64"),
    (np.ones(4), "dimensionality mismatch:\n from=1, to=2", "dimensionality mismatch:\n from=1, to=2"),
    ([[1.0]], "'list' object cannot be converted to 'PyArray<T, D>'",
     "'list' object cannot be converted to 'PyArray<T, D>'"),
    (np.ones((2, 2), dtype=">f8"), "type mismatch:\n from=>f8, to=float64",
     "type mismatch:\n from=>f8, to=int64"),
])
def test_import_refuses_other_arrays(qubo, f64, i64):
    with pytest.raises(TypeError) as info:
        to_ov(qubo)
    assert str(info.value) == (
        "failed to extract enum QuboType ('F64 | I64')\n"
        f"- variant F64 (F64): TypeError: failed to extract field QuboType::F64.0, caused by TypeError: {f64}\n"
        f"- variant I64 (I64): TypeError: failed to extract field QuboType::I64.0, caused by TypeError: {i64}")
    assert info.value.__notes__ == ["while processing 'qubo'"]


def test_import_refuses_non_square_matrices():
    with pytest.raises(TypeError) as info:
        to_ov(np.ones((2, 3)))
    assert str(info.value) == "The QUBO matrix must be square, its shape is (2, 3)."
    assert info.value.__notes__ == ["while processing 'qubo'"]


@pytest.mark.parametrize("kwargs, note", [
    ({"variable_names": "ab"}, "variable_names"), ({"vtype": 0}, "vtype"),
    ({"name": 3}, "name"), ({"offset": "1"}, "offset"),
])
def test_import_argument_errors(kwargs, note):
    with pytest.raises(TypeError) as info:
        to_ov(np.eye(2), **kwargs)
    assert info.value.__notes__ == [f"while processing '{note}'"]
    with pytest.raises(TypeError):
        Q.to_ov(np.eye(2))  # every parameter must be passed


def test_round_trip():
    m, (a, b, c) = model_with(("a", V.Binary), ("b", V.Binary), ("c", V.Binary))
    m.objective = 0.1 * a * b - 3 * b * c + 0.7 * a - 2.25 * c + 1.125
    q = Q.from_ov(m)
    back = to_ov(q.matrix, q.offset, q.variable_names, q.name, q.vtype)
    assert back.name == "q" and back.sense is Min
    assert back.objective.equal_contents(m.objective)
    assert terms(back.objective) == terms(m.objective)


def test_export_refuses_an_objective_using_an_inverted_twin():
    # As columns of their own, a and ~a could both be 0, which the model never is.
    m, (a, b) = model_with(("a", V.Binary), ("b", V.Binary))
    m.objective = 3 * a + 3 * ~a - 1 * b
    assert refusal(m) == ("PyModelVtypeError", "unexpected Vtype: the objective uses the inverted "
                          "binary variable '~a'; run PyReduceInvertedBinaryPass first")
    reduced = _ov.PyPassManager([_ov.PyReduceInvertedBinaryPass()]).run(m).model
    q = Q.from_ov(reduced)
    assert q.variable_names == ["a", "b"] and q.offset == 3.0
    np.testing.assert_array_equal(q.matrix, [[0.0, 0.0], [0.0, -1.0]])
