"""A small blob whose zstd frame holds a great many zeros: the frame is written by hand as runs
(RLE blocks of 128 KiB, four bytes each), so gigabytes take tens of kilobytes, and no decoder
learns the size before it has decompressed it (the frame leaves its content size out)."""

_BLOCK = 1 << 17


def _varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        if not n:
            out.append(low)
            return bytes(out)
        out.append(low | 0x80)


def _field(number, payload):
    return _varint(number << 3 | 2) + _varint(len(payload)) + payload


def zero_frame(size):
    """One zstd frame of `size` zeros (rounded down to whole blocks)."""
    blocks = size // _BLOCK
    # Magic number, a header without content size, and a window of one block.
    frame = bytearray(b"\x28\xb5\x2f\xfd\x00\x38")
    for k in range(blocks):
        last = k == blocks - 1
        header = last | 1 << 1 | _BLOCK << 3  # an RLE block of _BLOCK bytes
        frame += header.to_bytes(3, "little") + b"\x00"
    return bytes(frame)


def zero_blob(size, version=1):
    """The top-level envelopes (`SerVersioned` with `version`, compressed `SerCompressed`) around
    `zero_frame(size)`: what `encode(True)` of any object would look like."""
    compressed = _varint(1 << 3) + _varint(1) + _field(2, zero_frame(size))
    versioned = (_varint(1 << 3) + _varint(version)) if version else b""
    return versioned + _field(2, compressed)
