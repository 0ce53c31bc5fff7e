"""Protobuf wire form written by hand: length-delimited fields, and the transformation record's
entries and messages built from them, for bytes no encoder of ours would write."""


def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        if not n:
            out.append(low)
            return bytes(out)
        out.append(low | 0x80)


def field(number, payload):
    """A length-delimited field; a str payload is written as UTF-8."""
    if isinstance(payload, str):
        payload = payload.encode()
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def entry(kind, name, id=None, content=None):
    """A record entry of kind `PassEntry::<kind>`."""
    out = field(1, "PassEntry::" + kind)
    if id is not None:
        out += field(2, id)
    out += field(3, name)
    if content is not None:
        out += field(4, content)
    return out


def artifact(tag, data):
    return field(1, tag) + field(2, data)


def message(entries):
    """The bare `SerTransformationRecord` of encoded entries."""
    return b"".join(field(1, e) for e in entries)
