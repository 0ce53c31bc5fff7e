"""Hand-written transformation record messages, for records no run has made."""

from orvela import _ov


def _varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def _field(number, payload):
    if isinstance(payload, str):
        payload = payload.encode()
    return _varint(number << 3 | 2) + _varint(len(payload)) + payload


def _entry(kind, name, id=None, content=None):
    out = _field(1, "PassEntry::" + kind)
    if id is not None:
        out += _field(2, id)
    out += _field(3, name)
    if content is not None:
        out += _field(4, content)
    return out


def _artifact(tag, data):
    return _field(1, tag) + _field(2, data)


def message(entries):
    """The bare `SerTransformationRecord` of encoded entries."""
    return b"".join(_field(1, e) for e in entries)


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
