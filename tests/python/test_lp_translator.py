"""`PyLpTranslator`: LP text read into models and models written back."""

import re

import numpy as np
import pytest

from orvela import _ov
import brute_force as bf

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


NO_SECTION = "as LP text it holds no section: no header such as Minimize, Subject To or End"


@pytest.mark.parametrize("text, message", [
    ("modle.lp", f"no file named 'modle.lp' exists, and {NO_SECTION}"),
    ("x + y <= 3\n\\ a comment", f"no file named 'x + y <= 3...' exists, and {NO_SECTION}"),
    ("c" * 100, f"no file named '{'c' * 80}...' exists, and {NO_SECTION}"),
    ("", None),
    ("  \n\t\n", None),
    ("\\ only a comment\n  \\ and another", None),
])
def test_a_str_that_names_no_file_must_hold_a_section(in_tmp, text, message):
    if message is None:
        model = _ov.PyLpTranslator.to_ov(text)
        assert model.environment.variables() == [] and model.num_constraints == 0
    else:
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyLpTranslator.to_ov(text)
        assert str(info.value) == f"translation error: {message}"


def test_a_file_without_a_section_is_refused(in_tmp):
    (in_tmp / "model.lp").write_text("obj: x + y\n")
    for argument in ["model.lp", in_tmp / "model.lp"]:
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyLpTranslator.to_ov(argument)
        assert str(info.value) == ("translation error: LP text holds no section: "
                                   "no header such as Minimize, Subject To or End")


@pytest.mark.parametrize("line, name, bounds", [
    ("x free", "x", (None, None)),
    ("x FREE", "x", (None, None)),
    ("x Free", "x", (None, None)),
    ("free free", "free", (None, None)),
    ("carefree >= 0", "carefree", (0.0, None)),
    ("0 <= x1free <= 10", "x1free", (0.0, 10.0)),
    ("FREEx <= 4", "FREEx", (0.0, 4.0)),
    ("-inf <= freed <= -2", "freed", (None, -2.0)),
])
def test_free_is_a_keyword_only_as_the_word_after_the_name(line, name, bounds):
    model = _ov.PyLpTranslator.to_ov(f"Minimize\n obj: 1 {name}\nBounds\n {line}\nEnd")
    (v,) = model.environment.variables()
    unbounded = _ov.PyUnbounded
    assert v.name == name
    assert (v.bounds.lower, v.bounds.upper) == tuple(unbounded if b is None else b for b in bounds)


def test_free_with_more_words_is_no_bounds_line():
    with pytest.raises(_ov.PyTranslationError) as info:
        _ov.PyLpTranslator.to_ov("Minimize\n obj: 1 x\nBounds\n x free now\nEnd")
    assert str(info.value) == "translation error: unexpected bounds entry: x free now, LP text at 4:2"


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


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


U = _ov.PyUnbounded


@pytest.mark.parametrize("vtype, lower, upper, line", [
    (V.Real, U, -2.0, " -inf <= v <= -2"),
    (V.Real, U, 0.0, " -inf <= v <= 0"),
    (V.Real, U, 1e300, " -inf <= v <= 1" + "0" * 300),
    (V.Integer, U, 5.0, " -inf <= v <= 5"),
    (V.Real, U, U, " v free"),
    (V.Real, -1.5, U, " v >= -1.5"),
])
def test_bounds_lines_read_back_as_written(vtype, lower, upper, line):
    m = _ov.PyModel("b", _ov.PySense.Min, _ov.PyEnvironment())
    m.objective = 1 * m.add_variable("v", vtype, lower=lower, upper=upper)
    text = _ov.PyLpTranslator.from_ov(m)
    assert line in text.split("\n")
    (v,) = _ov.PyLpTranslator.to_ov(text).environment.variables()
    assert (v.vtype, v.bounds.lower, v.bounds.upper) == (vtype, lower, upper)


# Files that the writer writes read back as the same model, or the write is refused, naming what
# cannot be carried, and an existing file stays as it was.

def bounds_of(model):
    return {v.name: (v.vtype, v.bounds.lower, v.bounds.upper) for v in model.environment.variables()}


def assert_same(back, model):
    assert back.equal_contents(model) and model.equal_contents(back)
    assert (back.name, back.sense, bounds_of(back)) == (model.name, model.sense, bounds_of(model))
    assert [name for name, _ in back.constraints] == [name for name, _ in model.constraints]


def assert_read_back_or_refused(model, message, path):
    path.write_text("old")
    if message is None:
        assert_same(_ov.PyLpTranslator.to_ov(_ov.PyLpTranslator.from_ov(model)), model)
        _ov.PyLpTranslator.from_ov(model, path)
        assert_same(_ov.PyLpTranslator.to_ov(path), model)
        return
    for filepath in [None, path]:
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyLpTranslator.from_ov(model, filepath)
        assert str(info.value) == f"translation error: {message}"
    assert path.read_text() == "old"


def before_section(where, line):
    return (f"translation error: LP text before the first section, at {where}: '{line}' is no "
            "header such as Minimize, Subject To or End")


BOM_TEXT = "\ufeffMaximize\n obj: 2 x + 3 y\nSubject To\n c: x + y <= 4\nEnd"


def test_a_byte_order_mark_is_skipped(in_tmp):
    expected = _ov.PyLpTranslator.to_ov(BOM_TEXT[1:])
    assert expected.sense is _ov.PySense.Max and expected.num_constraints == 1
    (in_tmp / "bom.lp").write_text(BOM_TEXT[1:], encoding="utf-8-sig")
    for source in [BOM_TEXT, "bom.lp", in_tmp / "bom.lp"]:
        assert_same(_ov.PyLpTranslator.to_ov(source), expected)


@pytest.mark.parametrize("text, where, line", [
    ("Minimise\n obj: 2 x + 3 y\nSubject To\n c: x + y <= 4\nEnd", "1:1", "Minimise"),
    ("\ufeffMinimze\n obj: x\nEnd", "1:1", "Minimze"),
    ("\\ a comment\n\n  maximum value \\ typo\n x\nEnd", "3:3", "maximum value"),
    ("lines before a header\nEnd", "1:1", "lines before a header"),
    ("Subjectto\n c: x <= 1\nEnd", "1:1", "Subjectto"),
])
def test_text_before_the_first_header_is_refused(in_tmp, text, where, line):
    (in_tmp / "typo.lp").write_text(text)
    for source in [text, in_tmp / "typo.lp"]:
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyLpTranslator.to_ov(source)
        assert str(info.value) == before_section(where, line)


@pytest.mark.parametrize("header", ["Subject  To", "subject\tto", "SUCH \t THAT", "Subject\u3000To"])
def test_a_header_reads_with_any_blanks_between_its_words(header):
    model = _ov.PyLpTranslator.to_ov(f"Minimize\n obj: x\n{header}\n c: x <= 1\nEnd")
    assert [name for name, _ in model.constraints] == ["c"]


# Every printable ASCII character and a few others, inside and at the end of a variable name:
# the names the environment takes are written only when they read back as themselves.
@pytest.mark.parametrize("character", [chr(c) for c in range(0x20, 0x7F)] + ["\u2018", "\u2019", "\u00e9", "\u3000"])
def test_variable_names_read_back_or_are_refused(tmp_path, character):
    for name in ["a" + character + "b", "a" + character]:
        for vtype in [V.Binary, V.Integer, V.Real]:
            m = _ov.PyModel("names", _ov.PySense.Min, _ov.PyEnvironment())
            try:
                v = m.add_variable(name, vtype)
            except _ov.PyVariableNamesError:
                continue
            m.objective = 2 * v
            m.add_constraint(v <= 1, "c")
            readable = re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", name)
            message = None if readable else f"LP files cannot carry the variable name '{name}'"
            assert_read_back_or_refused(m, message, tmp_path / "names.lp")


@pytest.mark.parametrize("vtype", [V.Binary, V.Integer])
@pytest.mark.parametrize("names", [
    ["User", "Cuts"], ["lazy", "constraints"], ["cuts", "user"],
    [f"name000{k}" for k in range(10)] + ["user", "cuts"],
])
def test_no_line_of_names_reads_as_a_header(tmp_path, vtype, names):
    m = _ov.PyModel("lists", _ov.PySense.Min, _ov.PyEnvironment())
    m.objective = 2 * _ov.quicksum([m.add_variable(name, vtype) for name in names])
    assert_read_back_or_refused(m, None, tmp_path / "lists.lp")


# Section header words are no names: HiGHS and dimod read them as headers where the text has a
# name, and so read another model or none. Integers "semi" and "w" would read in HiGHS as a
# continuous variable and a semi-continuous one.
@pytest.mark.parametrize("word", [
    "semi", "bin", "gen", "integers", "integer", "end", "st", "min", "MAX", "Maximise", "minimum",
    "bounds", "sos", "Generals", "binary", "subject", "such",
])
@pytest.mark.parametrize("vtype", [V.Binary, V.Integer, V.Real])
def test_words_of_the_format_are_refused_as_variable_names(tmp_path, word, vtype):
    m = _ov.PyModel("words", _ov.PySense.Min, _ov.PyEnvironment())
    v = m.add_variable(word, vtype) if vtype is V.Binary else m.add_variable(word, vtype, lower=0, upper=7)
    m.objective = 2 * v + m.add_variable("w", V.Integer, lower=-2, upper=9)
    message = f"LP files cannot carry the variable name '{word}': it is a word of the LP format"
    assert_read_back_or_refused(m, message, tmp_path / "words.lp")


# A constraint's name stands before its ":": a header word there reads back as written (one of
# two words is refused for its white space, below).
@pytest.mark.parametrize("name", [
    "st", "End", "s.t.", "semi-continuous", "Integer", "minimise", "subject", "free",
])
def test_words_of_the_format_read_back_as_constraint_names(tmp_path, name):
    m = _ov.PyModel("rows", _ov.PySense.Min, _ov.PyEnvironment())
    x = m.add_variable("x", V.Real)
    m.objective = 1 * x
    m.add_constraint(x <= 3, name)
    assert_read_back_or_refused(m, None, tmp_path / "rows.lp")


# The bound words, names that look like numbers, and longer words read back as written.
@pytest.mark.parametrize("word", ["free", "inf", "infinity", "e9", "E8cats", "to", "that", "ends"])
@pytest.mark.parametrize("vtype", [V.Binary, V.Integer, V.Real])
def test_other_words_read_back_as_variable_names(tmp_path, word, vtype):
    m = _ov.PyModel("words", _ov.PySense.Min, _ov.PyEnvironment())
    v = m.add_variable(word, vtype) if vtype is V.Binary else m.add_variable(word, vtype, lower=0, upper=7)
    m.objective = 2 * v + m.add_variable("w", V.Integer, lower=-2, upper=9)
    assert_read_back_or_refused(m, None, tmp_path / "words.lp")


# A refusal shows what does not show by its code; a name that shows is quoted as it stands.
@pytest.mark.parametrize("name, shown", [
    ("x\nEnd", "x{U+000A}End"), ("a:b", "a:b"), ("  pad  ", "  pad  "), ("pad\u3000", "pad{U+3000}"),
    ("a\tb", "a{U+0009}b"), ("a\rb", "a{U+000D}b"), ("a\x00b", "a{U+0000}b"), ("a\u2028b", "a{U+2028}b"),
    ("\u00a0a", "{U+00A0}a"), ("a\x85b", "a{U+0085}b"),
    ("", None), ("my model", None), ("a\\b", None), ("Problem name", None), ("a  b", None),
    ("\u540d\u524d \u00e9", None),
])
def test_model_names_read_back_or_are_refused(tmp_path, name, shown):
    m = _ov.PyModel(name, _ov.PySense.Max, _ov.PyEnvironment())
    m.objective = 1 * m.add_variable("x")
    message = f"LP files cannot carry the model name '{shown}'" if shown is not None else None
    assert_read_back_or_refused(m, message, tmp_path / "name.lp")


# White space anywhere in a constraint name is refused, as in MPS: HiGHS reads "st k2:" as the
# header "st" and a row "k2", and refuses most other names of two words.
@pytest.mark.parametrize("name, shown", [
    ("c\u3000", "c{U+3000}"), ("c\u00a0", "c{U+00A0}"), ("c ", "c "), ("c:d", "c:d"),
    ("c\u0085", "c{U+0085}"), ("c\u200b:", "c{U+200B}:"), ("c\u3000d", "c{U+3000}d"),
    ("c d", "c d"), ("st k2", "st k2"), ("s.t. x", "s.t. x"), ("a\u00a0b", "a{U+00A0}b"),
    ("a\tb", "a{U+0009}b"), ("Subject To", "Subject To"),
    ("\u540d\u524d", None), ("c\u200bd", None), ("row[1](a,b)", None),
])
def test_constraint_names_read_back_or_are_refused(tmp_path, name, shown):
    m = _ov.PyModel("rows", _ov.PySense.Min, _ov.PyEnvironment())
    x = m.add_variable("x", V.Real)
    m.objective = 1 * x
    m.add_constraint(x <= 3, name)
    message = f"LP files cannot carry the constraint name '{shown}'" if shown is not None else None
    assert_read_back_or_refused(m, message, tmp_path / "rows.lp")
    if any(c.isspace() for c in name):
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyMpsTranslator.from_ov(m)
        assert str(info.value) == f"translation error: MPS files cannot carry the constraint name '{shown}'"


# The outputs of passes hold constraints with a constant on their left side (integer-to-binary
# of an integer whose lower bound is not 0, binary-spin, substitutions). HiGHS drops such a
# constant without a word, so it is written on the right: the text reads back with no constant
# on any left side, and with the same objective and feasibility on every point.
PASS_OUTPUTS = {
    "to-binary-minimization": lambda: [_ov.PyToBinaryMinimizationPipeline()],
    "integer-to-binary, binary-spin": lambda: [_ov.PyIntegerToBinaryPass(),
                                               _ov.PyBinarySpinPass(V.Binary)],
    "binary-spin, le-to-eq": lambda: [_ov.PyBinarySpinPass(V.Binary),
                                      _ov.PyMinValueForConstraintAnalysis(),
                                      _ov.PyLeToEqConstraintsPass()],
}


def issue_example():
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    x, y = m.add_variable("x", V.Binary), m.add_variable("y", V.Integer, 1, 3)
    m.set_objective(x + 2 * y)
    m.add_constraint(x + y == 2, "c")
    return m


def spins_at_least_zero():
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    s, t = m.add_variable("s", V.Spin), m.add_variable("t", V.Spin)
    m.set_objective(s + t)
    m.add_constraint(s + t >= 0, "c")
    return m


def test_written_pass_outputs_keep_no_constant_on_a_left_side():
    assert " c: 1 x + 1 y_b0 + 1 y_b1 = 1\n" in _ov.PyLpTranslator.from_ov(
        _ov.PyPassManager([_ov.PyToBinaryMinimizationPipeline()]).run(issue_example()).model)
    assert " c: - 2 b_s - 2 b_t >= -2\n" in _ov.PyLpTranslator.from_ov(
        _ov.PyPassManager([_ov.PyToBinaryMinimizationPipeline()]).run(spins_at_least_zero()).model)
    models = [issue_example(), spins_at_least_zero()] + [bf.draw(seed).model for seed in range(60)]
    moved = 0
    for label, steps in PASS_OUTPUTS.items():
        for k, model in enumerate(models):
            try:
                out = _ov.PyPassManager(steps()).run(model).model
            except _ov.PyOrvelaError:
                continue  # a row that cannot hold, a twin: the brute-force tests judge those
            try:
                text = _ov.PyLpTranslator.from_ov(out)
            except _ov.PyTranslationError:
                continue  # a twin, a name the format cannot carry
            back = _ov.PyLpTranslator.to_ov(text)
            where = f"{label}, model {k}:\n{text}"
            assert [c.lhs.get_offset() for _, c in back.constraints] == [0.0] * back.num_constraints, where
            assert [n for n, _ in back.constraints] == [n for n, _ in out.constraints], where
            moved += any(c.lhs.get_offset() != 0.0 for _, c in out.constraints)
            columns = bf.columns(out)
            X = bf.assignments(columns)
            index = {v.name: j for j, v in enumerate(columns)}
            assert bf.close_all(bf.value_of(back.objective, X, index),
                                bf.value_of(out.objective, X, index)), where
            for (_, c), (_, d) in zip(out.constraints, back.constraints):
                assert np.array_equal(bf.holds(c, X, index), bf.holds(d, X, index)), where
    assert moved  # the models drawn hold such constraints


# Other tools write a model without objective as a label with nothing after it: that is the
# zero objective where a header follows, and a label whose expression goes on below stays refused.
@pytest.mark.parametrize("text", [
    "\\ written by another tool\nmin\n obj: \nst\n c1: +1 x +1 y <= 4\nbounds\n x <= 3\nend\n",
    "max\n obj: \nst\n c1: +1 x +1 y <= 4\nend\n",
    "Maximize\n obj:\n\n\\ nothing to gain\nSubject To\n c1: x + y <= 4\nEnd",
    "Minimize\n obj:\nEnd",
])
def test_a_label_alone_before_a_header_is_the_zero_objective(text):
    model = _ov.PyLpTranslator.to_ov(text)
    assert_same(model, _ov.PyLpTranslator.to_ov(text.replace("obj:", "obj: 0")))
    assert model.sense is (_ov.PySense.Max if text.lower().startswith("max") else _ov.PySense.Min)
    assert model.objective.is_constant() and model.objective.get_offset() == 0.0


HALVES = "'[ ... ] / 2' halves a group, and no other division is read"
RAISES = "'^' raises a number or a variable"


@pytest.mark.parametrize("text, message", [
    ("Minimize\n obj:\n x + y\nEnd", "Unsupported section 'obj:', LP text at 2:2"),
    ("Minimize\n obj: ", "Unsupported section 'obj:', LP text at 2:2"),
    ("Minimize\n obj: x\n obj2:\nEnd", "Unsupported section 'obj2:', LP text at 3:2"),
    # A character that does not show is named by its code and its place.
    ("Minimize\n obj: x\t+ y\nEnd", "Unexpected character: {U+0009}, LP text at 2:8"),
    # The line's first such character that the refusal does not show is shown after it.
    ("Minimize\n x\nSubject To\n c: x +\n \u00a0y +\u2028z >= 1\nEnd",
     "Unexpected character: {U+2028}, LP text at 5:6; the line holds '{U+00A0}' at 5:2"),
    ("Minimize\n x / 2\nEnd", f"Unexpected character: /, LP text at 2:4: {HALVES}"),
    # A group's divisor is read whole: only 2 halves, any other is refused where it stands.
    ("Minimize\n obj: [ 4 x * y ] / 2.5\nEnd", f"Unexpected character: /, LP text at 2:19: {HALVES}"),
    ("Minimize\n obj: [ 4 x * y ] / 20\nEnd", f"Unexpected character: /, LP text at 2:19: {HALVES}"),
    ("Subject To\n c1: [ 4 x * y ] / 3 >= 1\nEnd", f"Unexpected character: /, LP text at 2:18: {HALVES}"),
    # Two numbers run together are one invalid number, not a product.
    ("Minimize\n obj: 1e5.5 x\nEnd",
     "Invalid number: 1e5.5, LP text at 2:7: a number holds one point at most, and none after its exponent"),
    # A "^" raises only the number or variable right before it; skipped, it left its number a
    # factor. "**" is no operator.
    ("Minimize\n obj: [ 4 x * y ] / 2 ^ 2\nEnd", f"Unexpected character: ^, LP text at 2:23: {HALVES}"),
    ("Minimize\n obj: [ x ^ 2 ] / 2 ^ 3\nEnd", f"Unexpected character: ^, LP text at 2:21: {HALVES}"),
    ("Minimize\n obj: [ x ] ^ 2\nEnd", f"Unexpected character: ^, LP text at 2:13: {RAISES}, not a group"),
    ("Minimize\n obj: ( x + y ) ^ 2\nEnd", f"Unexpected character: ^, LP text at 2:17: {RAISES}, not a group"),
    ("Minimize\n obj: x ^ 2 ^ 2\nEnd", f"Unexpected character: ^, LP text at 2:13: {RAISES}, not a power"),
    ("Minimize\n obj: x ** 2\nEnd",
     "Unexpected character: *, LP text at 2:10: '**' is no LP operator, a power is written '^'"),
    ("Subject To\n c1: [ 4 x * y ] / 2 ^ 2 >= 1\nEnd", f"Unexpected character: ^, LP text at 2:22: {HALVES}"),
    ("Subject To\n c1: ( x + y ) ^ 2 <= 1\nEnd", f"Unexpected character: ^, LP text at 2:16: {RAISES}, not a group"),
    ("Subject To\n c1: x\n ^ 2 ^ 2 >= 1\nEnd", f"Unexpected character: ^, LP text at 3:6: {RAISES}, not a power"),
    ("Subject To\n c1: x -\n ^ 2 y >= 1\nEnd",
     f"Unexpected character: ^, LP text at 3:2: {RAISES}, and none stands before it"),
    ("Subject To\n c1: y + x ** 2 >= 1\nEnd",
     "Unexpected character: *, LP text at 2:13: '**' is no LP operator, a power is written '^'"),
    # A bracket against a name is a name of other dialects ("x)" is a variable to HiGHS): refused
    # whole; one that closes nothing is refused where it stands, and never ends a group early.
    ("Minimize\n obj: 2 x) + y\nEnd",
     "Invalid name in LP expression: 'x)' (names hold letters, digits and '_' only), LP text at 2:9"),
    ("Minimize\n obj: x]z\nEnd",
     "Invalid name in LP expression: 'x]z' (names hold letters, digits and '_' only), LP text at 2:7"),
    ("Minimize\n obj: [ 2 x) * y - 1 z ^ 2 ] / 2\nEnd",
     "Invalid name in LP expression: 'x)' (names hold letters, digits and '_' only), LP text at 2:11"),
    ("Minimize\n obj: [ 2 x * y - 1 z ^ 2 ) ] / 2\nEnd", "Unexpected character: ), LP text at 2:27: it closes no '('"),
    ("Minimize\n obj: [ x ^ 2 ] / 2 / 2\nEnd", f"Unexpected character: /, LP text at 2:21: {HALVES}"),
    # A "^" takes an unsigned number, and a variable only 2.
    ("Minimize\n obj: x ^ -2\nEnd", "expected a number after the caret (^) symbol, LP text at 2:9: '-' follows "
     "it, and an exponent is a number written without a sign"),
    ("Minimize\n obj: x ^ * 2\nEnd", "expected a number after the caret (^) symbol, LP text at 2:9: '*' follows it"),
    ("Minimize\n obj: x ^ 1\nEnd", "LP files do not support powering a variable with a power != 2.0, is '1' a "
     "number after the caret (^) symbol, LP text at 2:11"),
    # A constraint's name alone on its line stays refused; one whose number no line gives is
    # refused where it stands, whatever follows it.
    ("Subject To\n c1:\n x + y <= 5\nEnd", "Unsupported section 'c1:', LP text at 2:2"),
    ("Subject To\n c1: x + y <=\n c2: x >= 1\nEnd",
     "Invalid RHS value '' for constraint 'c1: x + y <=', LP text at 2:2"),
    ("Subject To\n c0: x >= 1\n c1: x + y <=\nEnd",
     "Invalid RHS value '' for constraint 'c1: x + y <=', LP text at 3:2"),
    ("Subject To\n c1: x + y <= -\n c2: x >= 1\nEnd",
     "Invalid RHS value ' -' for constraint 'c1: x + y <= -', LP text at 2:2"),
    ("Subject To\n c1: x + y <= - - 1\nEnd",
     "Invalid RHS value ' - - 1' for constraint 'c1: x + y <= - - 1', LP text at 2:2"),
    # Every quote shows a character that does not show by its code, and where it stands.
    ("\n\ufeffMinimize\n obj: x\nEnd", "LP text before the first section, at 2:1: '{U+FEFF}Minimize' is no "
     "header such as Minimize, Subject To or End"),
    ("Minimize\n obj: x\nSubject To\n c1: x >= 1\u200b\nEnd",
     "Invalid RHS value ' 1{U+200B}' for constraint 'c1: x >= 1{U+200B}', LP text at 4:12"),
    ("Minimize\n obj: x\nBounds\n x <= 1\u200b\nEnd", "invalid bound value '1{U+200B}': x <= 1{U+200B}, LP text at 4:8"),
    ("Minimize\n obj: x\u0301 + y\nEnd", "Unexpected character: {U+0301}, LP text at 2:8"),
    ("Minimize\n obj: x\nLazy\tConstraints\nEnd", "Unsupported section 'Lazy{U+0009}Constraints', LP text at 3:5"),
])
def test_labels_and_characters_refused(in_tmp, text, message):
    (in_tmp / "refused.lp").write_text(text)
    for source in [text, in_tmp / "refused.lp"]:
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyLpTranslator.to_ov(source)
        assert str(info.value) == f"translation error: {message}"


# An empty semi-continuous section (other tools write one beside the integer one) reads as
# nothing; one naming a variable is refused. An integer bound the reader judges whole takes
# that whole value.
@pytest.mark.parametrize("tail, result", [
    ("Generals\n x\nsemi\nEnd", (V.Integer, 0.0, _ov.PyUnbounded)),
    ("Bounds\n x <= 1e-20\nGenerals\n x\nEnd", (V.Integer, 0.0, 0.0)),
    ("Generals\n x\nsemi\n x\nEnd", "Unsupported section 'semi', LP text at 5:1"),
    ("Bounds\n 8 <= x\nEnd",
     "invalid bound '8 <= x': a two-part bound names the variable first, as in 'x >= 8', LP text at 4:2"),
])
def test_files_of_other_tools(tail, result):
    text = "Minimize\n obj: x\n" + tail
    if isinstance(result, str):
        with pytest.raises(_ov.PyTranslationError) as info:
            _ov.PyLpTranslator.to_ov(text)
        assert str(info.value) == f"translation error: {result}"
    else:
        (x,) = _ov.PyLpTranslator.to_ov(text).environment.variables()
        assert (x.vtype, x.bounds.lower, x.bounds.upper) == result


# Texts once read as another model: the whole number after a group's "/" is its divisor, and
# an unnamed constraint skips the names the text gives, wherever it gives them.
@pytest.mark.parametrize("text, same_as", [
    ("Minimize\n obj: [ 4 x * y ] / 2.0\nEnd", "Minimize\n obj: 2 x * y\nEnd"),
    ("Minimize\n obj: [ 4 x * y ] / 2e0\nEnd", "Minimize\n obj: 2 x * y\nEnd"),
    ("Minimize\n obj: [ 4 x * y ] / 2. + z\nEnd", "Minimize\n obj: 2 x * y + z\nEnd"),
    ("Subject To\n c1: [ 4 x * y ] / 2.0 >= 1\nEnd", "Subject To\n c1: 2 x * y >= 1\nEnd"),
    ("Subject To\n x >= 1\n c0: y >= 2\nEnd", "Subject To\n c1: x >= 1\n c0: y >= 2\nEnd"),
    ("Subject To\n x >= 1\n x >= 2\n c1: y >= 2\n c0: y <= 3\nEnd",
     "Subject To\n c2: x >= 1\n c3: x >= 2\n c1: y >= 2\n c0: y <= 3\nEnd"),
    # A constraint may break before its number and between a sign and its number, also where
    # another constraint follows; a "^" after a number or a variable reads as it did.
    ("Subject To\n c1: x + y <=\n 5\n c2: x >= 1\nEnd", "Subject To\n c1: x + y <= 5\n c2: x >= 1\nEnd"),
    ("Subject To\n c1: x + y <= - 1\nEnd", "Subject To\n c1: x + y <= -1\nEnd"),
    ("Subject To\n c1: x + y\n <=\n\\ a comment\n -\n\n 1\n c2: x >= + 2\nEnd",
     "Subject To\n c1: x + y <= -1\n c2: x >= 2\nEnd"),
    ("Subject To\n c1\n : x + y >=\n 5\nEnd", "Subject To\n c1: x + y >= 5\nEnd"),
    ("Minimize\n obj: 2^3 x + 3 x^2 + [ x ^ 2 ] / 2\nEnd", "Minimize\n obj: 8 x + 3.5 x * x\nEnd"),
])
def test_texts_read_as_they_state(text, same_as):
    assert_same(_ov.PyLpTranslator.to_ov(text), _ov.PyLpTranslator.to_ov(same_as))


# Name refusals of the core keep their classes; a name holding a character that does not show
# is quoted by its code, with its place.
@pytest.mark.parametrize("text, error, start, end", [
    ("Bounds\n x\u200b <= 4\nEnd", _ov.PyVariableNamesError, "variable name 'x{U+200B}' invalid: ",
     ", LP text at 2:3"),
    ("Minimize\n obj: x\nGenerals\n x y\u2060\nEnd", _ov.PyVariableNamesError,
     "variable name 'y{U+2060}' invalid: ", ", LP text at 4:5"),
    ("Subject To\n c\u200b1: x >= 1\n c\u200b1: x <= 2\nEnd", _ov.PyDuplicateConstraintNameError,
     "duplicate constraint name: c{U+200B}1", ", LP text at 3:3"),
    ("Subject To\n x >= 1\n c0: y >= 2\n c0: y >= 3\nEnd", _ov.PyDuplicateConstraintNameError,
     "duplicate constraint name: c0", ", LP text at 4:2"),
])
def test_name_refusals_show_what_they_quote(text, error, start, end):
    with pytest.raises(error) as info:
        _ov.PyLpTranslator.to_ov(text)
    assert str(info.value).startswith(start) and str(info.value).endswith(end)
