"""The file rules shared by the LP and MPS translators: a str is a file when an entry of that
name exists, a path object is always read, and written files are replaced whole."""

import os
import pathlib

import pytest

from orvela import _ov

from helpers import Holder

# (class, enum name, a text naming variable x, a text naming nothing)
TRANSLATORS = [
    pytest.param(_ov.PyLpTranslator, "PyLpTranslatorToOvInput", "Minimize\n obj: x\nEnd",
                 "Minimize\n obj: 0\nEnd", id="lp"),
    pytest.param(_ov.PyMpsTranslator, "PyMpsTranslatorToOvInput",
                 "ROWS\n N  obj\nCOLUMNS\n    x  obj  1\nENDATA", "ROWS\n N  obj", id="mps"),
]


def variable_names(model):
    return [v.name for v in model.environment.variables()]


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_str_is_a_file_when_an_entry_of_that_name_exists(in_tmp, cls, enum, text, empty):
    assert variable_names(cls.to_ov(text)) == ["x"]
    (in_tmp / text).write_text(empty)
    assert variable_names(cls.to_ov(text)) == []
    assert variable_names(cls.to_ov(file=str(in_tmp / text))) == []


def test_a_str_with_nul_is_text_never_a_path(in_tmp):
    # The operating system would read the name only up to the NUL, naming the file "model".
    (in_tmp / "model").write_text("Minimize\n obj: x\nEnd")
    assert variable_names(_ov.PyLpTranslator.to_ov("model")) == ["x"]
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyLpTranslator.to_ov("model\0")  # text without any header
    # The NUL, which does not show, is quoted by its code.
    assert str(info.value).startswith("translation error: no file named 'model{U+0000}' exists")
    (in_tmp / "model").write_text("ROWS\n N  obj")
    assert _ov.PyMpsTranslator.to_ov("model").name == "unnamed"
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyMpsTranslator.to_ov("model\0")
    assert str(info.value).startswith("translation error: Unexpected content before first section: ")


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_read_failures(in_tmp, cls, enum, text, empty):
    with pytest.raises(_ov.PyCompressionError) as info:
        cls.to_ov(pathlib.Path("missing.model"))
    assert str(info.value) == "compression failed: No such file or directory (os error 2)"
    with pytest.raises(_ov.PyCompressionError) as info:
        cls.to_ov(str(in_tmp))
    assert str(info.value) == "compression failed: Is a directory (os error 21)"
    (in_tmp / "latin1").write_bytes(text.encode() + b"\xe9")
    for argument in ["latin1", pathlib.Path("latin1")]:
        with pytest.raises(_ov.PyCompressionError) as info:
            cls.to_ov(argument)
        assert str(info.value) == "compression failed: stream did not contain valid UTF-8"


class BytesPath:
    def __fspath__(self):
        return b"model"


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
@pytest.mark.parametrize("argument", [b"model", 3, BytesPath(), pathlib.Path("a\0b")])
def test_to_ov_refuses_other_arguments(cls, enum, text, empty, argument):
    with pytest.raises(TypeError) as info:
        cls.to_ov(argument)
    assert info.value.__notes__ == ["while processing 'file'"]
    lines = str(info.value).split("\n")
    assert lines[0] == f"failed to extract enum {enum} ('Str | Buf')"
    assert lines[1].startswith(f"- variant Str (Str): TypeError: failed to extract field {enum}::Str.0")
    assert lines[2].startswith(f"- variant Buf (Buf): TypeError: failed to extract field {enum}::Buf.0")


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_path_objects_are_always_read(in_tmp, cls, enum, text, empty):
    (in_tmp / "m.txt").write_text(text)
    assert variable_names(cls.to_ov(pathlib.Path("m.txt"))) == ["x"]
    assert variable_names(cls.to_ov(file=in_tmp / "m.txt")) == ["x"]


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_from_ov_writes_the_text_and_replaces_a_file_whole(in_tmp, cls, enum, text, empty):
    model = cls.to_ov(text)
    written = cls.from_ov(model)
    assert isinstance(written, str)
    # An object holding the model in `_m` writes it as well.
    assert cls.from_ov(Holder(_m=model)) == written
    (in_tmp / "out").write_text("an older, longer file " * 100)
    assert cls.from_ov(model, "out") is None
    assert (in_tmp / "out").read_text() == written
    os.remove("out")
    assert cls.from_ov(model=model, filepath=in_tmp / "out") is None
    assert (in_tmp / "out").read_text() == written
    # Written beside the target and renamed into place: nothing else is left in the folder.
    assert sorted(os.listdir(in_tmp)) == ["out"]
    assert variable_names(cls.to_ov(pathlib.Path("out"))) == ["x"]


# A text of megabytes is made a str a piece at a time: characters of every width, at every place
# a piece may end, come out as the file holds them.
@pytest.mark.parametrize("cls", [_ov.PyLpTranslator, _ov.PyMpsTranslator], ids=["lp", "mps"])
@pytest.mark.parametrize("letters", ["a", "\u00e9", "\u20ac", "\U0001f600", "\u00e9\U0001f600"])
def test_long_texts_are_the_written_files(in_tmp, cls, letters):
    model = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = model.add_variables("x", 40000, _ov.PyVtype.Integer, 0, 5)
    model.set_objective(_ov.quicksum(xs))
    model.add_constraints([xs[k] + xs[k + 1] <= 3 for k in range(30000)], "c" + letters * 11)
    written = cls.from_ov(model)
    assert len(written.encode()) > 2**21
    cls.from_ov(model, "out")
    assert written == (in_tmp / "out").read_text(encoding="utf-8", newline="")


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_files_with_names_near_the_limit_are_written(in_tmp, cls, enum, text, empty):
    # The temporary file beside the target must fit the limit of 255 bytes as well.
    name = "m" * 250
    model = cls.to_ov(text)
    for _ in range(2):
        assert cls.from_ov(model, name) is None
    assert variable_names(cls.to_ov(pathlib.Path(name))) == ["x"]
    assert os.listdir(in_tmp) == [name]


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_a_refused_model_leaves_the_file_untouched(in_tmp, cls, enum, text, empty):
    model = cls.to_ov(text)
    (in_tmp / "out").write_text("old")
    model.add_variable("s", _ov.PyVtype.Spin)
    with pytest.raises(_ov.PyTranslationError):
        cls.from_ov(model, "out")
    assert (in_tmp / "out").read_text() == "old"
    assert os.listdir(in_tmp) == ["out"]


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_from_ov_argument_errors(in_tmp, cls, enum, text, empty):
    model = cls.to_ov(text)
    with pytest.raises(_ov.PyTranslationError) as info:
        cls.from_ov(model, "no/such/dir/out")
    assert str(info.value) == "translation error: No such file or directory (os error 2)"
    with pytest.raises(TypeError) as info:
        cls.from_ov("model")
    assert str(info.value) == "Expected (Py)Model"
    assert info.value.__notes__ == ["while processing 'model'"]
    for filepath in [b"out", 3, BytesPath()]:
        with pytest.raises(TypeError) as info:
            cls.from_ov(model, filepath)
        assert info.value.__notes__ == ["while processing 'filepath'"]
    # A path stops at a NUL for the operating system, so it would name another file.
    with pytest.raises(ValueError) as info:
        cls.from_ov(model, "out\0.bak")
    assert str(info.value) == "embedded null byte"
    assert os.listdir(in_tmp) == []


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_models_read_have_their_own_environment(cls, enum, text, empty):
    first, second = cls.to_ov(text), cls.to_ov(text)
    assert first.environment != second.environment
    assert len(first._metadata) == 0


@pytest.mark.parametrize("cls", [_ov.PyLpTranslator, _ov.PyMpsTranslator])
def test_class_surface(cls):
    assert cls.__doc__ is None or cls.__doc__ == ""
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})
    assert cls.to_ov.__text_signature__ == "(file)"
    assert cls.from_ov.__text_signature__ == "(model, filepath=None)"


@pytest.mark.parametrize("cls, enum, text, empty", TRANSLATORS)
def test_a_str_that_is_no_utf8_is_a_path(in_tmp, cls, enum, text, empty):
    # A lone surrogate stands for a byte of a file name that is not UTF-8.
    (in_tmp / os.fsdecode(b"m\xff")).write_text(text)
    assert variable_names(cls.to_ov("m\udcff")) == ["x"]
    with pytest.raises(_ov.PyCompressionError):
        cls.to_ov("missing\udcff")


# What real files hold and the translators do not read: each is refused, none skipped.
@pytest.mark.parametrize("cls, text, message", [
    (_ov.PyMpsTranslator, "ROWS\n N obj\n L c\nRHS\n RHS c 1\nRANGES\n R c 1\nENDATA",
     "Invalid RHS line: RANGES, MPS text at 6:1: it opens the RANGES section, which is not supported"),
    (_ov.PyMpsTranslator, "ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n SC BND x 3\nENDATA",
     "Invalid bound type: SC, MPS text at 6:2"),
    (_ov.PyMpsTranslator, "ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n SI BND x 3\nENDATA",
     "Invalid bound type: SI, MPS text at 6:2"),
    (_ov.PyMpsTranslator, "ROWS\n N obj\nCOLUMNS\n x obj 1\nQMATRIX\n x x 1\nENDATA",
     "Invalid COLUMNS line: QMATRIX, MPS text at 5:1: it opens the QMATRIX section, which is not supported"),
    (_ov.PyMpsTranslator, "ROWS\n N obj\nCOLUMNS\n x obj 1\nQSECTION obj\n x x 1\nENDATA",
     "Invalid COLUMNS line: QSECTION obj, MPS text at 5:1: it opens the QSECTION section, which is not "
     "supported"),
    (_ov.PyMpsTranslator, "ROWS\n N obj\n L c\nCOLUMNS\n x obj 1\nRHS\n RHS c 1\nSOS\n S1 SOS s1 1\nENDATA",
     "Invalid RHS line: SOS, MPS text at 8:1: it opens the SOS section, which is not supported"),
    (_ov.PyMpsTranslator, "ROWS\n N obj\nCOLUMNS\n x obj 1.0D+01\nENDATA",
     "Invalid coefficient: 1.0D+01, MPS text at 4:8"),
    (_ov.PyLpTranslator, "Minimize\n obj: 1.0D+01 x\nEnd",
     "Invalid number: 1.0D+01, LP text at 2:7: an exponent is written with 'e', not 'D'"),
    (_ov.PyLpTranslator, "Minimize\n obj: x\nSOS\n s1: S1:: x:1\nEnd", "Unsupported section 'SOS', LP text at 3:1"),
    (_ov.PyLpTranslator, "Minimize\n obj: x\nSemi-Continuous\n x\nEnd",
     "Unsupported section 'Semi-Continuous', LP text at 3:1"),
    (_ov.PyLpTranslator, "Minimize\n obj: x\nSubject To\n r: -1 <= x <= 1\nEnd",
     "Invalid RHS value ' x <= 1' for constraint 'r: -1 <= x <= 1', LP text at 4:2"),
    (_ov.PyLpTranslator, "Minimize\n obj: 2 x[1] + y\nEnd",
     "Invalid name in LP expression: 'x[1]' (names hold letters, digits and '_' only), LP text at 2:9"),
    # PuLP writes an empty constraint over the variable __dummy.
    (_ov.PyLpTranslator, "Minimize\n obj: x\nSubject To\n _C1: 0 __dummy = 0\nEnd",
     "Invalid name in LP expression: '__dummy' (names start with a letter), LP text at 4:9"),
])
def test_features_of_real_files_that_are_refused(cls, text, message):
    with pytest.raises(_ov.PyTranslationError) as info:
        cls.to_ov(text)
    assert str(info.value) == f"translation error: {message}"


INF, NAN = float("inf"), float("nan")
LP, MPS = _ov.PyLpTranslator, _ov.PyMpsTranslator


def model_over_x_y(build):
    m = _ov.PyModel("n", _ov.PySense.Min, _ov.PyEnvironment())
    build(m, m.add_variable("x", _ov.PyVtype.Real), m.add_variable("y", _ov.PyVtype.Real))
    return m


def objective(make):
    return lambda m, x, y: setattr(m, "objective", make(x, y))


def constraint(make):
    return lambda m, x, y: m.add_constraint(make(x, y), "cap")


# LP reads numbers in expressions as digits only, and neither reader gives back a NaN as itself.
@pytest.mark.parametrize("cls, build, message", [
    (LP, objective(lambda x, y: INF * x + y), "LP files cannot carry the number inf in the objective"),
    (LP, objective(lambda x, y: -INF * x + y), "LP files cannot carry the number -inf in the objective"),
    (LP, objective(lambda x, y: NAN * x + y), "LP files cannot carry the number NaN in the objective"),
    (LP, objective(lambda x, y: x + y + INF), "LP files cannot carry the number inf in the objective"),
    # Doubled in the halved group "[ ... ] / 2".
    (LP, objective(lambda x, y: 1e308 * x * x + y), "LP files cannot carry the number 1e308 in the objective"),
    (LP, constraint(lambda x, y: x + y <= NAN), "LP files cannot carry the number NaN in constraint 'cap'"),
    (MPS, objective(lambda x, y: NAN * x + y), "MPS files cannot carry the number NaN in the objective"),
    (MPS, objective(lambda x, y: x + y + NAN), "MPS files cannot carry the number NaN in the objective"),
    # Doubled on the QUADOBJ diagonal.
    (MPS, objective(lambda x, y: 1e308 * x * x + y), "MPS files cannot carry the number 1e308 in the objective"),
    (MPS, objective(lambda x, y: NAN * x * y + x), "MPS files cannot carry the number NaN in the objective"),
    (MPS, constraint(lambda x, y: NAN * x * y + x <= 1), "MPS files cannot carry the number NaN in constraint 'cap'"),
    (MPS, constraint(lambda x, y: x + y <= NAN), "MPS files cannot carry the number NaN in constraint 'cap'"),
])
def test_numbers_that_would_not_read_back_are_refused(in_tmp, cls, build, message):
    m = model_over_x_y(build)
    (in_tmp / "out").write_text("old")
    for filepath in [None, "out"]:
        with pytest.raises(_ov.PyTranslationError) as info:
            cls.from_ov(m, filepath)
        assert str(info.value) == f"translation error: {message}"
    assert (in_tmp / "out").read_text() == "old" and os.listdir(in_tmp) == ["out"]


# A bound no reader takes back: refused by both writers, naming the variable.
@pytest.mark.parametrize("cls", [LP, MPS], ids=["lp", "mps"])
@pytest.mark.parametrize("bounds, side, value", [
    ({"upper": NAN}, "upper", "NaN"),
    ({"lower": NAN}, "lower", "NaN"),
    ({"lower": INF}, "lower", "inf"),
    ({"upper": -INF}, "upper", "-inf"),
    ({"lower": NAN, "upper": -INF}, "lower", "NaN"),
])
def test_bounds_that_would_not_read_back_are_refused(in_tmp, cls, bounds, side, value):
    m = _ov.PyModel("n", _ov.PySense.Min, _ov.PyEnvironment())
    x, y = m.add_variable("x", _ov.PyVtype.Real), m.add_variable("y", _ov.PyVtype.Real, **bounds)
    m.objective = x + y
    (in_tmp / "out").write_text("old")
    format_name = "LP" if cls is LP else "MPS"
    for filepath in [None, "out"]:
        with pytest.raises(_ov.PyTranslationError) as info:
            cls.from_ov(m, filepath)
        assert str(info.value) == (
            f"translation error: {format_name} files cannot carry the {side} bound {value} of variable 'y'")
    assert (in_tmp / "out").read_text() == "old" and os.listdir(in_tmp) == ["out"]


@pytest.mark.parametrize("cls, build", [
    (LP, constraint(lambda x, y: x + y <= INF)),
    (LP, constraint(lambda x, y: x - y >= -INF)),
    (MPS, objective(lambda x, y: x + y + INF)),
    (MPS, objective(lambda x, y: x + y - INF)),
    (MPS, constraint(lambda x, y: x + y <= INF)),
    (MPS, constraint(lambda x, y: x - y >= -INF)),
])
def test_infinities_that_read_back_are_written(cls, build):
    m = model_over_x_y(build)
    back = cls.to_ov(cls.from_ov(m))
    assert back.equal_contents(m) and m.equal_contents(back)
