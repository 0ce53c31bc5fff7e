"""`PyBqmTranslator`: models as binary-quadratic-model arrays and such arrays as models."""

import numpy as np
import pytest

from helpers import Holder, terms
from orvela import _ov

V = _ov.PyVtype
Min, Max = _ov.PySense.Min, _ov.PySense.Max
B = _ov.PyBqmTranslator


def f64(*values):
    return np.array(values, dtype=np.float64)


def u64(*values):
    return np.array(values, dtype=np.uint64)


def to_ov(names, vtype=V.Binary, offset=0.0, linears=(), linear_indices=(), quads=(), rows=(),
          cols=(), name=None):
    return B.to_ov(names, vtype, offset, f64(*linears), u64(*linear_indices), f64(*quads),
                   u64(*rows), u64(*cols), name)


def model_with(*specs, sense=Min):
    m = _ov.PyModel("b", sense, _ov.PyEnvironment())
    return m, [m.add_variable(name, vtype) for name, vtype in specs]


def test_class_surface():
    assert B.to_ov.__doc__ is None
    assert B.to_ov.__text_signature__ == (
        "(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, name)")
    assert B.from_ov.__text_signature__ == "(model)"
    with pytest.raises(TypeError):
        B()


def test_export_positions_follow_first_use():
    m, (x, y, w, z) = model_with(("x", V.Binary), ("y", V.Binary), ("w", V.Binary), ("z", V.Binary))
    m.objective = 4 * y * z + 2 * x - 1
    assert B.from_ov(m) == (-1.0, [2.0, 0.0, 0.0], [4.0], [1], [2], V.Binary, ["x", "y", "z"])
    assert B.from_ov(model=Holder(_m=m))[6] == ["x", "y", "z"]
    m.objective = 3 * x
    offset, linear, *_ = B.from_ov(m)
    assert offset == 0.0 and type(offset) is float and linear == [3.0]


def refusal(m):
    with pytest.raises(_ov.PyOrvelaError) as info:
        B.from_ov(m)
    return type(info.value).__name__, str(info.value)


def test_export_checks_in_order():
    m, (x, y, z, s, i) = model_with(("x", V.Binary), ("y", V.Binary), ("z", V.Binary),
                                    ("s", V.Spin), ("i", V.Integer), sense=Max)
    m.add_constraint(x + y <= 1, "c")
    m.objective = x * y * z
    assert refusal(m) == ("PyModelNotQuadraticError", "the model is not linear or quadratic")
    m.objective = 2 * x * y * z - 2 * x * y * z + x  # a higher-order entry with 0.0 is no matter
    assert refusal(m) == ("PyModelNotUnconstrainedError", "the model is not unconstrained")
    m.constraints = _ov.PyConstraintCollection()
    assert refusal(m) == ("PyModelSenseNotMinimizeError", "the model's sense is not Minimize")
    m.sense = Min
    for objective in [x + s, 0 * x + 5]:
        m.objective = objective
        assert refusal(m) == ("PyModelVtypeError", "unexpected Vtype: variables have different vtypes")
    m.objective = 2 * i
    assert refusal(m) == ("PyModelVtypeError", "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN")
    with pytest.raises(TypeError) as info:
        B.from_ov(3)
    assert str(info.value) == "Expected (Py)Model"


@pytest.mark.parametrize("objective", [
    lambda x, y: 2 * x.inv() + x,
    lambda x, y: 3 * ~x + 2 * x * y,
    lambda x, y: 3 * ~x,
])
def test_export_refuses_inverted_binary_terms(objective):
    # An inverted twin is not among the model's variables, so no position can name it; the
    # refusal names it and the pass that removes it, as the QUBO export's does.
    m, (x, y) = model_with(("x", V.Binary), ("y", V.Binary))
    m.objective = objective(x, y)
    assert refusal(m) == ("PyModelVtypeError", "unexpected Vtype: the objective uses the inverted "
                          "binary variable '~x'; run PyReduceInvertedBinaryPass first")
    reduced = _ov.PyPassManager([_ov.PyReduceInvertedBinaryPass()]).run(m).model
    assert B.from_ov(reduced)[5] is V.Binary


def test_import_adds_entries():
    m = to_ov(["x", "y"], linears=[1.5, 2.5], linear_indices=[0, 0],
              quads=[1.0, 2.0, 5.0], rows=[0, 1, 1], cols=[1, 0, 1], offset=np.float64(-1))
    assert type(m) is _ov.PyModel and m.name == "unnamed" and m.sense is Min
    assert terms(m.objective) == {("x",): 4.0, ("y",): 5.0, ("x", "y"): 3.0, (): -1.0}
    spin = to_ov(["s"], vtype=V.Spin, quads=[2.0], rows=[0], cols=[0], offset=1)
    assert terms(spin.objective) == {(): 3.0}


def test_import_names_and_types():
    m = to_ov(["a", "b"], vtype=V.Integer, name="m")
    assert m.name == "m"
    assert [(v.name, v.vtype, v.bounds.lower, v.bounds.upper) for v in m.environment.variables()] == [
        ("a", V.Integer, 0.0, _ov.PyUnbounded), ("b", V.Integer, 0.0, _ov.PyUnbounded)]
    assert terms(to_ov([], offset=2.0).objective) == {(): 2.0}
    with pytest.raises(_ov.PyVariableExistsError) as info:
        to_ov(["a", "a"])
    assert str(info.value) == "variable exists: a"


@pytest.mark.parametrize("kwargs, message", [
    ({"linears": [1.0], "linear_indices": [2]},
     "index out of bounds: linear_indices[0] is 2, but there are only 2 variables"),
    ({"quads": [1.0, 1.0], "rows": [0, 5], "cols": [1, 2]},
     "index out of bounds: quads_rows[1] is 5, but there are only 2 variables"),
    ({"quads": [1.0], "rows": [0], "cols": [9]},
     "index out of bounds: quads_cols[0] is 9, but there are only 2 variables"),
])
def test_import_refuses_positions_past_the_names(kwargs, message):
    with pytest.raises(IndexError) as info:
        to_ov(["x", "y"], **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("kwargs, message", [
    ({"linears": [1.0, 2.0, 3.0], "linear_indices": [0, 1]},
     "linears and linear_indices must have the same length, their lengths are 3 and 2"),
    ({"quads": [1.0], "rows": [0, 1], "cols": [1, 0]},
     "quads, quads_rows and quads_cols must have the same length, their lengths are 1, 2 and 2"),
    ({"quads": [1.0, 1.0], "rows": [0, 1], "cols": [1]},
     "quads, quads_rows and quads_cols must have the same length, their lengths are 2, 2 and 1"),
])
def test_import_refuses_arrays_of_different_lengths(kwargs, message):
    with pytest.raises(ValueError) as info:
        to_ov(["x", "y"], **kwargs)
    assert str(info.value) == message


def test_import_array_forms():
    # Read-only arrays are only read.
    readonly = np.frombuffer(f64(1.0, 2.0).tobytes())
    assert not readonly.flags.writeable
    m = B.to_ov(["x", "y"], V.Binary, 0.0, readonly, u64(0, 1), f64(), u64(), u64(), None)
    assert terms(m.objective) == {("x",): 1.0, ("y",): 2.0}
    with pytest.raises(TypeError) as info:
        B.to_ov(["x"], V.Binary, 0.0, f64(1.0, 0.0, 2.0, 0.0)[::2], u64(0, 0), f64(), u64(), u64(),
                None)
    assert str(info.value) == "The given array is not contiguous or is misaligned."


@pytest.mark.parametrize("position, value, note, message", [
    (4, np.array([0], dtype=np.int64), "linear_indices", "type mismatch:\n from=int64, to=uint64"),
    (3, np.array([1.0], dtype=np.float32), "linears", "type mismatch:\n from=float32, to=float64"),
    (5, np.ones((1, 1)), "quads", "dimensionality mismatch:\n from=2, to=1"),
    (7, [0], "quads_cols", "'list' object cannot be converted to 'PyArray<T, D>'"),
    (0, "xy", "vars", "Can't extract `str` to `Vec`"),
    (1, 1, "vtype", "'int' object is not an instance of 'PyVtype'"),
    (2, None, "offset", "must be real number, not NoneType"),
    (8, 3, "name", "'int' object is not an instance of 'str'"),
])
def test_import_argument_errors(position, value, note, message):
    args = [["x"], V.Binary, 0.0, f64(), u64(), f64(), u64(), u64(), None]
    args[position] = value
    with pytest.raises(TypeError) as info:
        B.to_ov(*args)
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_ulonglong_indices_are_uint64():
    m = B.to_ov(["x"], V.Binary, 0.0, f64(1.0), np.array([0], dtype=np.ulonglong), f64(), u64(),
                u64(), None)
    assert terms(m.objective) == {("x",): 1.0}


def test_round_trip():
    m, (a, b, c) = model_with(("a", V.Spin), ("b", V.Spin), ("c", V.Spin))
    m.objective = 0.5 * c * a - 3 * b * c + 0.7 * a + 1.125
    offset, linear, quads, rows, cols, vtype, names = B.from_ov(m)
    back = B.to_ov(names, vtype, offset, f64(*linear), u64(*range(len(names))), f64(*quads),
                   u64(*rows), u64(*cols), "back")
    assert back.name == "back"
    assert back.objective.equal_contents(m.objective)
    # The positions follow first use (a, c, b), so the new environment orders a pair otherwise.
    assert names == ["a", "c", "b"]
    unordered = lambda expr: {tuple(sorted(k)): v for k, v in terms(expr).items()}  # noqa: E731
    assert unordered(back.objective) == unordered(m.objective)
