"""Ctrl-C while the LP and MPS translators read or write a file of 10^6 rows: the worst time from
a real SIGINT (sent by another process at nineteen points of the call) to the KeyboardInterrupt. The
size column counts the points that interrupted the call. An interrupted write leaves no temporary
and the old file, or the new one whole when the signal came after the replacement."""

import atexit
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import worst_latency  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

ROWS = 1_000_000
POINTS = 19
TRANSLATORS = {"lp": _ov.PyLpTranslator, "mps": _ov.PyMpsTranslator}
FOLDER = pathlib.Path(tempfile.mkdtemp(prefix="ov_bench_"))
atexit.register(shutil.rmtree, FOLDER, ignore_errors=True)


def lp_text():
    """Integers and reals, an objective over every variable, one constraint of two terms per
    variable."""
    lines = ["Minimize", " obj: " + " + ".join(f"{k % 7 + 1} x{k}" for k in range(ROWS)),
             "Subject To"]
    lines += [f" c{k}: x{k} + 2 x{(k + 1) % ROWS} <= {k % 11}" for k in range(ROWS)]
    lines += ["Bounds"] + [f" 0 <= x{k} <= {k % 9 + 1}" for k in range(ROWS)]
    lines += ["Generals", " " + " ".join(f"x{k}" for k in range(0, ROWS, 2)), "End"]
    return "\n".join(lines)


def size(hits):
    return f"{ROWS} rows {hits}/{POINTS}"


def write_latency(kind):
    def run(name):
        translator = TRANSLATORS[kind]
        model = _ov.PyLpTranslator.to_ov(lp_text())
        # A folder of its own, where an interrupted write must leave nothing but the target.
        folder = FOLDER / f"write_{kind}"
        folder.mkdir()
        target = folder / f"out.{kind}"

        def write():
            translator.from_ov(model, target)

        def reset():
            target.write_text("old")

        whole = time_best(1, write)
        written = target.stat().st_size

        def check(interrupted):
            # A SIGINT after the replacement is raised once the call has returned.
            assert os.listdir(folder) == [target.name], os.listdir(folder)
            now = target.stat().st_size
            assert (now in (3, written)) if interrupted else (now == written), now

        worst, hits = worst_latency(write, whole, POINTS, reset, check)
        report(name, size(hits), worst, 1)

    return run


def read_latency(kind):
    def run(name):
        translator = TRANSLATORS[kind]
        path = FOLDER / f"in.{kind}"
        translator.from_ov(_ov.PyLpTranslator.to_ov(lp_text()), path)

        # A model read is kept until the next call: freeing it is not part of reading.
        kept = []

        def read():
            kept.append(translator.to_ov(path))

        whole = time_best(1, read)
        worst, hits = worst_latency(read, whole, POINTS, kept.clear)
        report(name, size(hits), worst, 1)

    return run


for _kind in TRANSLATORS:
    workload(f"text_interrupt.{_kind}.write_file.ctrl_c_latency")(write_latency(_kind))
    workload(f"text_interrupt.{_kind}.read_file.ctrl_c_latency")(read_latency(_kind))


if __name__ == "__main__":
    main()
