"""A small blob whose zstd frame holds a great many zeros, or copies of another byte: the frame is
written by hand as runs (RLE blocks of 128 KiB, four bytes each), so gigabytes take tens of
kilobytes, and no decoder learns the size before it has decompressed it (the frame leaves its
content size out). Zeros end a reader at its first key; a byte such as 0x28 (the key of field 5
as a varint, whose value is 0x28 again) reads as a message of a billion fields that no reader
knows, which every reader skips to the end."""

from wire_bytes import field, varint

_BLOCK = 1 << 17


def zero_frame(size):
    """One zstd frame of `size` zeros (rounded down to whole blocks)."""
    return run_frame(size, 0)


def run_frame(size, byte):
    """One zstd frame of `size` copies of `byte` (rounded down to whole blocks)."""
    blocks = size // _BLOCK
    # Magic number, a header without content size, and a window of one block.
    frame = bytearray(b"\x28\xb5\x2f\xfd\x00\x38")
    for k in range(blocks):
        last = k == blocks - 1
        header = last | 1 << 1 | _BLOCK << 3  # an RLE block of _BLOCK bytes
        frame += header.to_bytes(3, "little") + bytes([byte])
    return bytes(frame)


def zero_blob(size, version=1):
    """The top-level envelopes (`SerVersioned` with `version`, compressed `SerCompressed`) around
    `zero_frame(size)`: what `encode(True)` of any object would look like."""
    return run_blob(size, 0, version)


def run_blob(size, byte, version=1):
    """`zero_blob` of `run_frame(size, byte)`."""
    compressed = varint(1 << 3) + varint(1) + field(2, run_frame(size, byte))
    versioned = (varint(1 << 3) + varint(version)) if version else b""
    return versioned + field(2, compressed)
