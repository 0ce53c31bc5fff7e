"""Tiny benchmark harness for Python workloads, matching the C++ one's output."""

import ctypes
import resource
import sys
import time

_WORKLOADS = {}


def workload(name):
    def register(fn):
        _WORKLOADS[name] = fn
        return fn

    return register


def report(name, size, seconds, items):
    """Prints the one line of a workload: name, size, time per item, peak memory."""
    per_item = seconds / items
    if per_item < 1e-6:
        shown, unit = per_item * 1e9, "ns"
    elif per_item < 1e-3:
        shown, unit = per_item * 1e6, "us"
    elif per_item < 1.0:
        shown, unit = per_item * 1e3, "ms"
    else:
        shown, unit = per_item, "s"
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"{name:<44} {size:<16} {shown:10.2f} {unit}/item {peak:10.1f} MiB peak", flush=True)


def time_best(repeats, fn, limit=None):
    """Best time of `repeats` runs of fn(); no more runs once one took longer than `limit`."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
        if limit is not None and best > limit:
            break
    return best


def speedup(name, peer, ours, peer_seconds):
    """Prints a peer's time over ours: above 1 we are faster."""
    print(f"{name + '.' + peer + '_over_ours':<44} {'':<16} {peer_seconds / ours:10.2f} x", flush=True)


def try_import(module):
    """The module, or None when it is absent or fails to import."""
    try:
        return __import__(module)
    except Exception:  # noqa: BLE001  (absent or broken: skipped)
        return None


class _MallInfo2(ctypes.Structure):
    _fields_ = [(field, ctypes.c_size_t) for field in
                ["arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost"]]


def heap_bytes():
    """Bytes the C heap has handed out (small blocks and mapped ones)."""
    libc = ctypes.CDLL("libc.so.6")
    libc.mallinfo2.restype = _MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(_WORKLOADS))
        return
    for name, fn in _WORKLOADS.items():
        if len(sys.argv) < 2 or sys.argv[1] == name:
            fn(name)
