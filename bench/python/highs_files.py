"""LP and MPS texts read by HiGHS beside the readers here, for the texts where the two once read
different models: MPS texts the writer makes of models whose rows and columns bear the names of
its own sets and objective row (RHS1, BND1, OBJ, in any letter case), and LP texts with brackets
against names, divisions and powers. Each workload prints how many texts both read as the same
model, how many one of them refuses, and every text both read as different models; it exits
non-zero when there is one. Without HiGHS (highspy, in the peers environment) it only says so."""

import math
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, try_import, workload  # noqa: E402

from orvela import _ov  # noqa: E402

highspy = try_import("highspy")
V = _ov.PyVtype


def side(value, unbounded):
    """A bound as a number: an unbounded side is the infinity given."""
    return unbounded if value is _ov.PyUnbounded else float(value)


def terms(expression):
    """Linear coefficients by name, products by name pair, and the constant of an expression."""
    linear, quadratic = {}, {}
    for key, coefficient in expression.items():
        kind = type(key).__name__
        if kind == "PyLinear":
            linear[key.var.name] = linear.get(key.var.name, 0.0) + coefficient
        elif kind == "PyQuadratic":
            pair = tuple(sorted((key.var_a.name, key.var_b.name)))
            quadratic[pair] = quadratic.get(pair, 0.0) + coefficient
    return linear, quadratic, expression.get_offset()


def ours(model):
    """A model as a comparable record: columns, objective and rows by name."""
    linear, quadratic, offset = terms(model.objective)
    columns = {}
    for v in model.environment.variables():
        columns[v.name] = (side(v.bounds.lower, -math.inf), side(v.bounds.upper, math.inf),
                           linear.get(v.name, 0.0))
    rows = {}
    for name, c in model.constraints:
        row_linear, _, row_offset = terms(c.lhs)
        rhs = c.rhs - row_offset
        bounds = {"PyComparator.Le": (-math.inf, rhs), "PyComparator.Ge": (rhs, math.inf),
                  "PyComparator.Eq": (rhs, rhs)}[str(c.comparator)]
        rows[name] = bounds + (dict(sorted((k, v) for k, v in row_linear.items() if v != 0.0)),)
    sense = 1.0 if model.sense is _ov.PySense.Min else -1.0
    return (columns, {k: v for k, v in quadratic.items() if v != 0.0}, offset, rows, sense)


def theirs(path):
    """HiGHS's reading of a file as the same record, or None when it refuses the file."""
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    if h.readModel(str(path)) != highspy.HighsStatus.kOk:
        return None
    lp = h.getLp()
    names = list(lp.col_names_)
    columns = {name: (float(lp.col_lower_[j]), float(lp.col_upper_[j]), float(lp.col_cost_[j]))
               for j, name in enumerate(names)}
    rows = {name: (float(lp.row_lower_[i]), float(lp.row_upper_[i]), {}) for i, name in enumerate(lp.row_names_)}
    row_names = list(lp.row_names_)
    matrix = lp.a_matrix_
    for j in range(len(names)):
        for k in range(matrix.start_[j], matrix.start_[j + 1]):
            if matrix.value_[k] != 0.0:
                rows[row_names[matrix.index_[k]]][2][names[j]] = float(matrix.value_[k])
    rows = {name: (lo, up, dict(sorted(coefficients.items()))) for name, (lo, up, coefficients) in rows.items()}
    quadratic = {}
    hessian = h.getModel().hessian_
    for j in range(hessian.dim_):
        for k in range(hessian.start_[j], hessian.start_[j + 1]):
            i, value = hessian.index_[k], float(hessian.value_[k])
            if value != 0.0:
                pair = tuple(sorted((names[i], names[j])))
                quadratic[pair] = quadratic.get(pair, 0.0) + (0.5 * value if i == j else value)
    sense = -1.0 if h.getModel().lp_.sense_ == highspy.ObjSense.kMaximize else 1.0
    return (columns, quadratic, float(lp.offset_), rows, sense)


def compare(name, cases, read_ours, suffix):
    """Reads every text both ways and prints the tally and every text read as two models."""
    if highspy is None:
        print(f"{name:<44} skipped: highspy is not importable (bench/peers installs it)", flush=True)
        return
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ov_highs_"))
    same = refused_here = refused_there = 0
    differ = []
    try:
        for label, text in cases:
            path = folder / f"case{suffix}"
            path.write_text(text)
            try:
                here = ours(read_ours(text))
            except _ov.PyTranslationError:
                here = None
            there = theirs(path)
            if here is None:
                refused_here += 1
            elif there is None:
                refused_there += 1
            elif here == there:
                same += 1
            else:
                differ.append((label, here, there))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{name:<44} {len(cases):<16} {same} same, {refused_here} refused here, "
          f"{refused_there} refused by HiGHS, {len(differ)} read as two models", flush=True)
    for label, here, there in differ:
        print(f"  {label}\n    here:  {here}\n    HiGHS: {there}", flush=True)
    if differ:
        sys.exit(1)


# Rows and columns bearing the writer's set names and objective row name, alone and together.
SET_NAME_CASES = [
    (["RHS1"], ["x"]), (["rhs1"], ["x"]), (["Rhs1", "RHS1_"], ["x"]), (["RHS1__"], ["x"]),
    (["c"], ["BND1"]), (["c"], ["bnd1", "BnD1_"]), (["OBJ", "RHS1"], ["BND1", "OBJ"]),
    (["OBJ", "OBJ_", "RHS1", "RHS1_", "obj"], ["BND1", "OBJ", "RHS1", "bnd1_"]),
    (["BND1", "obj"], ["RHS1", "x"]), (["RHS", "RHS1x", "RHS2"], ["BND", "BND1x", "bnd2"]),
]


def set_name_texts():
    texts = []
    for rows, columns in SET_NAME_CASES:
        m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
        variables = [m.add_variable(name, V.Real, -1.5, 5.0) for name in columns]
        m.objective = _ov.quicksum([2.0 * v for v in variables]) + 1.0
        for k, name in enumerate(rows):
            m.add_constraint(variables[0] + (k + 1) * variables[-1] >= 1.0 + k, name)
        texts.append((f"rows {rows}, columns {columns}", _ov.PyMpsTranslator.from_ov(m)))
    return texts


@workload("highs.mps_writer_set_names")
def mps_writer_set_names(name):
    compare(name, set_name_texts(), _ov.PyMpsTranslator.to_ov, ".mps")


# Objectives that one reader once read as another model, and texts both read.
LP_OBJECTIVES = [
    "2 x) + y", "2 x)z + y", "x]z", "[ 2 x) * y - 1 z ^ 2 ] / 2", "[ x ^ 2 ] / 2 / 2", "x ^ -2 + y",
    "x ^ +2 + y", "2 ^ -1 x", "x ^ * 2", "x ^ 1", "1e5.5 x", "(x + y)", "[ x * y ]z", "__dummy + x",
    "2 x + 3 y", "[ 2 x * y - 1 z ^ 2 ] / 2 + x", "[ x ^ 2 ] / 2", "[ 4 x * y ] / 2.0 - z",
]


@workload("highs.lp_reader_expressions")
def lp_reader_expressions(name):
    cases = [(text, f"Minimize\n obj: {text}\nSubject To\n c1: x + y >= 1\nEnd\n") for text in LP_OBJECTIVES]
    compare(name, cases, _ov.PyLpTranslator.to_ov, ".lp")


if __name__ == "__main__":
    main()
