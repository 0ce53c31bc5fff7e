"""Ctrl-C while a text translator reads or writes a large model: the signal handler's exception
is raised, no model is returned, and no file is written or changed."""

import os

import pytest

from orvela import _ov

from helpers import CtrlC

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
    with pytest.raises(KeyboardInterrupt) as info:
        with CtrlC(raising(raised), delay=0.005):
            translator.to_ov(source)
    assert info.value is raised


@pytest.mark.parametrize("translator, text", TEXTS)
def test_ctrl_c_stops_a_long_write_and_leaves_the_file(tmp_path, translator, text):
    model = translator.to_ov(text(ROWS))
    out = tmp_path / "out"
    out.write_text("old")
    for filepath in [None, out, tmp_path / "new"]:
        with pytest.raises(KeyboardInterrupt):
            with CtrlC(delay=0.005):
                translator.from_ov(model, filepath)
    assert out.read_text() == "old"
    assert os.listdir(tmp_path) == ["out"]
