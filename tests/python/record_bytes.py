"""Hand-written transformation record messages, for records no run has made."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python"))
from wire_bytes import artifact as _artifact  # noqa: E402
from wire_bytes import entry as _entry  # noqa: E402
from wire_bytes import field as _field  # noqa: E402,F401
from wire_bytes import message  # noqa: E402,F401

from orvela import _ov  # noqa: E402


def transform(name, id=None, tag=None, data=b""):
    id = id if id is not None else "orvela::" + name
    return _entry("Transform", name, id, _artifact(tag if tag is not None else id, data))


def composite(name, id="orvela::PyCompositePassAdapter", tag="", data=b""):
    return _entry("Composite", name, id, _artifact(tag, data))


def analysis(name):
    return _entry("Analysis", name)


def meta_analysis(name):
    return _entry("MetaAnalysis", name)


def pipeline(name, entries):
    return _entry("Pipeline", name, content=message(entries))


def control_flow(pass_name, name, entries):
    return _entry("ControlFlow", name, pass_name, message(entries))


def record(*entries):
    """A `PyTransformationRecord` holding the entries (read from the bare message)."""
    return _ov.PyTransformationRecord.decode(message(entries))
