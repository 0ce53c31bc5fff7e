"""The pass context class: construction, reading results back, capsules."""

import pytest

from orvela import _ov

C = _ov.PyPassContext


def test_class_surface():
    assert C.__text_signature__ == "()"
    assert C.require_analysis.__text_signature__ == "($self, key)"
    sub = type("Sub", (C,), {})
    assert type(sub()) is sub
    with pytest.raises(TypeError):
        C(1)


@pytest.mark.parametrize(
    "key",
    ["orvela::max-bias", "orvela::specs", "orvela::check-specs", "orvela::min-value-for-constraint",
     "orvela::check-infeasibile-constraints", "mine", ""],
)
def test_empty_context(key):
    with pytest.raises(_ov.PyTransformError) as info:
        C().require_analysis(key)
    assert str(info.value) == f"transformation error: missing analysis pass '{key}'"
    assert not hasattr(info.value, "record")


@pytest.mark.parametrize("key", [b"orvela::specs", _ov.PySpecsAnalysis(), _ov.PySpecsAnalysis, None])
def test_key_must_be_a_str(key):
    with pytest.raises(TypeError) as info:
        C().require_analysis(key)
    assert info.value.__notes__ == ["while processing 'key'"]


def test_capsules():
    ctx = C()
    capsule = ctx._to_capsule()
    assert type(capsule).__name__ == "PyCapsule"
    back = C._from_capsule(capsule)
    assert type(back) is C and back is not ctx
    sub = type("Sub", (C,), {})()
    assert type(C._from_capsule(sub._to_capsule())) is C
    with pytest.raises(ValueError):
        C._from_capsule(_ov.PyEnvironment()._to_capsule())
    assert C._from_capsule(capsule=capsule) is not None
