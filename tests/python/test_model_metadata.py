import pytest

from orvela import _ov

M = _ov.PyModelMetadata


def test_empty():
    m = M()
    assert len(m) == 0 and not m and str(m) == "{}" == repr(m) and m.to_dict() == {}
    assert M.__text_signature__ == "()"


def test_subclass_gets_its_own_instances():
    class Sub(M):
        pass

    assert type(Sub()) is Sub


def test_reads_and_writes():
    m = M()
    m["a"] = 1
    assert m["a"] == 1 and m.get_item("a") == 1 and "a" in m and len(m) == 1
    assert m["b"] is None and "b" not in m
    m.set_item(key="a", value=None)
    assert "a" in m and m["a"] is None
    del m["a"]
    del m["missing"]
    m.del_item("missing")
    assert len(m) == 0


@pytest.mark.parametrize(
    "call",
    [lambda m: m.__setitem__(1, 2), lambda m: m[1], lambda m: 1 in m, lambda m: m.__delitem__(1),
     lambda m: m.get_item(1), lambda m: m.set_item(1, 2), lambda m: m.del_item(1)],
)
def test_non_str_keys(call):
    with pytest.raises(TypeError) as info:
        call(M())
    assert str(info.value) == "'int' object is not an instance of 'str'"
    assert info.value.__notes__ == ["while processing 'key'"]


def test_values_keep_identity():
    m = M()
    items = []
    m["l"] = items
    items.append(1)
    assert m["l"] is items and m.to_dict()["l"] is items


def test_shared_through_the_model():
    model = _ov.PyModel("m", _ov.PySense.Min, None)
    a, b = model._metadata, model._metadata
    assert a is not b and a != b
    a["k"] = "v"
    assert b["k"] == "v" and model._metadata["k"] == "v"


@pytest.mark.parametrize(
    "entries, text",
    [
        ({"a": 1}, "{'a': '1'}"),
        ({"a": "x"}, "{'a': 'x'}"),
        ({"k" * 80: 1}, "{\n  '" + "k" * 80 + "': '1'}"),
    ],
)
def test_text(entries, text):
    m = M()
    for key, value in entries.items():
        m[key] = value
    assert str(m) == text


def test_text_wraps_past_column_80():
    m = M()
    m["a"] = "x" * 60
    m["b"] = "y" * 20
    a, b = "'a': '" + "x" * 60 + "'", "'b': '" + "y" * 20 + "'"
    # The map's order is unspecified; either way the second entry passes column 80.
    assert str(m) in ("{" + a + ",\n  " + b + "}", "{" + b + ",\n  " + a + "}")


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
def test_unprintable_value():
    class Bad:
        def __str__(self):
            raise ValueError("no")

    m = M()
    m["a"] = Bad()
    assert str(m) == "{'a': '<unprintable Bad object>'}"


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
def test_value_using_the_same_map_while_printed():
    m = M()

    class Reader:
        def __str__(self):
            return str(len(m))

    m["a"] = Reader()
    assert str(m) == "{'a': '1'}"

    class Writer:
        def __str__(self):
            m["b"] = 1
            return "w"

    m["a"] = Writer()
    assert str(m) == "{'a': '<unprintable Writer object>'}"
    assert "b" not in m


def test_replaced_value_released_outside_the_lock():
    model = _ov.PyModel("m", _ov.PySense.Min, None)
    writer, reader = model._metadata, model._metadata
    seen = []

    class Finaliser:
        def __del__(self):
            seen.append(reader.get_item("x"))

    writer["x"] = Finaliser()
    writer["x"] = 1
    assert seen == [1]
    writer.set_item("x", Finaliser())
    writer.del_item("x")
    assert seen == [1, None]
