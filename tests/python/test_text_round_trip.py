"""Round trips as a property: random models with hostile names and numbers, written as LP and as
MPS text, read back as the same model, or the write is refused with a message that names what the
format cannot carry (each such limit is a line of the README's "What it does not do"). A refused
write to a file leaves the file as it was.

The changes a round trip makes that the README lists are applied to the expected model, all in
one place (`expected_model`); no model is skipped."""

import math
import os
import random
import re
import string
import struct
import unicodedata

import pytest

from orvela import _ov

V = _ov.PyVtype
U = _ov.PyUnbounded
LP, MPS = "LP", "MPS"
TRANSLATORS = {LP: _ov.PyLpTranslator, MPS: _ov.PyMpsTranslator}
SEEDS = range(400)
LARGEST = 1.7976931348623157e308

# Unicode White_Space: the readers split fields and trim names at these.
WHITE_SPACE = ("\t\n\v\f\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) +
               "\u2028\u2029\u202f\u205f\u3000")
# Control characters that are no white space, and characters that show nothing but are no white
# space either.
CONTROLS = "\x00\x01\x08\x1b\x1c\x1f\x7f\x80\x9f"
INVISIBLE = "\u200b\ufeff\u0301"
UNICODE_LETTERS = ["é", "ß", "Ω", "名前", "ǅ", "ﬁ", "ж", "ı", "İ", "ǰ"]

# LP header words in every form the reader or HiGHS knows, the halves of the two-word headers,
# and words that read as numbers or as the keyword of a bounds line.
LP_WORDS = ["min", "minimize", "minimum", "minimise", "max", "maximize", "maximum", "maximise",
            "st", "subject", "to", "such", "that", "bound", "bounds", "gen", "general",
            "generals", "integer", "integers", "bin", "binary", "binaries", "end", "sos",
            "scenario", "user", "cuts", "lazy", "constraint", "constraints", "semi", "semis",
            "free", "inf", "infinity", "nan", "e", "e1", "E5"]
# MPS headers of the reader and of HiGHS, bound codes, row types, the marker words and the
# writer's own set and row names.
MPS_WORDS = ["name", "objsense", "qcmatrix", "qsection", "qmatrix", "csection", "rows", "columns",
             "rhs", "ranges", "bound", "bounds", "quadobj", "sets", "sos", "usercuts",
             "delayedrows", "modelcuts", "indicators", "gencons", "pwlobj", "pwlnam", "pwlcon",
             "endata", "marker", "bookmarker", "mark0000", "intorg", "intend", "obj", "obj_",
             "rhs1", "bnd1", "lo", "up", "fx", "fr", "mi", "pl", "bv", "li", "ui", "n", "l", "g",
             "e"]

# The words each writer refuses as names, upper-cased (README, "What it does not do"): as an LP
# variable name a section header of the LP readers, and the first word of "subject to" and "such
# that"; and as an MPS column name a section header of the MPS readers.
HEADER_WORDS = {"MIN", "MINIMIZE", "MINIMUM", "MINIMISE", "MAX", "MAXIMIZE", "MAXIMUM", "MAXIMISE",
                "ST", "BOUND", "BOUNDS", "GEN", "GENERAL", "GENERALS", "INTEGER", "INTEGERS", "BIN",
                "BINARY", "BINARIES", "END", "SOS", "SCENARIO", "SEMI", "SEMIS"}
MPS_SECTIONS = {"NAME", "OBJSENSE", "ROWS", "USERCUTS", "COLUMNS", "RHS", "RANGES", "BOUND",
                "BOUNDS", "SOS", "SETS", "QUADOBJ", "QMATRIX", "QSECTION", "QCMATRIX", "CSECTION",
                "DELAYEDROWS", "MODELCUTS", "INDICATORS", "GENCONS", "PWLOBJ", "PWLNAM", "PWLCON",
                "ENDATA"}
# Names that a list of names could show alone on a line, where they would read as a header.
HEADER_LINES = [("subject", "to"), ("such", "that"), ("user", "cuts"), ("lazy", "constraints"),
                ("general", "constraints"), ("general", "constraint"), ("end",), ("st",),
                ("bin",), ("gen",), ("MAX",), ("bounds",), ("sos",), ("semis",)]
# Whole constraint names: headers and the MPS writer's own row names.
CONSTRAINT_NAMES = ["OBJ", "OBJ_", "OBJ__", "obj", "C0", "RHS1", "MARKER", "BOOKMARKER", "End",
                    "Subject To", "subject\tto", "NAME", "ROWS", "ENDATA", "Bounds"]
# What a variable name may hold besides ASCII letters and digits.
VARIABLE_PUNCTUATION = "_.,;(){}\"'@#!$%&?\u2018\u2019"
LP_VARIABLE_NAME = re.compile(r"[A-Za-z][A-Za-z0-9_]*")

# Numbers across the whole range of doubles; `random_double` adds any finite bit pattern.
NUMBERS = [5e-324, 2.5e-323, 2.225073858507201e-308, 2.2250738585072014e-308, 2.0 ** -60, 1e-20,
           1e-7, 0.1, 1 / 3, 0.5, 1.0, 2.0, 3.0000000000000004, 7.0, 123456789.125, 1e15 + 0.3,
           2.0 ** 53 - 1, 2.0 ** 53, 2.0 ** 53 + 2, 1e22, 1e300, LARGEST]
# Integral bounds an integer variable takes.
INTEGERS = [0.0, -0.0, 1.0, 2.0, 7.0, 2.0 ** 53 - 1, 2.0 ** 53, 2.0 ** 53 + 2, 1e22, 1e300, LARGEST]

# Hostile inputs that one of the formats or both cannot carry. A model draws each kind with a
# small chance, so that most models hold none and read back.
REFUSABLE = ["punctuated variable", "inner white space", "edge white space", "control character",
             "comparator character", "hostile model name", "nan", "infinite coefficient",
             "wrong-side bound", "huge square", "LP header word", "MPS section word"]


def cased(rng, word):
    return rng.choice([word, word.upper(), word.title(),
                       "".join(c.upper() if rng.random() < 0.5 else c for c in word)])


def random_double(rng):
    while True:
        (value,) = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))
        if math.isfinite(value) and value != 0.0:
            return value


def number(rng):
    value = random_double(rng) if rng.random() < 0.2 else rng.choice(NUMBERS)
    return value if rng.random() < 0.5 else -value


def times(coefficient, *variables):
    """The term coefficient * variables. An infinite coefficient is made by overflow: multiplied
    in, it would make the constant inf * 0, a NaN."""
    if math.isinf(coefficient):
        half = math.copysign(LARGEST, coefficient)
        return times(half, *variables) + times(half, *variables)
    out = coefficient
    for v in variables:
        out = out * v
    return out


def ascii_name(rng, first, length):
    return first + "".join(rng.choice(string.ascii_letters + string.digits + "_")
                           for _ in range(length - len(first)))


class Generator:
    """One random model, and the features it holds."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.hostile = {kind for kind in REFUSABLE if self.rng.random() < 0.1}
        self.features = set()  # the hostile kinds among them only once drawn
        self.taken = set()

    def draws(self, kind, chance=1.0):
        if kind in self.hostile and self.rng.random() < chance:
            self.features.add(kind)
            return True
        return False

    def variable_name(self):
        rng = self.rng
        while True:
            roll = rng.random()
            if roll < 0.3:
                word = rng.choice(LP_WORDS)
                if rng.random() < 0.3:
                    word = word[:rng.randint(1, len(word))]  # a prefix: "subj", "minimi"
                name, feature = cased(rng, word), "LP word"
            elif roll < 0.5:
                name = cased(rng, rng.choice(MPS_WORDS)) + rng.choice(["", "", "_x", "1", "S"])
                feature = "MPS word"
            elif roll < 0.6:
                # Long names, names around the length of a line of a name list, and names whose
                # first eight bytes are the same.
                length = rng.choice([rng.randint(60, 300), rng.randint(86, 92), 9, 10])
                name, feature = ascii_name(rng, rng.choice(["p", "abcdefgh"]), length), "long name"
            elif roll < 0.7 and self.draws("punctuated variable"):
                name = rng.choice(string.ascii_letters) + rng.choice(
                    [rng.choice(VARIABLE_PUNCTUATION) + rng.choice(["", "y", "1", "end"]),
                     "'MARKER'", "'INTORG'", "'INTEND'"])
                feature = "punctuated variable"
            else:
                name, feature = rng.choice(string.ascii_letters) + str(rng.randint(0, 99)), "plain name"
            # Words a writer refuses are drawn in the models that draw that hostile kind.
            if is_lp_word(name) and not self.draws("LP header word"):
                continue
            if name.upper() in MPS_SECTIONS and not self.draws("MPS section word"):
                continue
            if name[0] in string.ascii_letters and name not in self.taken:
                self.taken.add(name)
                self.features.add(feature)
                return name

    def constraint_name(self, taken):
        rng = self.rng
        while True:
            if rng.random() < 0.1:
                pieces = [rng.choice(CONSTRAINT_NAMES)]
                self.features.add("header constraint name")
            else:
                pieces = [rng.choice([rng.choice(string.ascii_letters), rng.choice(UNICODE_LETTERS),
                                      cased(rng, rng.choice(LP_WORDS + MPS_WORDS))])]
            for _ in range(rng.randint(0, 3)):
                roll = rng.random()
                if roll < 0.3:
                    pieces.append(cased(rng, rng.choice(LP_WORDS + MPS_WORDS)))
                elif roll < 0.45:
                    pieces.append(rng.choice(UNICODE_LETTERS))
                    self.features.add("Unicode letters")
                elif roll < 0.65:
                    pieces.append(rng.choice(string.punctuation.translate(
                        str.maketrans("", "", ":\\<>="))))
                    self.features.add("punctuation")
                elif roll < 0.7:
                    pieces.append(rng.choice(INVISIBLE))
                    self.features.add("invisible character")
                elif roll < 0.75 and self.draws("inner white space"):
                    pieces += [rng.choice(WHITE_SPACE), "x"]
                elif roll < 0.8 and self.draws("control character"):
                    pieces.append(rng.choice(CONTROLS))
                elif roll < 0.85 and self.draws("comparator character"):
                    pieces.append(rng.choice(":\\<>="))
                else:
                    pieces.append(str(rng.randint(0, 9)))
            if self.draws("edge white space", 0.3):
                pieces.append(rng.choice(WHITE_SPACE))
            if rng.random() < 0.05:
                pieces.append(ascii_name(rng, "_", 200))
            name = "".join(pieces)
            if name not in taken and not name.lower().startswith(("inf", "nan")):
                taken.add(name)
                return name

    def model_name(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.1:
            self.features.add("empty model name")
            return ""
        if roll < 0.5:
            return f"m{rng.randint(0, 999)}"
        pieces = [rng.choice(["NAME", "ROWS", "End", "Minimize", "unnamed", "Problem name", "*",
                              "'MARKER'", "m", rng.choice(UNICODE_LETTERS), ascii_name(rng, "m", 200)])]
        for _ in range(rng.randint(0, 2)):
            roll = rng.random()
            if roll < 0.2 and self.draws("hostile model name"):
                pieces.insert(rng.choice([0, len(pieces)]), rng.choice(WHITE_SPACE))
            elif roll < 0.4 and self.draws("hostile model name"):
                pieces.append(rng.choice(["\n", "\r\n", ":", "\x00", "\x1b", "\x7f", "\x85",
                                          "\u2028", "\u2029", "\t"]) + "x")
            else:
                pieces.append(rng.choice(["a", "\\", "*", "'", "\u200b", "\ufeff",
                                          rng.choice(UNICODE_LETTERS), str(rng.randint(0, 9))]))
        return "".join(pieces)

    def real_side(self, lower):
        rng = self.rng
        roll = rng.random()
        if roll < 0.2:
            return None
        if roll < 0.35:
            return U
        if roll < 0.45:
            self.features.add("own-side infinite bound")
            return -math.inf if lower else math.inf
        if roll < 0.5:
            self.features.add("negative zero bound")
            return -0.0
        if roll < 0.6 and self.draws("wrong-side bound"):
            return rng.choice([math.inf if lower else -math.inf, math.nan])
        return number(rng)

    def integer_side(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.2:
            return None
        if roll < 0.35:
            return U
        value = rng.choice(INTEGERS)
        return value if rng.random() < 0.5 else -value

    def add_variable(self, model, name, vtype):
        rng = self.rng
        if vtype is V.Binary:
            return model.add_variable(name, vtype)
        if vtype is V.Integer:
            if rng.random() < 0.15:
                self.features.add("integer [0, 1]")
                lower, upper = rng.choice([0.0, -0.0]), 1.0
            else:
                lower, upper = self.integer_side(), self.integer_side()
        else:
            lower, upper = self.real_side(True), self.real_side(False)
        return model.add_variable(name, vtype, lower=lower, upper=upper)

    def coefficient(self):
        if self.draws("nan", 0.05):
            return math.nan
        if self.draws("infinite coefficient", 0.1):
            return self.rng.choice([math.inf, -math.inf])
        return number(self.rng)

    def model(self):
        rng = self.rng
        model = _ov.PyModel(self.model_name(), rng.choice([_ov.PySense.Min, _ov.PySense.Max]),
                            _ov.PyEnvironment())
        variables = []
        # Names that a list could show on a line of their own: long names before and after
        # fill the lines around them.
        if rng.random() < 0.3:
            vtype = rng.choice([V.Binary, V.Integer])
            words = [cased(rng, word) for word in rng.choice(HEADER_LINES)]
            if any(is_lp_word(w) or w.upper() in MPS_SECTIONS for w in words) and \
                    not self.draws("LP header word"):
                words = [cased(rng, word) for word in rng.choice(HEADER_LINES[2:4])]
            for name in [ascii_name(rng, "p", 85), *words, ascii_name(rng, "q", 85)]:
                if name not in self.taken:
                    self.taken.add(name)
                    variables.append(self.add_variable(model, name, vtype))
            self.features.add("header line of names")
        # Some models use no variable at all: their objective has no text to write.
        empty = rng.random() < 0.04
        for _ in range(rng.randint(1, 9)):
            v = self.add_variable(model, self.variable_name(), rng.choice([V.Binary, V.Integer, V.Real]))
            if empty or (variables and rng.random() < 0.08):
                self.features.add(f"unused {v.vtype}")
            else:
                variables.append(v)
        if empty:
            self.features.add("empty objective")
            if rng.random() < 0.5:
                v, c = model.environment.variables()[0], number(rng)
                model.add_constraint(times(c, v) + times(-c, v) <= number(rng), self.constraint_name(set()))
            return model

        def term(v=None):
            v = v or rng.choice(variables)
            coefficient = self.coefficient()
            if rng.random() < 0.3:
                w = rng.choice(variables + [v])
                # MPS reads an integer variable in [0, 1] as binary, whose square folds into
                # its linear term: inf - inf would be a NaN there.
                if w is v and math.isinf(coefficient):
                    coefficient = number(rng)
                return times(coefficient, v, w)
            return times(coefficient, v)

        # Every variable that is not left unused has a term in the objective or in some
        # constraint.
        sides = [term() for _ in range(rng.randint(0, 4))]
        objective = model.objective
        for v in variables:
            if sides and rng.random() < 0.5:
                k = rng.randrange(len(sides))
                sides[k] = sides[k] + term(v)
            else:
                objective = objective + term(v)
        for _ in range(rng.randint(0, 3)):
            objective = objective + term()
        if self.draws("huge square"):
            v = rng.choice(variables)
            objective = objective + times(rng.choice([LARGEST, -1e308]), v, v)
        if rng.random() < 0.5:
            constant = number(rng)
            if self.draws("infinite coefficient", 0.3):
                constant = math.inf
            elif self.draws("nan", 0.3):
                constant = math.nan
            objective = objective + constant
        model.objective = objective
        if rng.random() < 0.05:
            # A left side whose terms cancel.
            v, c = rng.choice(variables), number(rng)
            sides.append(times(c, v) + times(-c, v))
            self.features.add("empty left side")
        taken = set()
        for side in sides:
            if rng.random() < 0.2:
                side = side + number(rng)
            rhs = math.nan if self.draws("nan", 0.2) else rng.choice(
                [number(rng), number(rng), -0.0, math.inf, -math.inf])
            comparator = rng.choice(["<=", ">=", "=="])
            constraint = (side <= rhs if comparator == "<=" else
                          side >= rhs if comparator == ">=" else side == rhs)
            model.add_constraint(constraint, self.constraint_name(taken))
        return model


def random_model(seed):
    generator = Generator(seed)
    return generator.model(), generator.features


# What each format reads back otherwise than it was written, as the README lists it.

def used_names(model):
    names = set()
    for expr in [model.objective] + [c.lhs for _, c in model.constraints]:
        for term, _ in expr.items():
            if isinstance(term, _ov.PyLinear):
                names.add(term.var.name)
            elif isinstance(term, _ov.PyQuadratic):
                names.update([term.var_a.name, term.var_b.name])
    return names


def rebuilt(expr, variables, zero):
    out = zero
    for term, coefficient in expr.items():
        if isinstance(term, _ov.PyConstant):
            out = out + coefficient
        elif isinstance(term, _ov.PyLinear):
            out = out + times(coefficient, variables[term.var.name])
        else:
            out = out + times(coefficient, variables[term.var_a.name], variables[term.var_b.name])
    return out


def expected_model(fmt, model):
    """The model as `fmt` gives it back: neither format keeps a variable that no expression uses
    (an LP file keeps a real one, and an integer one as real); a lower bound -inf or an upper
    bound +inf comes back unbounded; MPS reads an integer variable with bounds [0, 1] as binary
    and an empty model name as "unnamed"."""
    used = used_names(model)
    name = model.name if fmt == LP or model.name else "unnamed"
    expected = _ov.PyModel(name, model.sense, _ov.PyEnvironment())
    zero = expected.objective + 0.0  # a new empty expression, not a view of the objective
    variables = {}
    for v in model.environment.variables():
        vtype, lower, upper = v.vtype, v.bounds.lower, v.bounds.upper
        if v.name not in used:
            if fmt == MPS or vtype is V.Binary:
                continue
            vtype = V.Real
        if lower is not U and lower == -math.inf:
            lower = U
        if upper is not U and upper == math.inf:
            upper = U
        if fmt == MPS and vtype is V.Integer and (lower, upper) == (0.0, 1.0):
            vtype = V.Binary
        variables[v.name] = (expected.add_variable(v.name, vtype) if vtype is V.Binary else
                             expected.add_variable(v.name, vtype, lower=lower, upper=upper))
    expected.objective = rebuilt(model.objective, variables, zero)
    for name, c in model.constraints:
        lhs = rebuilt(c.lhs, variables, zero)
        comparator = c.comparator
        constraint = (lhs <= c.rhs if comparator is _ov.PyComparator.Le else
                      lhs >= c.rhs if comparator is _ov.PyComparator.Ge else lhs == c.rhs)
        expected.add_constraint(constraint, name)
    return expected


def bounds_of(model):
    return {v.name: (v.vtype, v.bounds.lower, v.bounds.upper) for v in model.environment.variables()}


def assert_same(back, expected):
    assert (back.name, back.sense) == (expected.name, expected.sense)
    assert bounds_of(back) == bounds_of(expected)
    assert [name for name, _ in back.constraints] == [name for name, _ in expected.constraints]
    assert back.equal_contents(expected) and expected.equal_contents(back)


# The limits of the formats, as the README lists them: a refusal names one, and what it names is
# in the model and beyond that limit.

def holds_white_space(name):
    return any(c in WHITE_SPACE for c in name)


def is_lp_word(name):
    """Whether the LP writer refuses the variable name as a word of the format."""
    return name.upper() in HEADER_WORDS or name.upper() in ("SUBJECT", "SUCH")


def is_format_word(fmt, what, name):
    if what != "variable":
        return False
    return name.upper() in MPS_SECTIONS if fmt == MPS else is_lp_word(name)


def carries_variable_name(fmt, name):
    return LP_VARIABLE_NAME.fullmatch(name) is not None if fmt == LP else not holds_white_space(name)


def unquoted(text):
    """The text a refusal quotes: each code in braces back as its character."""
    return re.sub(r"\{U\+([0-9A-F]{4,6})\}", lambda m: chr(int(m[1], 16)), text)


def shows_nothing(c):
    category = unicodedata.category(c)
    return category in ("Cc", "Cf", "Zl", "Zp", "Cn") or (category == "Zs" and c != " ")


def carries_constraint_name(fmt, name):
    if fmt == MPS:
        return not holds_white_space(name)
    return (not holds_white_space(name) and not any(c in ":\\<>=" for c in name) and
            not any(ord(c) < 0x20 for c in name))


def carries_model_name(fmt, name):
    if fmt == MPS:
        return not any(ord(c) <= 0x20 or 0x7F <= ord(c) <= 0x9F or c in WHITE_SPACE for c in name)
    return (name.strip(WHITE_SPACE) == name and ":" not in name and
            not any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F or c in "\u2028\u2029" for c in name))


def unwritable_numbers(fmt, expr, objective):
    """The coefficients and constant of `expr` that `fmt` cannot carry: a NaN, in LP also an
    infinity, and a quadratic objective coefficient that the objective's halved group (LP) or a
    diagonal entry (MPS) doubles beyond the largest double."""
    out = []
    for term, coefficient in expr.items():
        if math.isnan(coefficient) or (fmt == LP and math.isinf(coefficient)):
            out.append(coefficient)
        elif objective and isinstance(term, _ov.PyQuadratic) and math.isinf(2 * coefficient):
            if fmt == LP or term.var_a.name == term.var_b.name:
                out.append(coefficient)
    return out


def unwritable_in_constraint(fmt, c):
    out = unwritable_numbers(fmt, c.lhs, False)
    rhs, offset = c.rhs, c.lhs.get_offset()
    # Both write rhs - offset, which must be the right side itself where it is not finite.
    if not math.isfinite(rhs - offset):
        if math.isnan(rhs):
            out.append(rhs)
        elif not math.isfinite(offset):
            out.append(offset)
        elif math.isfinite(rhs):
            out.append(rhs)
    return out


def same_number(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def named_variable(model, name):
    return next((v for v in model.environment.variables() if v.name == name), None)


def refuses_name(fmt, model, what, shown, word):
    name = unquoted(shown)
    if word:
        # A name the other rules let through, that is a word of the format.
        assert word == fmt and is_format_word(fmt, what, name)
        return refuses_name(fmt, model, what, shown, None) is False and (
            named_variable(model, name) is not None if what == "variable" else
            name in dict(model.constraints))
    if what == "variable":
        return named_variable(model, name) is not None and not carries_variable_name(fmt, name)
    if what == "constraint":
        return name in dict(model.constraints) and not carries_constraint_name(fmt, name)
    return name == model.name and not carries_model_name(fmt, name)


def refuses_number(fmt, model, text, constraint):
    constraint = None if constraint is None else unquoted(constraint)
    if constraint is None:
        values = unwritable_numbers(fmt, model.objective, True)
    elif constraint in dict(model.constraints):
        values = unwritable_in_constraint(fmt, dict(model.constraints)[constraint])
    else:
        return False
    return any(same_number(float(text), v) for v in values)


def refuses_bound(fmt, model, side, text, name):
    v = named_variable(model, unquoted(name))
    if v is None:
        return False
    bound = getattr(v.bounds, side)
    wrong_side = -math.inf if side == "upper" else math.inf
    return (bound is not U and same_number(bound, float(text)) and
            (math.isnan(bound) or bound == wrong_side))


REFUSALS = [
    ("name", re.compile(r"(LP|MPS) files cannot carry the (variable|constraint|model) name '(.*)'"
                        r"(?:: it is a word of the (LP|MPS) format)?", re.S), refuses_name),
    ("number", re.compile(r"(LP|MPS) files cannot carry the number (\S+) in "
                          r"(?:the objective|constraint '(.*)')", re.S), refuses_number),
    ("bound", re.compile(r"(LP|MPS) files cannot carry the (lower|upper) bound (\S+) of "
                         r"variable '(.*)'", re.S), refuses_bound),
]


def refusal_kind(fmt, model, message):
    """The limit that the refusal names: "name (variable)", "number", "bound"..."""
    prefix = "translation error: "
    assert message.startswith(prefix)
    message = message[len(prefix):]
    # What it quotes shows whole: a character that shows nothing stands as its code.
    assert not any(shows_nothing(c) for c in message), message
    for kind, pattern, names_a_limit in REFUSALS:
        match = pattern.fullmatch(message)
        if match:
            assert match[1] == fmt and names_a_limit(fmt, model, *match.groups()[1:]), message
            if kind == "name":
                return f"word ({match[2]})" if match[4] else f"name ({match[2]})"
            return kind
    pytest.fail(f"a refusal that names no limit of the format: {message!r}")


# Other tools and editors write the same text otherwise; each such text reads as the same model.
LP_HEADERS = {
    "Minimize": ["MINIMIZE", "min", "Minimum"], "Maximize": ["maximize", "MAX", "maximum"],
    "Subject To": ["subject  to", "SUBJECT\tTO", "Subject\u3000To", "such that", "st", "S.T."],
    "Bounds": ["bounds", "BOUND"], "Binaries": ["binary", "BIN"],
    "Generals": ["general", "GEN", "integers"], "End": ["end", "END"],
}
MPS_HEADERS = ["OBJSENSE", "ROWS", "COLUMNS", "RHS", "BOUNDS", "QUADOBJ", "ENDATA"]


def rewritten(fmt, text, rng):
    roll = rng.randrange(3)
    if roll == 0:
        return text.replace("\n", "\r\n")
    if fmt == LP:
        if roll == 1:
            # A byte-order mark, before the sense header: the comments may follow it.
            return "\ufeff" + re.sub(r"\A(.*\n.*\n)\n(.*)\n", r"\2\n\1", text)
        return re.sub(r"^(%s)$" % "|".join(LP_HEADERS), lambda m: rng.choice(LP_HEADERS[m[1]]),
                      text, flags=re.M)
    if roll == 1:
        return re.sub(r"^(%s)\b" % "|".join(MPS_HEADERS + ["NAME", "QCMATRIX"]),
                      lambda m: cased(rng, m[1].lower()), text, flags=re.M)
    # Names hold no white space: every run of spaces parts two fields.
    return re.sub(" +", "\t", text)


def round_trip(fmt, model, path, rng):
    """Writes the model as text, reads it back, also as another tool writes it, and in some
    models writes it to a file: "read back", or the kind of the refusal."""
    translator = TRANSLATORS[fmt]
    path.write_bytes(b"old")
    try:
        text = translator.from_ov(model)
    except _ov.PyTranslationError as error:
        kind = refusal_kind(fmt, model, str(error))
        with pytest.raises(_ov.PyTranslationError) as info:
            translator.from_ov(model, path)
        assert str(info.value) == str(error)
        assert path.read_bytes() == b"old" and os.listdir(path.parent) == [path.name]
        return kind
    expected = expected_model(fmt, model)
    other = rewritten(fmt, text, rng)
    try:
        assert_same(translator.to_ov(text), expected)
        assert_same(translator.to_ov(other), expected)
    except AssertionError as failure:
        failure.add_note(f"written text:\n{text}\nrewritten:\n{other!r}")
        raise
    if fmt == LP:
        # A misspelt first header is refused, not read as an empty model.
        misspelt = re.sub(r"^(Minimi|Maximi)ze$", r"\1se", text, count=1, flags=re.M)
        with pytest.raises(_ov.PyTranslationError) as info:
            translator.to_ov(misspelt)
        assert str(info.value).startswith(
            "translation error: LP text before the first section, at 4:1: 'M")
    if rng.random() < 0.1:
        translator.from_ov(model, path)
        assert path.read_bytes() == text.encode()
        assert_same(translator.to_ov(path), expected)
    return "read back"


# Hostile inputs that a format cannot carry: each one is refused at least once, and every other
# input is in some model that reads back.
NOT_CARRIED = {
    LP: {"punctuated variable", "inner white space", "edge white space", "control character",
         "comparator character", "hostile model name", "nan", "infinite coefficient",
         "wrong-side bound", "huge square", "LP header word"},
    MPS: {"inner white space", "edge white space", "hostile model name", "nan", "wrong-side bound",
          "huge square", "MPS section word"},
}


@pytest.mark.parametrize("fmt", [LP, MPS])
def test_written_models_read_back_or_are_refused(tmp_path, fmt):
    outcomes, carried, refused, every = {}, set(), set(), set()
    for seed in SEEDS:
        model, features = random_model(seed)
        every |= features
        try:
            outcome = round_trip(fmt, model, tmp_path / "model.txt", random.Random(seed))
        except AssertionError as failure:
            failure.add_note(f"seed {seed}")
            raise
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        (carried if outcome == "read back" else refused).update(features)
    assert outcomes["read back"] >= len(SEEDS) // 2, outcomes
    assert NOT_CARRIED[fmt] <= refused
    assert every - NOT_CARRIED[fmt] <= carried
    kinds = {"name (constraint)", "name (model)", "number", "bound", "word (variable)"}
    if fmt == LP:
        kinds.add("name (variable)")
    assert kinds <= set(outcomes), outcomes
