"""LP and MPS texts read by HiGHS beside the readers here, for the texts where the two once read
different models: MPS texts the writer makes of models whose rows and columns bear the names of
its own sets and objective row (RHS1, BND1, OBJ, in any letter case), LP texts with brackets
against names, divisions and powers, and both texts of the models that passes and pipelines
make of small random models (left-side constants, odd row names), checked by optimum too. Each
workload prints how many texts both read as the same model, how many one of them refuses, and
every text both read as different models; it exits non-zero when there is one. Without HiGHS
(highspy, in the peers environment) it only says so."""

import itertools
import math
import os
import pathlib
import random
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
    """HiGHS's reading of a file as the same record, or None when it refuses the file. A reading
    with a warning is a reading: HiGHS warns of a constant it drops from a row's left side."""
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    if h.readModel(str(path)) not in (highspy.HighsStatus.kOk, highspy.HighsStatus.kWarning):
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



# ---- pass outputs of small random models ----

# Row names: plain ones, and white space of each kind inside, which HiGHS and dimod read as two
# words ("st k2" as the header "st" and a row "k2").
ROW_NAMES = ["c0", "c1", "k2", "st k2", "s.t. x", "a b", "a\u00a0b", "a\tb", "row\u3000two"]
# Integer ranges, most with a lower bound other than 0.
RANGES = [(1, 3), (-2, 1), (-1, 0), (2, 4), (0, 2)]


def random_model(seed):
    """1-4 variables (binary, spin, integer), a linear objective with a constant, and 1-2 linear
    rows, some with a constant left on their left side."""
    rng = random.Random(seed)
    m = _ov.PyModel("m", rng.choice([_ov.PySense.Min, _ov.PySense.Max]), _ov.PyEnvironment())
    variables = []
    for k in range(rng.randint(1, 4)):
        vtype = rng.choice([V.Binary, V.Spin, V.Integer, V.Integer])
        name = "pqrt"[k]
        variables.append(m.add_variable(name, V.Integer, *rng.choice(RANGES)) if vtype == V.Integer
                         else m.add_variable(name, vtype))
    objective = _ov.PyExpression.const(float(rng.randint(-3, 3)), m.environment)
    for v in variables:
        objective += rng.choice([-3, -2, -1, 1, 2, 3]) * v
    m.set_objective(objective)
    names = rng.sample(ROW_NAMES, 2) if rng.random() < 0.25 else ["c0", "c1"]
    for k in range(rng.randint(1, 2)):
        lhs = _ov.PyExpression.const(0.0, m.environment)
        for v in rng.sample(variables, rng.randint(1, len(variables))):
            lhs += rng.choice([-2, -1, 1, 2]) * v
        rhs = float(rng.randint(-2, 3))
        comparator = rng.choice([_ov.PyComparator.Le, _ov.PyComparator.Ge, _ov.PyComparator.Eq])
        constant = rng.choice([0, 0, -2, 1, 0.5])
        if constant:
            # A built constraint takes its left side's constant to the right; a substitution
            # leaves one on the left, as passes do.
            holder = m.add_variable(f"k{k}", V.Binary)
            m.add_constraint(_ov.PyConstraint(lhs + holder, rhs + constant, comparator), names[k])
            m.substitute(holder, _ov.PyExpression.const(float(constant), m.environment))
        else:
            m.add_constraint(_ov.PyConstraint(lhs, rhs, comparator), names[k])
    return m


def integer_from_one():
    """x + y == 2 with y an integer in [1, 3]: integer-to-binary writes y = 1 + y_b0 + y_b1."""
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    x, y = m.add_variable("x", V.Binary), m.add_variable("y", V.Integer, 1, 3)
    m.set_objective(x + 2 * y)
    m.add_constraint(x + y == 2, "c")
    return m


def spins_at_least_zero():
    """s + t >= 0 over spins: binary-spin writes s = 1 - 2 b_s."""
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    s, t = m.add_variable("s", V.Spin), m.add_variable("t", V.Spin)
    m.set_objective(s + t)
    m.add_constraint(s + t >= 0, "c")
    return m


def le_to_eq():
    return [_ov.PyMinValueForConstraintAnalysis(), _ov.PyLeToEqConstraintsPass()]


# The passes whose outputs are written: every one leaves binaries and integers only.
PIPELINES = {
    "to-binary-minimization": lambda: [_ov.PyToBinaryMinimizationPipeline()],
    "to-unconstrained": lambda: [_ov.PyToUnconstrainedBinaryPipeline(10.0)],
    "integer-to-binary, binary-spin": lambda: [_ov.PyIntegerToBinaryPass(),
                                               _ov.PyBinarySpinPass(V.Binary)],
    "binary-spin, le-to-eq": lambda: [_ov.PyBinarySpinPass(V.Binary), *le_to_eq()],
}


def used_names(model):
    names = set()
    for expression in [model.objective] + [c.lhs for _, c in model.constraints]:
        linear, quadratic, _ = terms(expression)
        names.update(n for n, value in linear.items() if value != 0.0)
        names.update(n for pair, value in quadratic.items() if value != 0.0 for n in pair)
    return names


def value(expression, point):
    """The expression at a point (values by name)."""
    total = expression.get_offset()
    for key, coefficient in expression.items():
        kind = type(key).__name__
        if kind == "PyLinear":
            total += coefficient * point[key.var.name]
        elif kind == "PyQuadratic":
            total += coefficient * point[key.var_a.name] * point[key.var_b.name]
    return total


def enumerated_optimum(model):
    """The best objective over every point of the used variables' domains that meets every row,
    or None when none does. The passes leave binaries and bounded integers only."""
    names = sorted(used_names(model))
    domains = []
    for name in names:
        v = next(v for v in model.environment.variables() if v.name == name)
        lo, up = side(v.bounds.lower, -math.inf), side(v.bounds.upper, math.inf)
        if v.vtype not in (V.Binary, V.Integer) or not math.isfinite(lo) or not math.isfinite(up):
            raise AssertionError(f"variable '{name}' of type {v.vtype} has no finite domain")
        domains.append(range(int(lo), int(up) + 1))
    best = None
    rows = [c for _, c in model.constraints]
    for values in itertools.product(*domains):
        point = dict(zip(names, values))
        if not all(holds(c, value(c.lhs, point)) for c in rows):
            continue
        objective = value(model.objective, point)
        if best is None or (objective < best if model.sense is _ov.PySense.Min else objective > best):
            best = objective
    return best


def holds(c, lhs):
    tolerance = 1e-9 * max(1.0, abs(c.rhs))
    comparator = str(c.comparator)
    if comparator == "PyComparator.Le":
        return lhs <= c.rhs + tolerance
    if comparator == "PyComparator.Ge":
        return lhs >= c.rhs - tolerance
    return abs(lhs - c.rhs) <= tolerance


def highs_optimum(path):
    """HiGHS's optimum of a file it reads, or None when it finds the model infeasible."""
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.readModel(str(path))
    h.run()
    status = h.getModelStatus()
    if status == highspy.HighsModelStatus.kInfeasible:
        return None
    if status != highspy.HighsModelStatus.kOptimal:
        return f"status {h.modelStatusToString(status)}"
    return h.getInfo().objective_function_value


def used_record(record, used, integers):
    """A record restricted to the used columns, each marked integer or not: LP files keep unused
    integer columns, MPS files none."""
    columns, quadratic, offset, rows, sense = record
    columns = {name: bounds + (name in integers,) for name, bounds in columns.items() if name in used}
    return (columns, quadratic, offset, rows, sense)


def highs_integers(path):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.readModel(str(path))
    lp = h.getLp()
    return {name for name, kind in zip(lp.col_names_, lp.integrality_)
            if kind == highspy.HighsVarType.kInteger}


@workload("highs.pass_outputs")
def pass_outputs(name, seeds=range(400)):
    """Each pass output written as LP and MPS: HiGHS reads every text the writers write, with the
    rows and columns the model holds, and finds the optimum that enumeration finds (an output with
    a quadratic objective, which HiGHS does not solve over integers, by its rows alone)."""
    if highspy is None:
        print(f"{name:<44} skipped: highspy is not importable (bench/peers installs it)", flush=True)
        return
    folder = pathlib.Path(tempfile.mkdtemp(prefix="ov_highs_"))
    formats = {".lp": _ov.PyLpTranslator, ".mps": _ov.PyMpsTranslator}
    # By format: texts, same, refused here, refused by HiGHS, texts with a left-side constant.
    tally = {suffix: [0, 0, 0, 0, 0] for suffix in formats}
    refused_by_pass = 0
    differ, refused = [], []
    try:
        models = [("integer from 1", integer_from_one), ("spins at least 0", spins_at_least_zero)]
        models += [(f"seed {seed}", lambda seed=seed: random_model(seed)) for seed in seeds]
        for model_label, model in models:
            for label, steps in PIPELINES.items():
                try:
                    out = _ov.PyPassManager(steps()).run(model()).model
                except Exception:  # noqa: BLE001  (a pass refusing a model is no text)
                    refused_by_pass += 1
                    continue
                used = used_names(out)
                integers = {v.name for v in out.environment.variables()
                            if v.vtype in (V.Binary, V.Integer)}
                expected = used_record(ours(out), used, integers)
                linear_objective = not expected[1]
                optimum = enumerated_optimum(out) if linear_objective else None
                with_constant = any(c.lhs.get_offset() != 0.0 for _, c in out.constraints)
                for suffix, translator in formats.items():
                    counts = tally[suffix]
                    try:
                        text = translator.from_ov(out)
                    except _ov.PyTranslationError:
                        counts[2] += 1
                        continue
                    counts[0] += 1
                    counts[4] += with_constant
                    path = folder / f"case{suffix}"
                    path.write_text(text)
                    there = theirs(path)
                    if there is None:
                        counts[3] += 1
                        refused.append((f"{model_label}, {label}, {suffix}", text))
                        continue
                    there = used_record(there, used, highs_integers(path))
                    found = highs_optimum(path) if linear_objective else optimum
                    same_optimum = (found is None) == (optimum is None) and (
                        optimum is None or (isinstance(found, float) and
                                            abs(found - optimum) <= 1e-6 * max(1.0, abs(optimum))))
                    if there == expected and same_optimum:
                        counts[1] += 1
                    else:
                        differ.append((f"{model_label}, {label}, {suffix}", text, expected, there,
                                       optimum, found))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    texts = sum(counts[0] for counts in tally.values())
    print(f"{name:<44} {texts:<16} {refused_by_pass} models refused by a pass", flush=True)
    for suffix, (written, same, here, there, constants) in tally.items():
        two = sum(1 for d in differ if d[0].endswith(suffix))
        print(f"  {suffix[1:].upper():<4} {written} texts ({constants} of rows with a left-side "
              f"constant): {same} same, {here} refused here, {there} refused by HiGHS, {two} read "
              f"as two models", flush=True)
    for label, text, expected, there, optimum, found in differ[:5]:
        print(f"  {label}\n    here:  {expected}, optimum {optimum}\n"
              f"    HiGHS: {there}, optimum {found}\n    text: {text!r}", flush=True)
    for label, text in refused[:5]:
        print(f"  {label}, refused by HiGHS\n    text: {text!r}", flush=True)
    if differ or refused:
        sys.exit(1)


if __name__ == "__main__":
    main()
