"""Ctrl-C while a text translator reads or writes a large model: the signal handler's exception
is raised, no model is returned, and no file is written or changed. A read waiting on a FIFO
stops for a real SIGINT too."""

import os
import subprocess
import time

import pytest

from orvela import _ov

from helpers import CtrlC, thread_count

ROWS = 200_000


def lp_text(rows):
    lines = ["Minimize", " obj: " + " + ".join(f"{k % 7 + 1} x{k}" for k in range(rows)), "Subject To"]
    lines += [f" c{k}: x{k} + 2 x{(k + 1) % rows} <= {k % 11}" for k in range(rows)]
    return "\n".join(lines + ["End"])


def mps_text(rows):
    lines = ["NAME big", "ROWS", " N  OBJ"] + [f" L  c{k}" for k in range(rows)] + ["COLUMNS"]
    lines += [f"    x{k}  OBJ  1.0  c{k}  2.0" for k in range(rows)]
    lines += ["RHS"] + [f"    RHS1  c{k}  {k % 11}.0" for k in range(rows)] + ["ENDATA"]
    return "\n".join(lines)


TEXTS = [pytest.param(_ov.PyLpTranslator, lp_text, id="lp"),
         pytest.param(_ov.PyMpsTranslator, mps_text, id="mps")]


def raising(exception):
    def handler(signum, frame):
        raise exception
    return handler


@pytest.mark.parametrize("translator, text", TEXTS)
def test_ctrl_c_stops_a_long_read(translator, text):
    source = text(ROWS)
    raised = KeyboardInterrupt("from the handler")
    threads = thread_count()
    with pytest.raises(KeyboardInterrupt) as info:
        with CtrlC(raising(raised), delay=0.005):
            translator.to_ov(source)
    assert thread_count() == threads
    assert info.value is raised


@pytest.mark.parametrize("translator, text", TEXTS)
def test_ctrl_c_stops_a_long_write_and_leaves_the_file(tmp_path, translator, text):
    model = translator.to_ov(text(ROWS))
    out = tmp_path / "out"
    out.write_text("old")
    threads = thread_count()
    for filepath in [None, out, tmp_path / "new"]:
        with pytest.raises(KeyboardInterrupt):
            with CtrlC(delay=0.005):
                translator.from_ov(model, filepath)
        assert thread_count() == threads
    assert out.read_text() == "old"
    assert os.listdir(tmp_path) == ["out"]


# What a shell does with the FIFO: hold it open without writing, so that the read waits, or
# leave it alone, so that the open waits; then it sends SIGINT. Five seconds later it ends the
# wait, so that a read the signal fails to stop returns instead of hanging.
FIFO_SCRIPTS = {
    "read": "exec 3>{fifo}; sleep 0.5; kill -INT {pid}; sleep 5",
    "open": "sleep 0.5; kill -INT {pid}; sleep 5; exec 3>{fifo}",
}


@pytest.mark.parametrize("waiting", FIFO_SCRIPTS)
@pytest.mark.parametrize("translator", [_ov.PyLpTranslator, _ov.PyMpsTranslator])
def test_sigint_stops_a_read_waiting_on_a_fifo(tmp_path, translator, waiting, default_sigint):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    script = FIFO_SCRIPTS[waiting].format(fifo=fifo, pid=os.getpid())
    sender = subprocess.Popen(["sh", "-c", script])
    start = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            translator.to_ov(fifo)
    finally:
        sender.kill()
        sender.wait()
    assert time.monotonic() - start < 4
