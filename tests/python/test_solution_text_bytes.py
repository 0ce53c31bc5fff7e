"""PySolution's texts (str, repr, print) and byte form (encode, serialize, decode, deserialize)."""

import struct

import pytest

from orvela import _ov

B, R = _ov.PyVtype.Binary, _ov.PyVtype.Real


@pytest.fixture
def solution(env):
    x = _ov.PyVariable("x", B, env=env)
    _ov.PyVariable("r", R, env=env)
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = 2 * x
    model.add_constraint(x <= 0, "c")
    rows = [{"x": 1, "r": 0.5}, {"x": 0, "r": 1.5}, {"x": 1, "r": -2.0}]
    return _ov.PySolution.from_dicts(rows, None, model, _ov.PyTiming.from_dict({"qpu": 0.25}, 1.5),
                                     [3, 1, 2], None, [1.0, 2.0, 3.0], None)


def test_str_is_the_plain_column_table(solution):
    assert str(solution) == solution.print("column", 80, 5, 10, 10, "after")
    text = str(solution)
    assert "Total samples: 6" in text and "Unique samples: 3" in text
    assert solution.print("row", 5, 1, 1, 1, "hide") != text


def test_repr(env):
    _ov.PyVariable("x", B, env=env)
    s = _ov.PySolution.from_dicts([{"x": 1}], env, None, None, None, None, [2.0], None)
    assert repr(s) == (
        "Solution(samples=[[1]], obj_values=None, raw_energies=[2], counts=[1], constraints=[], "
        "variable_bounds=[], feasible=None, runtime=None, n_samples=1, variable_names=[x], "
        "sense=Minimize)")


# The total of the counts stops at 2^64 - 1, as a count of merged samples does.
@pytest.mark.parametrize("counts, total", [
    ([2**64 - 1, 2], 2**64 - 1), ([2**63, 2**63], 2**64 - 1), ([2**64 - 3, 1, 1], 2**64 - 1),
    ([2**64 - 4, 1, 1, 0], 2**64 - 2), ([4, 5], 9),
])
def test_the_total_of_the_counts_saturates(env, counts, total):
    _ov.PyVariable("x", B, env=env)
    rows = [{"x": k % 2} for k in range(len(counts))]
    s = _ov.PySolution.from_dicts(rows, env, None, None, counts, None, None, None)
    assert f"\n\nTotal samples: {total}\n" in str(s)
    assert f"\n\nTotal samples: {total}\n" in s.print("row", 80, 5, 10, 10, "after")
    assert f", n_samples={total}, " in repr(s)


@pytest.mark.parametrize(
    "args, message",
    [(("Row", 80, 5, 10, 10, "after"), "Invalid spec 'Row'. Expected one of 'row', 'column'."),
     (("row", 80, 0, 1, 1, "later"),
      "Invalid spec 'later'. Expected one of 'before', 'after', 'hide'."),
     (("row", -1, 1, 1, 1, "after"), "Expected a non-negative number, received: -1"),
     (("row", 4, 1, 1, 1, "after"), "`max_line_len needs` to be at least 5; actual value: 4"),
     (("row", 5, 0, 1, 1, "after"), "`max_col_len` needs to be at least 1; actual value: 0"),
     (("row", 5, 1, 0, 1, "after"), "`max_lines` needs to be at least 1; actual value: 0"),
     (("row", 5, 1, 1, 0, "after"), "`max_var_name_len` needs to be at least 1; actual value: 0")],
)
def test_print_refusals(solution, args, message):
    with pytest.raises(ValueError) as info:
        solution.print(*args)
    assert str(info.value) == message


def test_print_argument_types(solution):
    with pytest.raises(TypeError) as info:
        solution.print(1, 80, 5, 10, 10, "after")
    assert info.value.__notes__ == ["while processing 'layout'"]
    with pytest.raises(OverflowError) as info:
        solution.print("row", 2**64, 5, 10, 10, "after")
    assert info.value.__notes__ == ["while processing 'max_line_len'"]
    with pytest.raises(ValueError) as info:
        solution.print("row", 80, 5, 10, 10, "Hide")
    assert info.value.__notes__ == ["while processing 'show_metadata'"]
    assert "Total samples" in solution.print(layout="row", max_line_len=80, max_col_len=5,
                                             max_lines=10, max_var_name_len=10,
                                             show_metadata="before")


# A table of megabytes becomes its str a piece at a time: the str holds the lines that a table of
# its first lines holds, and is stored as compactly as the interpreter's decoder would store it
# (ASCII, or two bytes a character for the rule and the quotes names may hold).
@pytest.mark.parametrize("metadata, quote", [("hide", ""), ("after", ""), ("hide", "\u2018")])
def test_print_of_megabytes_is_the_text_of_its_lines(env, metadata, quote):
    names = [f"v{quote}{i:06d}" for i in range(30_000)]
    for name in names:
        _ov.PyVariable(name, B, env=env)
    rows = [{name: (i + k) % 2 for i, name in enumerate(names)} for k in range(2)]
    s = _ov.PySolution.from_dicts(rows, env, None, None, None, None, None, None)
    text = s.print("row", 1000, 40, 10**9, 100, metadata)
    assert len(text) > 2**20 and text.endswith("Total variables: 30000")
    assert text == text.encode().decode()
    assert text.isascii() == (metadata == "hide" and not quote)
    first = s.print("row", 1000, 40, 50, 100, metadata)
    assert text.splitlines()[:50] == first.splitlines()[:50]


@pytest.mark.parametrize("method", ["decode", "deserialize"])
@pytest.mark.parametrize("kwargs", [{}, {"compress": False}, {"compress": None}, {"level": 1},
                                    {"level": None}])
def test_round_trip(solution, method, kwargs):
    back = getattr(_ov.PySolution, method)(solution.encode(**kwargs))
    assert type(back) is _ov.PySolution and back == solution and back is not solution
    assert back.runtime == solution.runtime and back.sense is solution.sense


def test_encode_options(solution):
    assert solution.serialize() == solution.encode() == solution.encode(level=None)
    assert solution.encode(compress=False) == solution.encode(compress=None)
    assert solution.encode(compress=False) != solution.encode()
    assert solution.serialize(False, 5) == solution.encode(False, 5)


@pytest.mark.parametrize("kwargs, error, note", [({"compress": 1}, TypeError, "compress"),
                                                 ({"level": 2**31}, OverflowError, "level")])
def test_encode_argument_errors(solution, kwargs, error, note):
    with pytest.raises(error) as info:
        solution.encode(**kwargs)
    assert info.value.__notes__ == [f"while processing '{note}'"]


@pytest.mark.parametrize("data", [bytearray(b"x"), memoryview(b"x"), "x", None])
def test_decode_takes_only_bytes(data):
    with pytest.raises(TypeError) as info:
        _ov.PySolution.decode(data)
    assert info.value.__notes__ == ["while processing 'data'"]


def test_decode_refuses_broken_bytes():
    with pytest.raises(_ov.PyDecodeError) as info:
        _ov.PySolution.decode(b"\x0a\xff\xff")
    assert str(info.value).startswith("decoding failed: ")


def test_solutions_without_columns_write_their_rows(env):
    blank = _ov.PySolution([{}, {}], None, None, None, [True, False], [{"c": True}, {"c": False}],
                           None, None, None, env, None, None)
    assert len(blank) == 0 and list(blank.counts) == [1, 1]
    back = _ov.PySolution.decode(blank.encode())
    assert back == blank and list(back.counts) == [1, 1]


def _varint(n):
    out = bytearray()
    while True:
        out.append((n & 0x7F) | (0x80 if n > 0x7F else 0))
        n >>= 7
        if not n:
            return bytes(out)


def _field(number, value):
    """One protobuf field: an int as a varint, bytes or str as a length-delimited field."""
    if isinstance(value, int):
        return _varint(number << 3) + _varint(value)
    data = value.encode() if isinstance(value, str) else value
    return _varint(number << 3 | 2) + _varint(len(data)) + data


def _old_layout(*fields):
    """A solution file of format version 0, uncompressed."""
    payload = b"".join(_field(n, v) for n, v in fields)
    return _field(1, 0) + _field(2, _field(1, 0) + _field(2, payload))


# Two samples of one binary column, as a solution never evaluated was written: no objective
# values, no raw energies and no presence flags for either.
UNEVALUATED = [(1, 2), (3, b"\x00"), (4, b"\x01\x00"), (15, "x"), (8, b"\x01\x01")]


def test_old_layout_solutions_never_evaluated_read_without_values():
    s = _ov.PySolution.decode(_old_layout(*UNEVALUATED))
    assert s.samples.tolist() == [[1.0], [0.0]]
    assert s.obj_values is None and s.raw_energies is None


@pytest.mark.parametrize("field, name", [(9, "obj_values"), (11, "raw_energies")])
def test_old_layout_lists_of_the_wrong_length_are_refused(field, name):
    data = _old_layout(*UNEVALUATED, (field, struct.pack("<d", 1.5)))
    with pytest.raises(_ov.PyDecodeError) as info:
        _ov.PySolution.decode(data)
    assert str(info.value) == f"decoding failed: {name} holds 1 entries for 2 samples"


ONE_SAMPLE_EVALUATED = [(1, 1), (3, b"\x00"), (4, b"\x01"), (15, "x"), (8, b"\x01"),
                        (9, struct.pack("<d", 1.0)), (16, b"\x0a\x03\x0a\x01\x01")]


@pytest.mark.parametrize(
    "fields, text",
    [
        ([(1, 3), (3, b"\x00"), (4, b"\x01"), (15, "x")], "bins holds 1 entries for 3 samples"),
        ([(1, 1), (3, b"\x09"), (15, "x")], "undefined sample type 9 of column 'x'"),
        (ONE_SAMPLE_EVALUATED + [(13, 5)], "best_sample_idx 5 is out of range for 1 objective values"),
    ],
    ids=["short bins", "sample type 9", "best_sample_idx"],
)
def test_old_layout_inconsistent_lists_are_decode_errors(capfd, fields, text):
    with pytest.raises(_ov.PyDecodeError) as info:
        _ov.PySolution.decode(_old_layout(*fields))
    assert str(info.value) == f"decoding failed: {text}"
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("flags", [[], [(10, b"\x01"), (12, b"\x01")]], ids=["unflagged", "flagged"])
def test_old_layout_without_samples_reads_as_once_written_again(flags):
    s = _ov.PySolution.decode(_old_layout(*flags))
    again = _ov.PySolution.decode(s.encode())
    assert s.obj_values is None and s.raw_energies is None
    assert again.obj_values is None and again.raw_energies is None
