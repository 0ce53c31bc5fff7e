"""Built-in artifact classes and erased artifacts: properties, byte form, `restore()`, and the
envelope of Python-defined passes' artifacts."""

import struct

import pytest

from orvela import _ov
import record_bytes as rb

V = _ov.PyVtype


def erased(tag, data=b""):
    return rb.record(rb.transform("t", tag=tag, data=data)).entries[0].artifact


def restored(tag, data=b""):
    return erased(tag, data).restore()


SPIN_MESSAGE = (rb._field(1, "s") + rb._field(1, "t") + rb._field(2, "x_s") + rb._field(2, "x_t")
                + rb._field(3, "Spin") + rb._field(4, "Binary"))
SLACKS_MESSAGE = rb._field(1, "slack_c0") + rb._field(1, "slack_c1")


@pytest.mark.parametrize(
    "tag, data, name, properties",
    [
        ("orvela::binary-spin", SPIN_MESSAGE, "PyBinarySpinPassArtifact",
         {"map": {"s": "x_s", "t": "x_t"}, "old_vtype": V.Spin, "new_vtype": V.Binary}),
        ("orvela::change-sense", rb._field(2, rb._field(2, b"\x08\x01")),
         "PyChangeSensePassArtifact", {"did_change": True}),
        ("orvela::change-sense", b"", "PyChangeSensePassArtifact", {"did_change": False}),
        ("orvela::equality-constraints-to-quadratic-penalty", b"",
         "PyEqualityConstraintsToQuadraticPenaltyArtifact", {}),
        ("orvela::ge-to-le-constraints", b"", "PyArtifact", {}),
        ("orvela::ge-to-le-constraints", b"anything", "PyArtifact", {}),
        ("orvela::integer-to-binary", b"", "PyArtifact", {"varmap": {}, "offsetmap": {}}),
        ("orvela::reduce-inverted-binary", b"\x00", "PyReduceInvertedBinaryPassArtifact", {}),
        # le-to-eq's slack names travel under the equality penalty's tag.
        ("orvela::equality-constraints-to-quadratic-penalty", SLACKS_MESSAGE, "PyArtifact",
         {"slackvars": ["slack_c0", "slack_c1"]}),
    ],
)
def test_restore_and_round_trip(tag, data, name, properties):
    artifact = restored(tag, data)
    cls = type(artifact)
    assert cls.__name__ == name and cls.__module__ == "builtins"
    for attribute, value in properties.items():
        assert getattr(artifact, attribute) == value
    back = cls.deserialize(artifact.serialize())
    assert type(back) is cls
    for attribute, value in properties.items():
        assert getattr(back, attribute) == value
    if not properties:
        assert artifact.serialize() == b"" and type(cls.deserialize(b"\x01\x02")) is cls


def test_class_surfaces():
    classes = {type(restored(tag, data)) for tag, data in [
        ("orvela::binary-spin", SPIN_MESSAGE), ("orvela::change-sense", b""),
        ("orvela::equality-constraints-to-quadratic-penalty", b""),
        ("orvela::equality-constraints-to-quadratic-penalty", SLACKS_MESSAGE),
        ("orvela::ge-to-le-constraints", b""), ("orvela::integer-to-binary", b""),
        ("orvela::reduce-inverted-binary", b"")]}
    assert len(classes) == 7
    assert sorted(c.__name__ for c in classes).count("PyArtifact") == 3
    for cls in classes:
        assert not hasattr(_ov, cls.__name__) or cls.__name__ == "PyArtifact" and not hasattr(_ov, "PyArtifact")
        assert cls.__doc__ is None
        assert cls.serialize.__text_signature__ == "($self)"
        assert cls.deserialize.__text_signature__ == "($cls, buf)"
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
        with pytest.raises(TypeError) as info:
            cls.deserialize(bytearray())
        assert info.value.__notes__ == ["while processing 'buf'"]
        if cls.__name__ != "PyBinarySpinPassArtifact":  # its type names must be present
            assert type(cls.deserialize(buf=b"")) is cls


def test_properties_are_copies():
    artifact = restored("orvela::binary-spin", SPIN_MESSAGE)
    first = artifact.map
    first["s"] = "changed"
    assert artifact.map == {"s": "x_s", "t": "x_t"} and artifact.map is not artifact.map
    slacks = restored("orvela::equality-constraints-to-quadratic-penalty", SLACKS_MESSAGE)
    slacks.slackvars.append("x")
    assert slacks.slackvars == ["slack_c0", "slack_c1"]


@pytest.mark.parametrize(
    "tag, data, message",
    [
        ("orvela::binary-spin", b"\xff", "failed to restore artifact for tag: orvela::binary-spin"),
        ("orvela::binary-spin", rb._field(3, "Spun"),
         "failed to restore artifact for tag: orvela::binary-spin"),
        ("orvela::integer-to-binary", b"\x0a\x05", "failed to restore artifact for tag: orvela::integer-to-binary"),
        ("orvela::nope", b"", "failed to restore artifact for tag: orvela::nope"),
        ("", b"", "failed to restore artifact for tag: "),
        ("orvela::PyTransformationPassAdapterArtifact", b"PTA1",
         "failed to restore artifact for tag: orvela::PyTransformationPassAdapterArtifact"),
    ],
)
def test_restore_failures(tag, data, message):
    with pytest.raises(_ov.PyOrvelaError) as info:
        restored(tag, data)
    assert type(info.value) is _ov.PyOrvelaError
    assert str(info.value) == f"internal Orvela error: '{message}'"
    assert info.value.__cause__ is None


def test_deserialize_failures():
    spin = type(restored("orvela::binary-spin", SPIN_MESSAGE))
    with pytest.raises(_ov.PyTransformError) as info:
        spin.deserialize(rb._field(3, "Spun"))
    assert str(info.value) == "transformation error: decoding failed: Matching variant not found"
    with pytest.raises(_ov.PyTransformError) as info:
        spin.deserialize(b"\xff")
    assert str(info.value).startswith("transformation error: decoding failed: ")


# ---- the envelope of Python-defined passes' artifacts ----

def field(data):
    data = data.encode() if isinstance(data, str) else data
    return struct.pack(">I", len(data)) + data


def envelope(module, qualname, data, pass_module=__name__, pass_qualname="MinePass",
             version=1, pass_version=1, tail=b""):
    inner = b"PTB1" + bytes([pass_version]) + field(pass_module) + field(pass_qualname) + tail
    return b"PTA1" + bytes([version]) + field(module) + field(qualname) + field(data) + field(inner) + tail


class MinePass(_ov.PyTransformationPass):
    """The pass class an envelope names."""


class Rebuilt:
    """An artifact class found again by its module and name."""

    calls = []

    def __init__(self, data):
        self.data = data

    def serialize(self):
        return self.data

    @classmethod
    def deserialize(cls, data):
        cls.calls.append(data)
        return cls(data)


class Outer:
    class Inner(Rebuilt):
        pass


not_a_class = Rebuilt(b"")


def test_envelope_restores_python_artifact():
    Rebuilt.calls.clear()
    tag = "orvela::PyTransformationPassAdapterArtifact"
    artifact = restored(tag, envelope(__name__, "Rebuilt", b"\x00payload", tail=b"extra"))
    cls = type(artifact)
    assert cls.__name__ == "PyTransformationPassAdapterArtifact" and cls.__doc__ is None
    assert [n for n in dir(artifact) if not n.startswith("__")] == []
    assert Rebuilt.calls == [b"\x00payload"] and type(Rebuilt.calls[0]) is bytes
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize(
    "data",
    [
        b"PTA1",
        b"PTA1\x02",
        b"PTA1\x01\x00\x00",
        b"PTA1\x01\x00\x00\x00\x09abc",
        b"PTA1\x01" + field(b"\xc3\x28"),
        envelope(__name__, "Rebuilt", b"", version=2),
        envelope(__name__, "Rebuilt", b"", pass_version=0),
        envelope(__name__, "Outer.Inner", b""),  # nested classes are not found by name
        envelope("no_such_module_anywhere", "X", b""),
        envelope(__name__, "not_a_class", b""),  # only classes are called
        # only for a pass class of a Python-defined transformation or composite pass
        envelope(__name__, "Rebuilt", b"", pass_module="builtins", pass_qualname="object"),
        envelope(__name__, "Rebuilt", b"", pass_qualname="Rebuilt"),
        envelope(__name__, "Rebuilt", b"", pass_module="orvela._ov", pass_qualname="PyAnalysisPass"),
        envelope(__name__, "Rebuilt", b"", pass_qualname="not_a_class"),
    ],
)
def test_envelope_refusals(data):
    Rebuilt.calls.clear()
    with pytest.raises(_ov.PyOrvelaError) as info:
        restored("orvela::PyTransformationPassAdapterArtifact", data)
    assert str(info.value) == ("internal Orvela error: 'failed to restore artifact for tag: "
                               "orvela::PyTransformationPassAdapterArtifact'")
    assert Rebuilt.calls == []
