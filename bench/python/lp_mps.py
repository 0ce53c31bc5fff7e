"""LP and MPS from Python: a model of 10^5 variables whose 5·10^4 constraints hold 2·10^5
nonzeros, beside an objective over every variable, read from a str and from a file and written
to a str and to a file. Items are the nonzeros (objective and constraints). When they are
importable (never required), HiGHS (highspy), PuLP and dimod read and write the same files in
the same run; each prints its time over ours (above 1: we are faster)."""

import atexit
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, speedup, time_best, try_import, workload  # noqa: E402

from orvela import _ov  # noqa: E402

VARIABLES = 100_000
CONSTRAINTS = 50_000
ROW_TERMS = 4
ITEMS = VARIABLES + CONSTRAINTS * ROW_TERMS
REPEATS = 3


def lp_text():
    """Mostly real variables with assorted bounds, every tenth integer and every tenth binary."""
    objective = []
    for i in range(VARIABLES):
        c = 0.1 * (i % 97 + 1) if i % 3 == 0 else 1.0 + 0.25 * (i % 17)
        objective.append(f"{c!r} x{i}")
    rows = []
    for c in range(CONSTRAINTS):
        terms = []
        for k in range(ROW_TERMS):
            coefficient = -1.0 if k == 0 else 2.5 + k
            terms.append(f"{'-' if coefficient < 0 else '+'} {abs(coefficient)!r} x{(c * 7 + k * 24989) % VARIABLES}")
        sign = ("<=", ">=", "=")[c % 3]
        rows.append(f" c{c}: {' '.join(terms)} {sign} {c % 100 / 8.0!r}")
    bounds, generals, binaries = [], [], []
    for i in range(VARIABLES):
        if i % 10 == 3:
            bounds.append(f" 0 <= x{i} <= {i % 50 + 2}")
            generals.append(f"x{i}")
        elif i % 10 == 7:
            binaries.append(f"x{i}")
        elif i % 4 == 1:
            bounds.append(f" -1.5 <= x{i} <= 10.25")
    return "\n".join(["Maximize", " obj: " + " + ".join(objective), "Subject To", *rows, "Bounds",
                      *bounds, "Generals", " " + " ".join(generals), "Binaries",
                      " " + " ".join(binaries), "End"])


FOLDER = pathlib.Path(tempfile.mkdtemp(prefix="ov_bench_"))
atexit.register(shutil.rmtree, FOLDER, ignore_errors=True)
MODEL = _ov.PyLpTranslator.to_ov(lp_text())
TEXT = {"lp": _ov.PyLpTranslator.from_ov(MODEL), "mps": _ov.PyMpsTranslator.from_ov(MODEL)}
FILES = {}
for kind, text in TEXT.items():
    FILES[kind] = FOLDER / f"model.{kind}"
    FILES[kind].write_text(text)
TRANSLATORS = {"lp": _ov.PyLpTranslator, "mps": _ov.PyMpsTranslator}


highspy = try_import("highspy")
pulp = try_import("pulp")
dimod = try_import("dimod")


def highs():
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    return h


def peer_readers(kind):
    """(peer, fn reading FILES[kind]) of the importable peers that read this format."""
    path = str(FILES[kind])
    found = []
    if highspy is not None:
        found.append(("highspy", lambda: highs().readModel(path)))
    if pulp is not None and kind == "mps":
        found.append(("pulp", lambda: pulp.LpProblem.fromMPS(path)))
    if dimod is not None and kind == "lp":
        found.append(("dimod", lambda: dimod.lp.load(path)))
    return found


def peer_writers(kind):
    """(peer, fn writing the peer's model of FILES[kind] to a file) of the importable peers."""
    out = str(FOLDER / f"peer.{kind}")
    found = []
    if highspy is not None:
        h = highs()
        h.readModel(str(FILES[kind]))
        found.append(("highspy", lambda: h.writeModel(out)))
    if pulp is not None:
        _, problem = pulp.LpProblem.fromMPS(str(FILES["mps"]))
        write = problem.writeLP if kind == "lp" else problem.writeMPS
        found.append(("pulp", lambda: write(out)))
    if dimod is not None and kind == "lp":
        cqm = dimod.lp.load(str(FILES["lp"]))

        def dump():
            with open(out, "w") as f:
                dimod.lp.dump(cqm, f)

        found.append(("dimod", dump))
    return found


def read_workload(kind, source):
    def run(name):
        translator = TRANSLATORS[kind]
        argument = TEXT[kind] if source == "str" else FILES[kind]
        kept = []  # freeing the models is not part of reading
        ours = time_best(REPEATS, lambda: kept.append(translator.to_ov(argument)))
        report(name, f"{len(TEXT[kind]) / 1e6:.1f}MB", ours, ITEMS)
        if source == "file":
            for peer, fn in peer_readers(kind):
                speedup(name, peer, ours, time_best(REPEATS, fn))

    return run


def write_workload(kind, target):
    def run(name):
        translator = TRANSLATORS[kind]
        if target == "str":
            ours = time_best(REPEATS, lambda: translator.from_ov(MODEL))
        else:
            ours = time_best(REPEATS, lambda: translator.from_ov(MODEL, FOLDER / f"ours.{kind}"))
        report(name, f"{len(TEXT[kind]) / 1e6:.1f}MB", ours, ITEMS)
        if target == "file":
            for peer, fn in peer_writers(kind):
                speedup(name, peer, ours, time_best(REPEATS, fn))

    return run


for _kind in ["lp", "mps"]:
    for _place in ["str", "file"]:
        workload(f"python.{_kind}.read_{_place}")(read_workload(_kind, _place))
        workload(f"python.{_kind}.write_{_place}")(write_workload(_kind, _place))


if __name__ == "__main__":
    main()
