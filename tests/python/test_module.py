import orvela
from orvela import _ov


def test_version_and_abi():
    assert _ov.__version__ == "0.6.16-beta.4"
    assert _ov.__capsule_abi__ == 1
    assert orvela.__version__ == _ov.__version__


def test_all_lists_module_attributes_in_order():
    assert _ov.__all__[:2] == ["__version__", "__capsule_abi__"]
    for name in _ov.__all__:
        assert hasattr(_ov, name)
