import pytest

from orvela import _ov

# (class, variant, int, capsule text)
VARIANTS = [
    ("PyComparator", "Eq", 0, "builtins.capsule.comparator.eq"),
    ("PyComparator", "Le", 1, "builtins.capsule.comparator.le"),
    ("PyComparator", "Ge", 2, "builtins.capsule.comparator.ge"),
    ("PyValueSource", "Raw", 0, "builtins.capsule.value_source.raw"),
    ("PyValueSource", "Obj", 1, "builtins.capsule.value_source.obj"),
    ("PyCtype", "Unconstrained", 0, "builtins.capsule.ctype.unconstrained"),
    ("PyCtype", "Equality", 1, "builtins.capsule.ctype.equality"),
    ("PyCtype", "Inequality", 2, "builtins.capsule.ctype.inequality"),
    ("PyCtype", "LessEqual", 3, "builtins.capsule.ctype.less_equal"),
    ("PyCtype", "GreaterEqual", 4, "builtins.capsule.ctype.greater_equal"),
    ("PySense", "Min", 0, "builtins.capsule.sense.min"),
    ("PySense", "Max", 1, "builtins.capsule.sense.max"),
    ("PyVtype", "Binary", 0, "builtins.capsule.vtype.binary"),
    ("PyVtype", "InvertedBinary", 1, "builtins.capsule.vtype.inverted_binary"),
    ("PyVtype", "Spin", 2, "builtins.capsule.vtype.spin"),
    ("PyVtype", "Integer", 3, "builtins.capsule.vtype.integer"),
    ("PyVtype", "Real", 4, "builtins.capsule.vtype.real"),
    ("PyTranslationTarget", "Qubo", 0, "builtins.capsule.translation_target.qubo"),
    ("PyTranslationTarget", "Lp", 1, "builtins.capsule.translation_target.lp"),
    ("PyTranslationTarget", "Mps", 2, "builtins.capsule.translation_target.mps"),
    ("PyTranslationTarget", "Bqm", 3, "builtins.capsule.translation_target.bqm"),
    ("PyTranslationTarget", "Cqm", 4, "builtins.capsule.translation_target.cqm"),
    ("PyTranslationTarget", "OptMapper", 5, "builtins.capsule.translation_target.opt_mapper"),
]

ENUMS = {
    "PyComparator": ("Comparator", "comparator"),
    "PyValueSource": ("ValueSource", "value_source"),
    "PyCtype": ("Ctype", "ctype"),
    "PySense": ("Sense", "sense"),
    "PyVtype": ("Vtype", "vtype"),
    "PyTranslationTarget": ("TranslationTarget", "translation_target"),
}


@pytest.mark.parametrize("cls, variant, number, capsule", VARIANTS)
def test_variant_value(cls, variant, number, capsule):
    klass = getattr(_ov, cls)
    value = getattr(klass, variant)
    assert type(value) is klass
    assert int(value) == number
    assert repr(value) == str(value) == f"{cls}.{variant}"
    assert value == number and number == value and not (value != number)
    assert value == value and not (value != value)
    assert value._to_capsule() == capsule
    assert klass._from_capsule(capsule) is value
    assert klass._from_capsule(capsule=capsule) is value


@pytest.mark.parametrize("cls", ENUMS)
def test_class_attributes_in_variant_order(cls):
    names = [v for c, v, _, _ in VARIANTS if c == cls]
    klass = getattr(_ov, cls)
    assert [n for n in vars(klass) if n in names] == names
    assert klass.__doc__ == f"Python-facing wrapper for [`{ENUMS[cls][0]}`]."
    assert klass.__text_signature__ is None


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (_ov.PySense.Max, True, True),
        (_ov.PySense.Min, 0.0, False),
        (_ov.PySense.Min, _ov.PyVtype.Binary, False),
        (_ov.PySense.Min, -1, False),
        (_ov.PySense.Min, 2**70, False),
        (_ov.PySense.Min, "0", False),
        (_ov.PySense.Min, None, False),
        (_ov.PySense.Min, _ov.PySense.Max, False),
    ],
)
def test_equality_never_raises(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


class Indexable:
    def __index__(self):
        return 1


class IndexRaises:
    def __index__(self):
        raise ValueError("no")


def test_equality_uses_index_conversion_and_swallows_its_errors():
    assert _ov.PySense.Max == Indexable()
    assert (_ov.PySense.Max == IndexRaises()) is False


@pytest.mark.parametrize(
    "op",
    [
        lambda: _ov.PySense.Min < _ov.PySense.Max,
        lambda: _ov.PySense.Min < 1,
        lambda: _ov.PySense.Min >= 0,
        lambda: hash(_ov.PySense.Min),
        lambda: {_ov.PySense.Min},
        lambda: _ov.PySense(),
    ],
)
def test_ordering_hashing_and_construction_raise_type_error(op):
    with pytest.raises(TypeError):
        op()


def test_truth_value_is_always_true():
    assert bool(_ov.PyComparator.Eq) is True


def test_enumerations_are_final():
    with pytest.raises(TypeError):
        type("Sub", (_ov.PyVtype,), {})


@pytest.mark.parametrize("cls", ENUMS)
@pytest.mark.parametrize(
    "mangle",
    [
        lambda t: t.upper(),
        lambda t: t + " ",
        lambda t: t[:-1],
        lambda t: "",
    ],
)
def test_unknown_capsule_text(cls, mangle):
    klass = getattr(_ov, cls)
    text = mangle(getattr(klass, [v for c, v, _, _ in VARIANTS if c == cls][0])._to_capsule())
    with pytest.raises(_ov.PyOrvelaError) as info:
        klass._from_capsule(text)
    assert type(info.value) is _ov.PyOrvelaError
    assert info.value.args == (f"internal Orvela error: 'unknown {ENUMS[cls][1]} capsule: {text}'",)


def test_capsule_text_of_another_class_is_refused():
    with pytest.raises(_ov.PyOrvelaError, match="unknown sense capsule: builtins.capsule.vtype.binary"):
        _ov.PySense._from_capsule(_ov.PyVtype.Binary._to_capsule())


@pytest.mark.parametrize("argument", [1, None, b"builtins.capsule.sense.min"])
def test_capsule_argument_must_be_str(argument):
    with pytest.raises(TypeError) as info:
        _ov.PyComparator._from_capsule(argument)
    assert info.value.__notes__ == ["while processing 'capsule'"]


def test_capsule_methods_have_text_signatures():
    assert _ov.PySense._from_capsule.__text_signature__ == "(capsule)"
    assert _ov.PySense.Min._to_capsule.__text_signature__ == "($self)"


def test_unbounded_capsule_text():
    first = _ov.PyUnbounded._from_capsule("builtins.capsule.unbounded")
    second = _ov.PyUnbounded._from_capsule(capsule="builtins.capsule.unbounded")
    assert type(first) is _ov.PyUnbounded and first is not second
    assert first._to_capsule() == "builtins.capsule.unbounded"
    with pytest.raises(_ov.PyOrvelaError) as info:
        _ov.PyUnbounded._from_capsule("builtins.capsule.unbounded ")
    assert info.value.args == ("internal Orvela error: 'unknown unbounded capsule: builtins.capsule.unbounded '",)


def test_unbounded_is_subclassable_and_capsule_works_for_subclass_instances():
    class Sub(_ov.PyUnbounded):
        pass

    assert issubclass(Sub, _ov.PyUnbounded)
    assert _ov.PyUnbounded._to_capsule(_ov.PyUnbounded._from_capsule("builtins.capsule.unbounded")) == (
        "builtins.capsule.unbounded"
    )
