"""The LP and MPS readers through `to_ov`: a refusal shows a character that does not show, in what
it quotes or on its line, by its code with its place, a `d` after a number with its exponent starts
a name, and an empty group is no factor."""

import pytest

from orvela import _ov

LP = _ov.PyLpTranslator
MPS = _ov.PyMpsTranslator


# Each refusal names a line, a field, a caret or a name first met elsewhere; the place is the
# code's, or, where a second name or line is named, the place given with it.
@pytest.mark.parametrize("cls, text, error, message", [
    (LP, "Ma\u200bximize\n obj: x\nEnd", _ov.PyTranslationError,
     "translation error: LP text before the first section, at 1:3: 'Ma{U+200B}ximize' is no "
     "header such as Minimize, Subject To or End"),
    (LP, "Minimize\n obj: x\nSubject To\n c1: x + y >=\u0301 4\nEnd", _ov.PyTranslationError,
     "translation error: Invalid RHS value '{U+0301} 4' for constraint 'c1: x + y >=\u0301 4', "
     "LP text at 4:14"),
    (LP, "Minimize\n obj: x ^\u0301 2\nEnd", _ov.PyTranslationError,
     "translation error: expected a number after the caret (^) symbol, LP text at 2:10: "
     "'{U+0301}' follows it"),
    (MPS, "NAME m\nOB\u200bJSENSE\n    MAX\nROWS\n N obj\nENDATA", _ov.PyTranslationError,
     "translation error: MPS text at 2:3: 'OB{U+200B}JSENSE' is no data line: the NAME section "
     "takes none"),
    (MPS, "ROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 c1 1\nRHS\n RHS c\u200b1 4\nENDATA",
     _ov.PyTranslationError,
     "translation error: MPS text at 7:7: RHS value for undeclared row 'c{U+200B}1'; a row 'c1' "
     "is declared at 3:4"),
    (MPS, "ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP BND y\u2060 1\nENDATA",
     _ov.PyTranslationError,
     "translation error: MPS text at 6:10: bound for column 'y{U+2060}', which has no COLUMNS "
     "line"),
    (MPS, "ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n x x 2\n x\u200b x 2\nENDATA",
     _ov.PyVariableNotExistingError,
     "variable does not exist: x{U+200B}, MPS text at 7:3: QUADOBJ entry for column "
     "'x{U+200B}', which has no COLUMNS line; a column 'x' is declared at 4:2"),
    # After a refused "/", "<" or ">" the character is shown and the refusal placed at it.
    (LP, "Minimize\n obj: [ x * y ] /\u200b 2\nEnd", _ov.PyTranslationError,
     "translation error: Unexpected character: /, LP text at 2:18: '{U+200B}' follows it; "
     "'[ ... ] / 2' halves a group, and no other division is read"),
    (LP, "Minimize\n obj: [ x * y ] / \u00ad2\nEnd", _ov.PyTranslationError,
     "translation error: Unexpected character: /, LP text at 2:19: '{U+00AD}' follows it; "
     "'[ ... ] / 2' halves a group, and no other division is read"),
    (LP, "Minimize\n obj: x\nSubject To\n c: x <\u200b= 1\nEnd", _ov.PyTranslationError,
     "translation error: Unexpected character: <, LP text at 4:8: '{U+200B}' follows it"),
    (LP, "Minimize\n obj: x\nSubject To\n c: x >\u2060= 1\nEnd", _ov.PyTranslationError,
     "translation error: Unexpected character: >, LP text at 4:8: '{U+2060}' follows it"),
    # A declared name or a header that shows as the one refused is named, with its place.
    (MPS, "NAME m\nROWS\n N  \u200bCOST\n L  LIM\nCOLUMNS\n    x  COST  1  LIM  1\nRHS\n"
     "    RHS  COST  2\nENDATA", _ov.PyTranslationError,
     "translation error: MPS text at 8:10: RHS value for undeclared row 'COST'; a row "
     "'{U+200B}COST' is declared at 3:5"),
    (LP, "Minimize\n obj: x\n\u200bSubject To\n c: x <= 1\nEnd", _ov.PyTranslationError,
     "translation error: Multiple objectives found in LP file. Only a single objective is "
     "supported., LP text at 4:2; '{U+200B}Subject To' at 3:1 holds an invisible character, so "
     "it is no header"),
    (LP, "Minimize\n obj: x\nSub\tject To\n c: x >= 1\nEnd", _ov.PyTranslationError,
     "translation error: Multiple objectives found in LP file. Only a single objective is "
     "supported., LP text at 4:2; 'Sub{U+0009}ject To' at 3:4 holds an invisible character, so "
     "it is no header"),
    # A refused line that holds such a character the refusal does not show ends with it: in MPS
    # one between blanks is a field of its own and moves the fields after it.
    (MPS, "NAME m\nROWS\n N obj\n L \u200b c1\n", _ov.PyTranslationError,
     "translation error: MPS text at 4:6: field 'c1' is not read: a ROWS line holds a row type "
     "and a row name; the line holds '{U+200B}' at 4:4"),
    (MPS, "ROWS\n N obj\nCOLUMNS\n x obj 1\nRHS\n\x00    RHS  obj  4\n", _ov.PyTranslationError,
     "translation error: Invalid RHS value: obj, MPS text at 6:11; the line holds '{U+0000}' at "
     "6:1"),
    (MPS, "ROWS\n N obj\nCOLUMNS\n\u2060    MARKER  'MARKER'  'INTORG'\n x obj 1\n",
     _ov.PyTranslationError,
     "translation error: Invalid coefficient: 'MARKER', MPS text at 4:14; the field {U+2060} at "
     "4:1 holds an invisible character, so the line is no marker line"),
    (LP, "Minimize\n obj: x\nSubject To\n\tc: x + y ) >= 1\nEnd", _ov.PyTranslationError,
     "translation error: Unexpected character: ), LP text at 4:11: it closes no '('; the line "
     "holds '{U+0009}' at 4:1"),
    # Bounds refuse a sign apart from its "=" as Subject To does.
    (LP, "Minimize\n obj: x\nBounds\n x <\u3000= 4\nEnd", _ov.PyTranslationError,
     "translation error: Unexpected character: <, LP text at 4:5: '{U+3000}' follows it"),
    # A constraint name holding a control character is refused where it is read.
    (LP, "Minimize\n obj: x\nSubject To\n c\x001: x >= 1\nEnd", _ov.PyTranslationError,
     "translation error: Invalid constraint name 'c{U+0000}1', LP text at 4:3: an LP constraint "
     "name holds no control character"),
])
def test_a_quoted_code_gives_its_place(cls, text, error, message):
    with pytest.raises(error) as info:
        cls.to_ov(text)
    assert str(info.value) == message


# A refusal whose line holds a character that does not show ends with it and its place, unless
# the refusal stands at that character and its own words show its code: standing at it is not
# enough. The refusals that quote it show it once.
OBJECTIVES = "Multiple objectives found in LP file. Only a single objective is supported."
START = "constraint name invalid: constraint names must start with an alphabetical character, is "


@pytest.mark.parametrize("cls, text, error, message", [
    # Placed at the character without quoting it.
    (LP, "Minimize\n x\nMaximize\n\u200b y\nEnd\n", _ov.PyTranslationError,
     f"translation error: {OBJECTIVES}, LP text at 4:1; the line holds '{{U+200B}}' at 4:1"),
    (LP, "Minimize\n obj: x\nMinimize\n\u00ad\nEnd\n", _ov.PyTranslationError,
     f"translation error: {OBJECTIVES}, LP text at 4:1; the line holds '{{U+00AD}}' at 4:1"),
    (LP, "Minimize\n obj: x\n \u200bo2: y\nEnd\n", _ov.PyTranslationError,
     f"translation error: {OBJECTIVES}, LP text at 3:2; the line holds '{{U+200B}}' at 3:2"),
    (LP, "Minimize\n x\nMaximize\n y \u2060\nEnd\n", _ov.PyTranslationError,
     f"translation error: {OBJECTIVES}, LP text at 4:2; the line holds '{{U+2060}}' at 4:4"),
    # A note that adds something stays after it.
    (LP, "Minimize\n obj: x\nSub\tject To\n\u200bc: x >= 1\nEnd\n", _ov.PyTranslationError,
     f"translation error: {OBJECTIVES}, LP text at 4:1; the line holds '{{U+200B}}' at 4:1; "
     "'Sub{U+0009}ject To' at 3:4 holds an invisible character, so it is no header"),
    # The start rule of constraint names names the first character, and stands there.
    (LP, "Minimize\n x\nSubject To\n _\u200bc: x >= 1\nEnd\n", _ov.PyIllegalConstraintNameError,
     f"{START}_, LP text at 4:2; the line holds '{{U+200B}}' at 4:3"),
    (MPS, "NAME m\nROWS\n N obj\n L _c\u200b1\nCOLUMNS\n x obj 1\nENDATA\n",
     _ov.PyIllegalConstraintNameError,
     f"{START}_, MPS text at 4:4; the line holds '{{U+200B}}' at 4:6"),
    # Quoting the character at its place shows it once.
    (LP, "Minimize\n x\nSubject To\n \u200bc: x >= 1\nEnd\n", _ov.PyIllegalConstraintNameError,
     f"{START}{{U+200B}}, LP text at 4:2"),
    (MPS, "NAME m\nROWS\n N obj\n L \u200bc1\nCOLUMNS\n x obj 1\nENDATA\n",
     _ov.PyIllegalConstraintNameError, f"{START}{{U+200B}}, MPS text at 4:4"),
    (LP, "Minimize\n x\nSubject To\n inf\u200b: x >= 1\nEnd\n", _ov.PyIllegalConstraintNameError,
     "constraint name invalid: constraint names cannot start with one of 'inf, nan', is "
     "inf{U+200B}, LP text at 4:5"),
    (LP, "Minimize\n x \u200b y\nEnd\n", _ov.PyTranslationError,
     "translation error: Unexpected character: {U+200B}, LP text at 2:4"),
    (MPS, "NAME m\nROWS\n N obj\n \u200b c1\n", _ov.PyTranslationError,
     "translation error: Invalid row type '{U+200B}', MPS text at 4:2"),
])
def test_a_refusal_shows_the_character_of_its_line_once(cls, text, error, message):
    with pytest.raises(error) as info:
        cls.to_ov(text)
    assert str(info.value) == message


@pytest.mark.parametrize("number, objective", [
    ("6.62E+2d6", "662 d6 + y"),
    ("1.5E+2d3", "150 d3 + y"),
    ("1e5d2", "100000 d2 + y"),
    ("1.5E+2e3", "150 e3 + y"),
])
def test_a_d_after_an_exponent_starts_a_name(number, objective):
    model = LP.to_ov(f"Minimize\n obj: {number} + y\nEnd")
    assert str(model.objective) == objective


@pytest.mark.parametrize("number", ["1.0D+01", "2.5d1"])
def test_a_fortran_exponent_is_refused(number):
    with pytest.raises(_ov.PyTranslationError) as info:
        LP.to_ov(f"Minimize\n obj: {number} x\nEnd")
    assert str(info.value) == (f"translation error: Invalid number: {number}, LP text at 2:7: an "
                               "exponent is written with 'e', not 'D'")


# An empty group beside a factor would make its term zero, which the text does not state:
# refused where it opens, as "( )" is wherever it stands.
BESIDE = ("an empty group beside a factor would make its term zero; one that stands as a term of "
          "its own reads as nothing")
PARENTHESES = "parentheses hold at least one term"


@pytest.mark.parametrize("text, group, place, reason", [
    ("Minimize\n obj: 3 x ( ) + y\nEnd", "( )", "2:11", PARENTHESES),
    ("Minimize\n obj: y\nSubject To\n c: 2 x ( ) + y >= 1\nEnd", "( )", "4:9", PARENTHESES),
    ("Minimize\n obj: ( ) x\nEnd", "( )", "2:7", PARENTHESES),
    ("Minimize\n obj: 3 x [ ]\nEnd", "[ ]", "2:11", BESIDE),
    ("Minimize\n obj: y + ( )\nEnd", "( )", "2:11", PARENTHESES),
])
def test_an_empty_group_beside_a_factor_is_refused(text, group, place, reason):
    with pytest.raises(_ov.PyTranslationError) as info:
        LP.to_ov(text)
    assert str(info.value) == (f"translation error: Empty group in LP expression: '{group}', LP "
                               f"text at {place}: {reason}")


def test_an_empty_group_alone_reads_as_nothing():
    model = LP.to_ov("Minimize\n obj: y + [ ] - [ ] / 2\nSubject To\n c: [ ] / 2 + y >= 1\nEnd")
    assert str(model.objective) == "y"
    assert str(model.constraints["c"]) == "y >= 1"
