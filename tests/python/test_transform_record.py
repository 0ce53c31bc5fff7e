"""Transformation records and their entries: lists, search, byte form, entry classes."""

import pytest

from orvela import _ov
import record_bytes as rb

R, E = _ov.PyTransformationRecord, _ov.PyPassEntry


@pytest.fixture
def nested():
    """binary-spin, a pipeline "binary" holding max-bias and a transform named like the
    pipeline, a control flow "cf" with plan "cf-then", and a composite."""
    return rb.record(
        rb.transform("binary-spin", data=b"\x01\x02"),
        rb.pipeline("binary", [rb.analysis("max-bias"), rb.transform("binary")]),
        rb.control_flow("cf", "cf-then", [rb.meta_analysis("meta")]),
        rb.composite("mine", tag="tag", data=b"xyz"),
    )


def kinds(entries):
    return [type(e).__qualname__ for e in entries]


def test_class_surface():
    assert R.__doc__ is None
    assert R.encode.__text_signature__ == "($self, compress=True, level=3)"
    assert R.decode.__text_signature__ == "($cls, data)"
    assert R.find.__text_signature__ == "($self, query, exact)"
    assert R.find.__doc__ is None
    assert not hasattr(R, "serialize") and not hasattr(R, "deserialize")
    with pytest.raises(TypeError):
        R()
    with pytest.raises(TypeError):
        type("Sub", (R,), {})


def test_entries(nested):
    assert rb.record().entries == []
    entries = nested.entries
    assert kinds(entries) == ["PyPassEntry.Transform", "PyPassEntry.Pipeline",
                              "PyPassEntry.ControlFlow", "PyPassEntry.Composite"]
    assert all(isinstance(e, E) for e in entries)
    assert type(entries[0]) is E.Transform
    t, p, cf, c = entries
    assert (t.pass_id, t.pass_name, t.artifact.type_tag, t.artifact.data) == (
        "orvela::binary-spin", "binary-spin", "orvela::binary-spin", b"\x01\x02")
    assert p.name == "binary" and kinds(p.record.entries) == ["PyPassEntry.Analysis",
                                                                "PyPassEntry.Transform"]
    assert (cf.pass_name, cf.name) == ("cf", "cf-then")
    assert cf.record.entries[0].pass_name == "meta"
    assert (c.pass_id, c.pass_name, c.artifact.type_tag, c.artifact.data) == (
        "orvela::PyCompositePassAdapter", "mine", "tag", b"xyz")
    again = nested.entries
    assert again is not entries and again[0] is not entries[0]
    assert kinds(again) == kinds(entries)
    assert t.artifact is not t.artifact and p.record is not p.record


@pytest.mark.parametrize(
    "query, exact, kind, name",
    [
        ("binary-spin", True, "Transform", "binary-spin"),
        ("orvela::binary-spin", True, "Transform", "binary-spin"),
        ("binary", True, "Pipeline", "binary"),  # the pipeline before its own entry
        ("max-bias", True, "Analysis", "max-bias"),
        ("cf", True, "ControlFlow", "cf"),
        ("cf-then", True, "ControlFlow", "cf"),
        ("meta", True, "MetaAnalysis", "meta"),
        ("orvela::PyCompositePassAdapter", True, "Composite", "mine"),
        ("BINARY", False, "Transform", "binary-spin"),
        ("Bias", False, "Analysis", "max-bias"),
        ("-THEN", False, "ControlFlow", "cf"),
    ],
)
def test_find(nested, query, exact, kind, name):
    found = nested.find(query, exact)
    assert type(found).__qualname__ == "PyPassEntry." + kind
    assert (found.name if kind == "Pipeline" else found.pass_name) == name


@pytest.mark.parametrize(
    "query, exact, message",
    [
        ("", True, "query failed: must not be empty"),
        ("", False, "query failed: must not be empty"),
        ("Binary", True, "query failed: no exact entry match found for 'Binary'"),
        ("x", True, "query failed: no exact entry match found for 'x'"),
        ("NOPE", False, "query failed: no partial entry match found for 'NOPE'"),
    ],
)
def test_find_failures(nested, query, exact, message):
    with pytest.raises(_ov.PyTransformError) as info:
        nested.find(query, exact)
    assert str(info.value) == "transformation error: " + message
    assert not hasattr(info.value, "record")


def test_find_arguments(nested):
    np = pytest.importorskip("numpy")
    assert nested.find("binary", np.bool_(False)).pass_name == "binary-spin"
    with pytest.raises(TypeError) as info:
        nested.find("binary", 1)
    assert info.value.__notes__ == ["while processing 'exact'"]
    with pytest.raises(TypeError) as info:
        nested.find(b"binary", True)
    assert info.value.__notes__ == ["while processing 'query'"]
    assert nested.find(query="binary", exact=True).name == "binary"


def test_encode_decode(nested):
    assert nested.encode() == nested.encode(True, 3) == nested.encode(compress=True, level=3)
    plain = nested.encode(False)
    assert plain == nested.encode(None) == nested.encode(False, 19) == nested.encode(None, None)
    assert plain != nested.encode()
    for blob in [nested.encode(), plain, nested.encode(True, 19)]:
        back = R.decode(blob)
        assert back.encode(False) == plain
        assert kinds(back.entries) == kinds(nested.entries)
        assert back.entries[1].record.entries[1].pass_id == "orvela::binary"
        assert back.entries[3].artifact.data == b"xyz"
    assert R.decode(rb.message([])).entries == []


def test_decode_failures(nested):
    with pytest.raises(TypeError) as info:
        R.decode(bytearray(nested.encode()))
    assert info.value.__notes__ == ["while processing 'data'"]
    with pytest.raises(TypeError):
        R.decode("text")
    with pytest.raises(OSError) as info:
        R.decode(truncated_frame(nested.encode()))
    assert type(info.value) is OSError and "incomplete frame" in str(info.value)
    with pytest.raises(_ov.PyDecodeError) as info:
        R.decode(rb.message([b"\x0a\x0fPassEntry::Nope"]))
    assert str(info.value) == "decoding failed: Matching variant not found"


def truncated_frame(blob):
    """The compressed blob with its zstd frame cut short inside intact envelopes."""

    def length_field(data, tag):
        assert data[0] == tag
        n, shift, i = 0, 0, 1
        while True:
            n |= (data[i] & 0x7F) << shift
            shift += 7
            i += 1
            if data[i - 1] < 0x80:
                return data[i : i + n]

    compressed = length_field(blob, 0x12)
    assert compressed[:2] == b"\x08\x01"
    frame = length_field(compressed[2:], 0x12)[:-3]
    inner = b"\x08\x01" + rb._field(2, frame)
    return rb._field(2, inner)


# ---- entry classes ----

def erased():
    return rb.record(rb.transform("t", tag="tag", data=b"dd")).entries[0].artifact


@pytest.mark.parametrize(
    "cls, doc",
    [
        (E.Transform, "Transform(pass_id, pass_name, artifact)\n--\n\nA transformation pass entry"),
        (E.Analysis, "Analysis(pass_name)\n--\n\nAn analysis pass (no artifact, not reversed)"),
        (E.MetaAnalysis,
         "MetaAnalysis(pass_name)\n--\n\nA meta-analysis pass (no artifact, not reversed)"),
        (E.Pipeline, "Pipeline(name, record)\n--\n\nA nested sub-pipeline"),
        (E.ControlFlow, "ControlFlow(pass_name, name, record)\n--\n\n"
                        "A nested sub-pipeline originating from a ControlFlow"),
        (E.Composite, "Composite(pass_id, pass_name, artifact)\n--\n\n"),
    ],
)
def test_variant_classes(cls, doc):
    signature, text = doc.split("\n--\n\n")
    assert cls.__text_signature__ == signature[signature.index("("):]
    assert cls.__doc__ == text
    assert issubclass(cls, E) and cls.__base__ is E
    assert cls.__qualname__ == "PyPassEntry." + cls.__name__
    assert not hasattr(_ov, cls.__name__)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_base_class():
    assert E.__doc__ is None
    assert [n for n in vars(E) if n[0].isupper()] == [
        "Transform", "Analysis", "MetaAnalysis", "Pipeline", "ControlFlow", "Composite"]
    with pytest.raises(TypeError):
        E()
    assert issubclass(type("Sub", (E,), {}), E)


def test_constructors_and_text():
    a = erased()
    rec = rb.record(rb.analysis("a"), rb.analysis("b"))
    cases = [
        (E.Transform("id", "tname", a), "TransformEntry(tname)"),
        (E.Analysis("an"), "AnalysisEntry(an)"),
        (E.MetaAnalysis("meta"), "MetaAnalysisEntry(meta)"),
        (E.Pipeline("pipe", rec), "PipelineEntry(pipe)"),
        (E.ControlFlow("cfpass", "plan", rec), "ControlFlowEntry(cfpass)"),
        (E.Composite(pass_id="id", pass_name="comp", artifact=a), "CompositeEntry(comp)"),
    ]
    for entry, text in cases:
        assert str(entry) == text
    t = cases[0][0]
    assert (t.pass_id, t.artifact.type_tag, t.artifact.data) == ("id", "tag", b"dd")
    assert len(cases[3][0].record.entries) == 2
    assert E.Analysis("").pass_name == "" and str(E.Pipeline("", rec)) == "PipelineEntry()"
    assert repr(cases[1][0]).startswith("<builtins.Analysis object")


def test_match_statement():
    a = erased()
    match E.Transform("id", "name", a):
        case E.Transform(pass_id, pass_name, artifact):
            assert (pass_id, pass_name, artifact.type_tag) == ("id", "name", "tag")
        case _:
            pytest.fail("no match")
    assert E.ControlFlow.__match_args__ == ("pass_name", "name", "record")
    assert E.Analysis.__match_args__ == ("pass_name",)


@pytest.mark.parametrize(
    "make, note, message",
    [
        (lambda a, r: E.Transform("i", "n", object()), "artifact",
         "'object' object is not an instance of 'PyErasedArtifact'"),
        (lambda a, r: E.Composite("i", "n", None), "artifact",
         "'None' is not an instance of 'PyErasedArtifact'"),
        (lambda a, r: E.Pipeline("p", []), "record",
         "'list' object is not an instance of 'PyTransformationRecord'"),
        (lambda a, r: E.ControlFlow("p", 5, r), "name", "'int' object is not an instance of 'str'"),
        (lambda a, r: E.Analysis(), None, None),
    ],
)
def test_constructor_errors(make, note, message):
    with pytest.raises(TypeError) as info:
        make(erased(), rb.record())
    if note:
        assert str(info.value) == message
        assert info.value.__notes__ == [f"while processing '{note}'"]


def test_erased_artifact_class():
    a = erased()
    cls = type(a)
    assert cls.__name__ == "PyErasedArtifact" and not hasattr(_ov, "PyErasedArtifact")
    assert cls.type_tag.__doc__ == "Artifact type identifier used for downcasting during restoration."
    assert cls.data.__doc__ == "Serialized artifact payload."
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert a.data is not a.data and a.data == b"dd"


# ---- mapping solutions back ----

def test_backward_through_analyses_only():
    import transform_models as tm

    m = tm.spins()
    sol = _ov.PySolution.from_dicts([{"s": 1, "t": -1}], None, m, None, None, None, None, None)
    record = rb.record(rb.analysis("a"), rb.meta_analysis("b"), rb.pipeline("p", [rb.analysis("c")]))
    back = record.backward(sol)
    assert back is not sol and back.samples.tolist() == sol.samples.tolist()
    assert back.variable_names == sol.variable_names
    assert R.backward.__text_signature__ == "($self, solution)"
    with pytest.raises(TypeError) as info:
        record.backward(solution=None)
    assert info.value.__notes__ == ["while processing 'solution'"]


def test_backward_failures():
    import transform_models as tm

    sol = _ov.PySolution.from_dicts([{"s": 1, "t": -1}], None, tm.spins(), None, None, None, None,
                                    None)
    with pytest.raises(_ov.PyTransformError) as info:
        rb.record(rb.analysis("a"), rb.transform("x", id="orvela::nope")).backward(sol)
    assert str(info.value) == "transformation error: unregistered pass for backwards 'orvela::nope'"
    assert not hasattr(info.value, "record")
    with pytest.raises(_ov.PyTransformError) as info:
        rb.record(rb.transform("binary-spin", tag="orvela::change-sense")).backward(sol)
    assert str(info.value) == ("transformation error: artifact type mismatch: expected "
                               "'orvela::binary-spin', found 'orvela::change-sense'")
