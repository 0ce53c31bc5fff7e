"""`PyMpsTranslator`: MPS text read into models and models written back."""

import pytest

from orvela import _ov

V = _ov.PyVtype


def test_docstrings():
    assert _ov.PyMpsTranslator.to_ov.__doc__ == "Translate an MPS string or file into a Orvela model."
    assert _ov.PyMpsTranslator.from_ov.__doc__ == (
        "Serialize a Orvela model back to MPS text or write it to a file.")


def test_reads_text():
    model = _ov.PyMpsTranslator.to_ov("ROWS\n N  obj")
    assert model.name == "unnamed" and model.sense is _ov.PySense.Min
    assert model.environment.variables() == []


def test_a_missing_file_name_is_text(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyMpsTranslator.to_ov("model.mps")
    assert str(info.value) == "translation error: Unexpected content before first section: model.mps"


def test_reader_errors_keep_their_classes():
    text = "ROWS\n N  obj\nCOLUMNS\n    x  obj  1\nQUADOBJ\n    x  y  2\nENDATA"
    with pytest.raises(_ov.PyVariableNotExistingError):
        _ov.PyMpsTranslator.to_ov(text)


@pytest.fixture
def model():
    m = _ov.PyModel("mixed", _ov.PySense.Max, _ov.PyEnvironment())
    x, i, r = m.add_variable("x"), m.add_variable("i", V.Integer, upper=9.0), m.add_variable("r", V.Real, lower=-2.5)
    m.objective = 3 * x * i - 0.5 * r + 7
    m.add_constraint(x + i <= 4, "cap")
    m.add_constraint(2 * r - i >= -1, "low")
    return m


def test_round_trip(model):
    text = _ov.PyMpsTranslator.from_ov(model)
    assert text.endswith("ENDATA")
    back = _ov.PyMpsTranslator.to_ov(text)
    assert back.equal_contents(model) and model.equal_contents(back)
    assert back.name == "mixed" and back.sense is _ov.PySense.Max
    assert [name for name, _ in back.constraints] == ["cap", "low"]


def test_writer_refusals(model):
    model.add_variable("s", V.Spin)
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyMpsTranslator.from_ov(model)
    assert str(info.value) == "translation error: MPS files cannot contain variables of type Spin"
