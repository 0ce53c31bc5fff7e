"""`PyLpTranslator`: LP text read into models and models written back."""

import pytest

from orvela import _ov

V = _ov.PyVtype


def test_docstrings():
    assert _ov.PyLpTranslator.to_ov.__doc__ == (
        "Translate an LP string or LP file into a Orvela model.\n\n"
        "String inputs are interpreted as paths first when they resolve to an\n"
        "existing file. This keeps the Python API compact but means callers should\n"
        "pass explicit file-like objects when a model string could also name a path.")
    assert _ov.PyLpTranslator.from_ov.__doc__ == (
        "Serialize a Orvela model back to LP text or write it to a file.")


def test_reads_text():
    model = _ov.PyLpTranslator.to_ov("Minimize\n obj: x\nEnd")
    assert type(model) is _ov.PyModel
    assert model.name == "unnamed" and model.sense is _ov.PySense.Min
    (x,) = model.environment.variables()
    assert x.name == "x" and x.vtype is V.Real


def test_a_missing_file_name_is_text(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    model = _ov.PyLpTranslator.to_ov("model.lp")  # not a header, and without END: ignored
    assert model.environment.variables() == [] and model.num_constraints == 0


@pytest.fixture
def model():
    m = _ov.PyModel("mixed", _ov.PySense.Max, _ov.PyEnvironment())
    x, i, r = m.add_variable("x"), m.add_variable("i", V.Integer, upper=9.0), m.add_variable("r", V.Real, lower=-2.5)
    m.objective = 3 * x * i - 0.5 * r + 7
    m.add_constraint(x + i <= 4, "cap")
    m.add_constraint(2 * r - i >= -1, "low")
    m.add_constraint(x + r == 1.25, "fix")
    return m


def test_round_trip(model):
    text = _ov.PyLpTranslator.from_ov(model)
    assert text.endswith("End")
    back = _ov.PyLpTranslator.to_ov(text)
    assert back.equal_contents(model) and model.equal_contents(back)
    assert back.name == "mixed" and back.sense is _ov.PySense.Max
    assert [name for name, _ in back.constraints] == ["cap", "low", "fix"]
    assert {v.name: (v.vtype, v.bounds.lower, v.bounds.upper) for v in back.environment.variables()} == {
        "x": (V.Binary, 0.0, 1.0), "i": (V.Integer, 0.0, 9.0), "r": (V.Real, -2.5, _ov.PyUnbounded)}


def test_writer_refusals(model):
    model.add_variable("s", V.Spin)
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyLpTranslator.from_ov(model)
    assert str(info.value) == "translation error: LP files cannot contain variables of type SPIN"


def test_reader_errors_keep_their_classes():
    with pytest.raises(_ov.PyTranslationError):
        _ov.PyLpTranslator.to_ov("Minimize\n obj: x^3\nEnd")
    with pytest.raises(_ov.PyDuplicateConstraintNameError):
        _ov.PyLpTranslator.to_ov("Minimize\n x\nSubject To\n c: x <= 1\n c: x >= 0\nEnd")
