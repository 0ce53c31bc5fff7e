"""`PyMpsTranslator`: MPS text read into models and models written back."""

import os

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
    assert str(info.value) == ("translation error: Unexpected content before first section: model.mps, MPS "
                               "text at 1:1")


def test_indented_objsense_in_the_name_section_counts():
    text = "NAME t\n OBJSENSE\n    MAX\nROWS\n N obj\nCOLUMNS\n    x  obj  1\nENDATA\n"
    model = _ov.PyMpsTranslator.to_ov(text)
    assert model.name == "t" and model.sense is _ov.PySense.Max
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyMpsTranslator.to_ov(text.replace(" OBJSENSE\n", " OBJSENSE MIN\n"))
    assert str(info.value) == ("translation error: MPS text at 3:5: 'MAX' is no data line: "
                               "the OBJSENSE header line gave the sense")


def test_a_byte_order_mark_is_skipped(tmp_path):
    text = "NAME t\nOBJSENSE MAX\n" + MPS_HEAD + "ENDATA\n"
    expected = _ov.PyMpsTranslator.to_ov(text)
    assert expected.name == "t" and expected.sense is _ov.PySense.Max
    (tmp_path / "bom.mps").write_text(text, encoding="utf-8-sig")
    for source in ["\ufeff" + text, tmp_path / "bom.mps"]:
        back = _ov.PyMpsTranslator.to_ov(source)
        assert back.equal_contents(expected) and (back.name, back.sense) == ("t", _ov.PySense.Max)


def test_reader_errors_keep_their_classes():
    # A quadratic entry of a column without COLUMNS line (HiGHS writes one its quadratic
    # objective alone uses so) names its place and section.
    text = "ROWS\n N  obj\nCOLUMNS\n    x  obj  1\nQUADOBJ\n    x  y  2\nENDATA"
    with pytest.raises(_ov.PyVariableNotExistingError) as info:
        _ov.PyMpsTranslator.to_ov(text)
    assert str(info.value) == ("variable does not exist: y, MPS text at 6:8: QUADOBJ entry for column 'y', "
                               "which has no COLUMNS line")
    with pytest.raises(_ov.PyVariableNotExistingError) as info:
        _ov.PyMpsTranslator.to_ov(MPS_HEAD + "QCMATRIX c\n    x  E11  1\n")
    assert str(info.value) == ("variable does not exist: E11, MPS text at 7:8: QCMATRIX entry for column "
                               "'E11', which has no COLUMNS line")
    with pytest.raises(_ov.PyVariableNamesError) as info:
        _ov.PyMpsTranslator.to_ov("ROWS\n N obj\nCOLUMNS\n x\u2060 obj 1\n")
    assert str(info.value).startswith("variable name 'x{U+2060}' invalid: ")
    assert str(info.value).endswith(", MPS text at 4:3")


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


def same_model(back, model):
    assert back.equal_contents(model) and model.equal_contents(back)
    assert back.name == model.name and back.sense is model.sense
    assert sorted(name for name, _ in back.constraints) == sorted(name for name, _ in model.constraints)
    assert {v.name: (v.vtype, v.bounds.lower, v.bounds.upper) for v in back.environment.variables()} == {
        v.name: (v.vtype, v.bounds.lower, v.bounds.upper) for v in model.environment.variables()}


def x_y_model(x_name="x", constraint="c", x_coefficient=3.0, y_upper=None, rhs=4.0, model_name="m"):
    m = _ov.PyModel(model_name, _ov.PySense.Max, _ov.PyEnvironment())
    x = m.add_variable(x_name, V.Real)
    y = m.add_variable("y", V.Real) if y_upper is None else m.add_variable("y", V.Real, upper=y_upper)
    m.objective = x_coefficient * x + y + 0.5 * x * y
    m.add_constraint(7 * x + y + 2 * x * y <= rhs, constraint)
    return m


# Names that start with a section word or hold the marker word, rows and models named by section
# words (no such name leads a line), and numbers far below 2^-52.
@pytest.mark.parametrize("kwargs", [
    {"x_name": "Name_total"}, {"x_name": "NAMES"}, {"x_name": "objsense_x"}, {"x_name": "QCMatrix_row"},
    {"x_name": "MARKER"}, {"x_name": "MAX"}, {"constraint": "BOOKMARKER"}, {"constraint": "name"},
    {"constraint": "OBJSENSE"}, {"constraint": "RHS"}, {"model_name": "ROWS"},
    {"x_coefficient": 1e-20}, {"y_upper": 5e-324}, {"rhs": -1e-300}, {"rhs": 2.0 ** -60},
], ids=lambda kwargs: "-".join(f"{k}={v}" for k, v in kwargs.items()))
def test_written_text_reads_back_as_the_model(kwargs):
    model = x_y_model(**kwargs)
    same_model(_ov.PyMpsTranslator.to_ov(_ov.PyMpsTranslator.from_ov(model)), model)


# A reader that lets a set name be left out reads a line whose set name is a row (RHS) or a
# column (BOUNDS) name as another model: the sets step aside from such names in any case.
@pytest.mark.parametrize("row, column, rhs_line, bound_line", [
    ("RHS1", "x", "    RHS1_      RHS1  1.0", " LO BND1      x  -1.5"),
    ("c", "BND1", "    RHS1      c  1.0", " LO BND1_      BND1  -1.5"),
    ("rhs1", "bnd1", "    RHS1_      rhs1  1.0", " LO BND1_      bnd1  -1.5"),
    ("BND1", "RHS1", "    RHS1      BND1  1.0", " LO BND1      RHS1  -1.5"),
])
def test_the_set_names_step_aside_from_the_names_of_the_model(row, column, rhs_line, bound_line):
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    x = m.add_variable(column, V.Real, -1.5, 5.0)
    m.objective = 2 * x
    m.add_constraint(x >= 1, row)
    text = _ov.PyMpsTranslator.from_ov(m)
    assert rhs_line in text.split("\n") and bound_line in text.split("\n")
    same_model(_ov.PyMpsTranslator.to_ov(text), m)


def test_an_integer_variable_with_bounds_0_1_comes_back_binary():
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    m.objective = 1.0 * m.add_variable("i", V.Integer, lower=0.0, upper=1.0)
    back = _ov.PyMpsTranslator.to_ov(_ov.PyMpsTranslator.from_ov(m))
    assert [v.vtype for v in back.environment.variables()] == [V.Binary]


@pytest.mark.parametrize("kwargs, message", [
    ({"constraint": "capacity limit"}, "the constraint name 'capacity limit'"),
    ({"constraint": "a 1.0"}, "the constraint name 'a 1.0'"),
    ({"constraint": "a\u3000b"}, "the constraint name 'a{U+3000}b'"),
    ({"constraint": "a\x85b"}, "the constraint name 'a{U+0085}b'"),
    ({"model_name": "my model"}, "the model name 'my model'"),
    ({"model_name": "my\nmodel"}, "the model name 'my{U+000A}model'"),
    ({"model_name": "a\x1bb"}, "the model name 'a{U+001B}b'"),
    ({"model_name": "\u00a0a"}, "the model name '{U+00A0}a'"),
    # A column name leads its lines, where a reader takes a section word for a header.
    ({"x_name": "NAME"}, "the variable name 'NAME': it is a word of the MPS format"),
    ({"x_name": "objsense"}, "the variable name 'objsense': it is a word of the MPS format"),
    ({"x_name": "QCMatrix"}, "the variable name 'QCMatrix': it is a word of the MPS format"),
    ({"x_name": "QSECTION"}, "the variable name 'QSECTION': it is a word of the MPS format"),
    ({"x_name": "Csection"}, "the variable name 'Csection': it is a word of the MPS format"),
    ({"x_name": "rows"}, "the variable name 'rows': it is a word of the MPS format"),
    ({"x_name": "RHS"}, "the variable name 'RHS': it is a word of the MPS format"),
    ({"x_name": "ENDATA"}, "the variable name 'ENDATA': it is a word of the MPS format"),
])
def test_names_the_text_cannot_carry_are_refused(tmp_path, kwargs, message):
    model = x_y_model(**kwargs)
    path = tmp_path / "out.mps"
    path.write_text("old")
    for filepath in [None, path]:
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyMpsTranslator.from_ov(model, filepath)
        assert str(info.value) == f"translation error: MPS files cannot carry {message}"
    assert path.read_text() == "old" and os.listdir(tmp_path) == ["out.mps"]


MPS_HEAD = "ROWS\n N obj\n L c\nCOLUMNS\n    x  obj  1  c  1\n"


# Lines whose meaning would be lost without a word, and indented headers, are refused where
# they stand.
@pytest.mark.parametrize("text, message", [
    (MPS_HEAD + "RHS\n r C 4\n", "MPS text at 7:4: RHS value for undeclared row 'C'"),
    (MPS_HEAD + "BOUNDS\n UP BND X 4\n", "MPS text at 7:9: bound for column 'X', which has no COLUMNS line"),
    (MPS_HEAD + "QCMATRIX obj\n x x 1\n",
     "MPS text at 6:10: QCMATRIX block for the objective row 'obj', whose quadratic terms QUADOBJ gives"),
    (MPS_HEAD + "QCMATRIX d\n x x 1\n", "MPS text at 6:10: QCMATRIX block for undeclared row 'd'"),
    (MPS_HEAD + " x obj 1 c\n", "MPS text at 6:10: row 'c' has no value: a COLUMNS line holds a column "
     "and one or two pairs of row and value"),
    (MPS_HEAD + "BOUNDS\n UP BND x 4 5\n", "MPS text at 7:13: field '5' is not read: a BOUNDS line holds "
     "a bound type, a set name, a column and a value if its type takes one"),
    ("OBJSENSE MAXIMISE\n" + MPS_HEAD, "Unexpected sense: MAXIMISE, MPS text at 1:10"),
    ("OBJSENSE MAX MIN\n" + MPS_HEAD, "Unexpected sense: MAX MIN, MPS text at 1:10"),
    ("ROWS\n N obj\n COLUMNS\n", "MPS text at 3:2: 'COLUMNS' is no data line: a ROWS line holds a row "
     "type and a row name, and a header starts in column 1"),
    (MPS_HEAD + "BOUNDS\n ENDATA\n", "MPS text at 7:2: 'ENDATA' is no data line: a BOUNDS line holds a "
     "bound type, a set name, a column and a value if its type takes one, and a header starts in column 1"),
    (" NAME m\n" + MPS_HEAD, "MPS text at 1:2: 'NAME m' is no data line: no section has begun, and a "
     "header starts in column 1"),
    # A right side written in ROWS.
    ("ROWS\n N obj\n L c 5\nCOLUMNS\n    x  obj  1  c  1\n",
     "MPS text at 3:6: field '5' is not read: a ROWS line holds a row type and a row name"),
    # ENDATA ends the text: a header after it opens no section again.
    (MPS_HEAD + "RHS\n RHS1 c 4\nENDATA\nRHS\n RHS1 c 9\n", "MPS text at 9:1: 'RHS' opens no section: "
     "none follows ENDATA"),
    (MPS_HEAD + "ENDATA\n* done\n x c 2\n", "MPS text at 8:2: 'x c 2' is no data line: none follows ENDATA"),
    # Every quote shows a character that does not show by its code, and where it stands.
    ("NAME t\nROWS\n N obj\nCOLUMNS\n x obj 1\x00\nENDATA", "Invalid coefficient: 1{U+0000}, MPS text at 5:9"),
    ("NAME t\nROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP\u200b b x 1\nENDATA",
     "Invalid bound type: UP{U+200B}, MPS text at 7:4"),
    ("\n\ufeffNAME t\nROWS\n N obj\nENDATA", "Unexpected content before first section: {U+FEFF}NAME t, MPS text "
     "at 2:1"),
    (MPS_HEAD + "BOUNDS\n UP BND x 4 \u00ad5\n", "MPS text at 7:13: field '{U+00AD}5' is not read: a BOUNDS line "
     "holds a bound type, a set name, a column and a value if its type takes one"),
])
def test_lines_that_would_be_lost_are_refused(text, message):
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyMpsTranslator.to_ov(text)
    assert str(info.value) == f"translation error: {message}"


@pytest.mark.parametrize("text, sense, bounds", [
    ("OBJSENSE max\n" + MPS_HEAD, _ov.PySense.Max, (V.Real, 0.0, _ov.PyUnbounded)),
    # The reader judges 1e-20 whole, and gives the bound that whole value.
    (MPS_HEAD + "BOUNDS\n UI BND x 1e-20\n", _ov.PySense.Min, (V.Integer, 0.0, 0.0)),
    # Entries of a free row (an N row other than the objective) are read and left unused.
    ("ROWS\n N obj\n N free\nCOLUMNS\n x obj 1 free 2\nRHS\n RHS1 free 3\n", _ov.PySense.Min,
     (V.Real, 0.0, _ov.PyUnbounded)),
])
def test_reads_sense_words_whole_integer_bounds_and_free_rows(text, sense, bounds):
    model = _ov.PyMpsTranslator.to_ov(text)
    (x,) = model.environment.variables()
    assert model.sense is sense and (x.vtype, x.bounds.lower, x.bounds.upper) == bounds
