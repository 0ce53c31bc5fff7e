"""Python code run inside a call where an ordinary failure is discarded or wrapped: an attribute
read of a wrapper (`_expr`, `_v`, `_c`, `_env`, `_m`, `_s`, ...), a number conversion
(`__float__`, `__index__`), a form of an argument tried before another, an element of an object
array, a length, a length hint, a buffer, a printed text, an `add_note` override, a predicate. An
`Exception` raised there keeps its outcome. Any other exception (Ctrl-C's KeyboardInterrupt,
SystemExit), and a RecursionError or MemoryError, or an error caused by one, which say nothing of
the value read, leave the call as that very object, without a note or cause added, before the
operands change; a callback's failure of an `Exception` kind stays the cause of the call's own
error."""

import collections.abc

import numpy as np
import pytest

from orvela import _ov

V = _ov.PyVtype


def raising(member, error):
    """An object whose `member` raises `error`: a property for a wrapper attribute (`_v`), a method
    for a special one (`__float__`)."""

    def fail(*args):
        raise error

    value = fail if member.startswith("__") else property(fail)
    return type("Raising", (), {member: value})()


class Context:
    def __init__(self):
        self.env = _ov.PyEnvironment()
        self.model = _ov.PyModel("m", _ov.PySense.Min, self.env)
        self.x = self.model.add_variable("x", V.Binary)
        self.y = self.model.add_variable("y", V.Binary)
        self.model.set_objective(2 * self.x + self.y)
        self.model.add_constraint(self.x + self.y <= 1, "c")
        self.e = 2 * self.x + self.x * self.y + 1
        self.solution = _ov.PySolution.from_dicts([{"x": 1, "y": 0}], self.env, None, None, None,
                                                  None, None, None)

    def state(self):
        return (self.e.encode(), self.model.encode(), self.solution.encode(),
                self.env.num_variables)


def caused(error, cause):
    error.__cause__ = cause
    return error


def noted(error):
    """An ordinary error whose `add_note` raises `error`."""

    class Noted(ValueError):
        def add_note(self, note):
            raise error

    return Noted("n")


def module_of_metaclass(error):
    """An object whose type's `__module__`, computed by its metaclass, raises `error` (the test for
    NumPy's bool reads it)."""

    def fail(cls):
        raise error

    meta = type("Meta", (type,), {"__module__": property(fail)})
    return meta("Flag", (), {})()


def in_place(target, operand):
    target += operand
    return target


def failing_generator(items, error):
    yield from items
    raise error


def metadata_text(ctx, error):
    ctx.model._metadata["k"] = raising("__str__", error)
    return str(ctx.model._metadata)


def solution_of(ctx, samples):
    return _ov.PySolution.from_dicts(samples, ctx.env, None, None, None, None, None, None)


class Sized(collections.abc.Sequence):
    """A sequence of `items` whose length raises."""

    def __init__(self, items, error):
        self.items, self.error = items, error

    def __len__(self):
        raise self.error

    def __getitem__(self, i):
        return self.items[i]


class Hinted:
    """An iterable whose length hint raises."""

    def __init__(self, items, error):
        self.items, self.error = items, error

    def __iter__(self):
        return iter(self.items)

    def __length_hint__(self):
        raise self.error


class FlatBuffer(Hinted):
    """Iterates its items; its buffer raises."""

    def __length_hint__(self):
        return len(self.items)

    def __buffer__(self, flags):
        raise self.error


class BufferArray(Hinted):
    """An array-like (by its name), summed over a flat form whose buffer raises."""

    def flatten(self):
        return FlatBuffer(self.items, self.error)


def refused(operator, left, right):
    return ("TypeError", f"unsupported operand type(s) for {operator}: 'builtins.{left}' and "
            f"'{right}'", None, None)


def not_supported(operator, left, right):
    return ("TypeError", f"'{operator}' not supported between instances of 'builtins.{left}' "
            f"and '{right}'", None, None)


def expected(text, note=None):
    return ("TypeError", text, None if note is None else [f"while processing '{note}'"], None)


def enum(name, variants, note=None):
    """The TypeError of an argument of several forms: (variant, text of its failure) each."""
    text = f"failed to extract enum {name} ('{' | '.join(v for v, _ in variants)}')"
    for variant, failure in variants:
        text += f"\n- variant {variant} ({variant}): {failure}"
    return expected(text, note)


def field(enum_name, variant, cause):
    return (variant, f"TypeError: failed to extract field {enum_name}::{variant}.0, caused by "
            f"{cause}")


def ops_other(number_cause):
    return enum("OpsOther", [field("OpsOther", "Expr", "TypeError: Expected (Py)Expression"),
                             field("OpsOther", "Var", "TypeError: Expected (Py)Variable"),
                             field("OpsOther", "Num", number_cause)])


NOT_A_NUMBER = "TypeError: must be real number, not Raising"
NOT_TUPLE = "TypeError: 'Raising' object is not an instance of 'tuple'"
NOT_CONSTRAINT = "TypeError: Expected (Py)Constraint"
NOT_NAMED = enum("MaybeNamedVariants", [
    ("NamedA", NOT_TUPLE), ("NamedB", NOT_TUPLE),
    field("MaybeNamedVariants", "Not", NOT_CONSTRAINT)])[1]
NAMED_PAIR = enum("MaybeNamedVariants", [
    ("NamedA", "TypeError: failed to extract field MaybeNamedVariants::NamedA.1, caused by "
     + NOT_CONSTRAINT),
    field("MaybeNamedVariants", "NamedB", NOT_CONSTRAINT),
    field("MaybeNamedVariants", "Not", NOT_CONSTRAINT)])[1]


def constraints_in(named_failure):
    """The TypeError of a list given as constraints whose items are no constraints."""
    return enum("ConstraintsIn", [
        field("ConstraintsIn", "Ca",
              "TypeError: 'list' object cannot be converted to 'PyArray<T, D>'"),
        field("ConstraintsIn", "Cc",
              "TypeError: 'list' object is not an instance of 'PyConstraintCollection'"),
        field("ConstraintsIn", "Cv", NOT_CONSTRAINT),
        field("ConstraintsIn", "Ncv", "TypeError: " + named_failure)], "constraints")


# Each row: a call that runs Python code raising `error` where the call goes past an ordinary
# failure, and what the call gives with ValueError("v") raised there (an attribute read as absent,
# a form refused, a TypeError built): the library's ordinary outcome.
CASES = {
    # Operators: wrapper attributes and numbers.
    "add _expr": (
        lambda c, error: c.e + raising("_expr", error),
        refused("+", "PyExpression", "Raising")),
    "in-place add _expr": (
        lambda c, error: in_place(c.e, raising("_expr", error)),
        refused("+=", "PyExpression", "Raising")),
    "multiply _v": (
        lambda c, error: c.x * raising("_v", error),
        refused("*", "PyVariable", "Raising")),
    "compare _expr": (
        lambda c, error: c.e <= raising("_expr", error),
        not_supported("<=", "PyExpression", "Raising")),
    "compare named _v": (
        lambda c, error: c.x >= (raising("_v", error), "k"),
        not_supported(">=", "PyVariable", "tuple")),
    "coefficient __float__": (
        lambda c, error: c.x * raising("__float__", error),
        refused("*", "PyVariable", "Raising")),
    "in-place coefficient __float__": (
        lambda c, error: in_place(c.e, raising("__float__", error)),
        refused("+=", "PyExpression", "Raising")),
    "power __index__": (
        lambda c, error: c.e ** raising("__index__", error),
        refused("** or pow()", "PyExpression", "Raising")),
    "power modulo __index__": (
        lambda c, error: pow(c.x, 2, raising("__index__", error)),
        ("TypeError", "unsupported operand type(s) for ** or pow(): 'builtins.PyVariable', "
         "'int', 'Raising'", None, None)),
    "enum compare __index__": (
        lambda c, error: V.Binary == raising("__index__", error),
        ("returns", "False")),
    "is_equal _v": (
        lambda c, error: c.x.is_equal(raising("_v", error)),
        expected("Expected (Py)Variable", "other")),
    # Objects of the classes as arguments and in comparisons.
    "environment compare _env": (
        lambda c, error: c.env == raising("_env", error),
        ("returns", "False")),
    "environment argument _env": (
        lambda c, error: _ov.PyVariable("z", V.Binary, env=raising("_env", error)),
        expected("Expected (Py)Environment", "env")),
    "bounds argument _b": (
        lambda c, error: _ov.PyVariable("n", V.Integer, raising("_b", error), c.env),
        expected("Expected (Py)Bounds", "bounds")),
    "model argument _m": (
        lambda c, error: _ov.PyLpTranslator.from_ov(raising("_m", error)),
        expected("Expected (Py)Model", "model")),
    "solution argument _s": (
        lambda c, error: c.model.evaluate(raising("_s", error)),
        expected("Expected (Py)Solution", "solution")),
    "solution compare _s": (
        lambda c, error: c.solution == raising("_s", error),
        ("returns", "False")),
    "bound __float__": (
        lambda c, error: c.model.add_variable("z", V.Integer, raising("__float__", error), 3),
        ("PyOrvelaError", "Expected float, None, or 'Unbounded'", ["while processing 'lower'"],
         None)),
    "solution index __index__": (
        lambda c, error: c.solution[raising("__index__", error)],
        expected("unsupported type for indexing")),
    "samples index __index__": (
        lambda c, error: c.solution.samples[raising("__index__", error)],
        expected(NOT_TUPLE.removeprefix("TypeError: "), "index")),
    "sample index __index__": (
        lambda c, error: c.solution[0].sample[raising("__index__", error)],
        ("AttributeError", "'Raising' object has no attribute '_v'", None, None)),
    # Arguments of several forms.
    "substitute _expr": (
        lambda c, error: c.model.substitute(c.x, raising("_expr", error)),
        enum("Replacement", [field("Replacement", "Expr", "TypeError: Expected (Py)Expression"),
                             field("Replacement", "Var", "TypeError: Expected (Py)Variable")],
             "replacement")),
    "shape __index__": (
        lambda c, error: c.model.add_variables("z", raising("__index__", error)),
        enum("Shape", [field("Shape", "Tuple",
                             "TypeError: 'Raising' object is not an instance of 'Sequence'"),
                       field("Shape", "Single", "ValueError: v")], "shape")),
    "sample value __float__": (
        lambda c, error: c.e.evaluate_sample({"x": raising("__float__", error)}),
        enum("SampleIn", [field("SampleIn", "Sample",
                                "TypeError: 'dict' object is not an instance of 'PySampleView'"),
                          field("SampleIn", "Dict", "ValueError: v")], "sample")),
    "solution value __float__": (
        lambda c, error: solution_of(c, [{"x": raising("__float__", error)}]),
        ("ValueError", "v", ["while processing 'data'"], None)),
    "solution key _v": (
        lambda c, error: solution_of(c, [{raising("_v", error): 1}]),
        ("TypeError", "keys have to be 'str' or 'Variable'", ["while processing 'data'"], None)),
    "argument note add_note": (
        lambda c, error: solution_of(c, [{"x": raising("__float__", noted(error))}]),
        ("Noted", "n", None, None)),
    "compress __module__": (
        lambda c, error: c.e.encode(compress=module_of_metaclass(error)),
        expected("'Flag' object is not an instance of 'bool'", "compress")),
    "constraint _c": (
        lambda c, error: c.model.add_constraint(raising("_c", error), "k"),
        expected("Expected (Py)Constraint", "constraint")),
    "constraints _c": (
        lambda c, error: c.model.add_constraints([raising("_c", error)], "k"),
        constraints_in(NOT_NAMED)),
    "named constraints _c": (
        lambda c, error: c.model.add_constraints([("k", raising("_c", error))], None),
        constraints_in(NAMED_PAIR)),
    "constraint array _c": (
        lambda c, error: c.model.add_constraints(
            np.array([raising("_c", error), 1], dtype=object), "k"),
        ("PySampleColCreationError", "invalid data type: TypeError: Expected (Py)Constraint", None,
         "TypeError")),
    "collection in-place add _c": (
        lambda c, error: in_place(c.model.constraints, raising("_c", error)),
        refused("+=", "PyConstraintCollection", "Raising")),
    "path __fspath__": (
        lambda c, error: _ov.PyLpTranslator.to_ov(raising("__fspath__", error)),
        enum("PyLpTranslatorToOvInput", [
            field("PyLpTranslatorToOvInput", "Str",
                  "TypeError: 'Raising' object is not an instance of 'str'"),
            field("PyLpTranslatorToOvInput", "Buf", "ValueError: v")], "file")),
    # Lengths, texts and predicates.
    "sequence length": (
        lambda c, error: c.e.get_higher_order(Sized([c.x, c.y], error)),
        ("returns", "0.0")),
    "list length": (
        lambda c, error: len(solution_of(c, Sized([{"x": 1}], error))),
        ("returns", "1")),
    "metadata text __str__": (
        metadata_text,
        ("returns", "{'k': '<unprintable Raising object>'}")),
    "expression filter": (
        lambda c, error: c.e.filter(raising("__call__", error)),
        ("PyComputationError", "error during computation: ValueError: v", None, "ValueError")),
    "solution filter": (
        lambda c, error: c.solution.filter(raising("__call__", error)),
        ("PyComputationError", "error during computation: ValueError: v", None, "ValueError")),
    # quicksum: its items, its source and the drawing of its items. A failing item comes first, as
    # the items before one stay added.
    "quicksum item _expr": (
        lambda c, error: _ov.quicksum([raising("_expr", error), c.x], c.e),
        ops_other(NOT_A_NUMBER)),
    "quicksum item __float__": (
        lambda c, error: _ov.quicksum([raising("__float__", error), c.x], c.e),
        ops_other("ValueError: v")),
    "quicksum inferred _v": (
        lambda c, error: _ov.quicksum([raising("_v", error), c.x]),
        ops_other(NOT_A_NUMBER)),
    "quicksum length hint": (
        lambda c, error: _ov.quicksum(Hinted([c.x, c.y], error), c.e),
        ("returns", "x y + 3 x + y + 1")),
    "quicksum buffer": (
        lambda c, error: _ov.quicksum(BufferArray([c.x, 1.0], error), c.e),
        ("returns", "x y + 3 x + 2")),
    "quicksum drawing": (
        lambda c, error: _ov.quicksum(failing_generator([c.x], error), c.e),
        ("ValueError", "v", None, None)),
    "quicksum drawing after a bad item": (
        lambda c, error: _ov.quicksum(failing_generator([c.x, "s"], error), c.e),
        ops_other("TypeError: must be real number, not str")),
}


# Python code the call runs for its result, not to read a value: its failure is wrapped.
CALLBACKS = {"expression filter", "solution filter"}

STOPS = {
    "ctrl-c": lambda: KeyboardInterrupt("k"),
    "exit": lambda: SystemExit(3),
    "recursion": lambda: RecursionError("r"),
    "memory": lambda: MemoryError("m"),
    "caused by recursion": lambda: caused(ValueError("c"), RecursionError("r")),
    "caused by memory": lambda: caused(ValueError("c"), MemoryError("m")),
}


@pytest.mark.parametrize("kind", STOPS)
@pytest.mark.parametrize("name", CASES)
def test_a_stop_or_an_exhaustion_leaves_as_itself_before_the_operands_change(name, kind):
    call, _ = CASES[name]
    stop = STOPS[kind]()
    cause = stop.__cause__
    ctx = Context()
    before = ctx.state()
    with pytest.raises(BaseException) as info:
        call(ctx, stop)
    raised = info.value
    if name in CALLBACKS and isinstance(stop, Exception):
        assert type(raised) is _ov.PyComputationError
        raised = raised.__cause__
    assert raised is stop
    assert getattr(stop, "__notes__", None) is None
    assert stop.__cause__ is cause
    assert ctx.state() == before


def outcome(call):
    """The result's text, or the raised type's name, text, notes and the type of its cause."""
    try:
        return ("returns", str(call()))
    except Exception as error:  # noqa: BLE001 - compared with the expected outcome
        cause = type(error.__cause__).__name__ if error.__cause__ is not None else None
        return (type(error).__name__, str(error), getattr(error, "__notes__", None), cause)


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
@pytest.mark.parametrize("name", CASES)
def test_an_ordinary_error_keeps_its_outcome(name):
    call, ordinary = CASES[name]
    assert outcome(lambda: call(Context(), ValueError("v"))) == ordinary
