"""Brute force over small random models: a seeded model generator, a plain evaluator that reads
the model's terms itself, and checks that a run of passes keeps every assignment's objective and
feasibility when its solutions are mapped back."""

import itertools
import math
import random
import re

import numpy as np

from orvela import _ov

V = _ov.PyVtype
Min, Max = _ov.PySense.Min, _ov.PySense.Max
Cmp = _ov.PyComparator
PM = _ov.PyPassManager

NAMES = ["p", "q", "r", "t"]
# The short ids of the indices 0-7, which fallback names end in.
SHORT_IDS = ["bM", "Uk", "gb", "Ef", "Vq", "uw", "OI", "AX"]
# Names the passes make from the name n of the variable at index i, by its type: the binaries of
# integer-to-binary, the new variables of binary-spin (stems x and s by default, b in the
# ready-made pipelines) and, when that name is taken, their fallback; and from any variable or
# constraint, le-to-eq's slacks and the environment's fallback. A fallback comes with the name
# it falls back from.
BINARY_SPIN_NAMES = [lambda n, i, stem=stem: [f"{stem}_{n}"] for stem in "xsb"] + [
    lambda n, i, stem=stem: [f"{stem}_{n}_{SHORT_IDS[i]}", f"{stem}_{n}"] for stem in "xsb"]
INTEGER_TO_BINARY_NAMES = [lambda n, i: [f"{n}_b0"], lambda n, i: [f"{n}_b1"]]
ANY_MADE_NAMES = [lambda n, i: ["slack_c0"], lambda n, i: ["slack_c1"],
                  lambda n, i: ["slack_c0_b0"], lambda n, i: [f"slack_{n}"],
                  lambda n, i: [f"{n}_{SHORT_IDS[i]}", n]]
# Constraint names as rows of LP and MPS files are called, most holding characters that variable
# names refuse, so le-to-eq derives their slacks' names; a-1, a 1 and a_1 all give slack_a_1.
ODD_LABELS = ["R-1", "R_1", "c 1", "a[1]", "\u00e7", "\u00e9-1", "demand-1", "LIM(2)", "x+y",
              "cap/2", "Row:3", "a-1", "a 1", "a_1"]
# Negative, positive, straddling zero, width 0 and empty ranges.
RANGES = [(-3, -1), (1, 3), (-2, 1), (0, 2), (-1, 0), (2, 2), (-1, -1), (3, 1)]
ROW = "__row"
# Largest number of binary digits the unconstrained form of a drawn model may need; keeps the
# output enumerations below a few thousand rows.
MAX_BITS = 12


def close(a, b):
    return abs(a - b) <= 1e-6 * max(1.0, abs(a), abs(b))


def close_all(a, b):
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and bool(np.all(np.abs(a - b) <= 1e-6 * np.maximum(1.0, np.abs(b))))


class Drawn:
    """A model to check, with the shapes a run may refuse it for."""

    def __init__(self, label, model):
        self.label, self.model = label, model
        variables = model.environment.variables()
        # Inverted twins, and integers whose range is empty or one value wide.
        self.twins = [v.name for v in variables if v.vtype == V.InvertedBinary]
        self.odd_integers = [v.name for v in variables
                             if v.vtype == V.Integer and v.bounds.upper <= v.bounds.lower]
        self.inequalities = any(c.comparator != Cmp.Eq for _, c in model.constraints)

    def __str__(self):
        return f"{self.label}:\n{self.model}"


# ---- the generator ----

def _value_of(vtype, lo, hi, rng):
    if vtype == V.Binary:
        return rng.choice([0, 1])
    if vtype == V.Spin:
        return rng.choice([-1, 1])
    return rng.randint(lo, hi) if lo <= hi else lo


def colliding_names(names, vtypes, rng):
    """`names` of the variables at indices 0, 1, ... of types `vtypes`, more than half the time
    with some renamed to the names a pass makes from another one's, mostly at a lower index (a
    variable a pass replaces before the one it names a new variable after)."""
    names = list(names)
    for _ in range(rng.choice([0, 0, 1, 1, 2])):
        j = rng.randrange(len(names))
        made = (ANY_MADE_NAMES if rng.random() < 0.25
                else INTEGER_TO_BINARY_NAMES if vtypes[j] == V.Integer else BINARY_SPIN_NAMES)
        new = rng.choice(made)(names[j], j)
        others = [i for i in range(len(names)) if i != j]
        rng.shuffle(others)
        others.sort(key=lambda i: (i > j) != (rng.random() < 0.2))
        if len(others) < len(new) or any(n in names for n in new):
            continue
        for i, name in zip(others, new):
            names[i] = name
    return names


def slack_name(constraint):
    """The name le-to-eq gives the slack of `constraint` when that name is free: each character
    that variable names refuse becomes "_"."""
    return "slack_" + re.sub("[^A-Za-z0-9_.,;(){}\"\u2018\u2019'@#!$%&?]", "_", constraint)


def _draw(rng, comparators, qubo, names_rng, labels_rng):
    m = _ov.PyModel("m", Min if qubo else rng.choice([Min, Max]), _ov.PyEnvironment())
    kinds = ([rng.choice([V.Binary, V.Spin])] if qubo
             else [V.Binary, V.Binary, V.Spin, V.Spin, V.Integer, V.Integer])
    drawn = []
    for _ in range(rng.randint(1, 4)):
        vtype = rng.choice(kinds)
        drawn.append((vtype, *(rng.choice(RANGES) if vtype == V.Integer
                               else (0, 1) if vtype == V.Binary else (-1, 1))))
    names = colliding_names(NAMES[:len(drawn)], [t for t, *_ in drawn], names_rng)
    # Odd constraint names for the constraints below, and now and then a variable holding the
    # slack name of the first.
    odd = labels_rng.sample(ODD_LABELS, 2)
    if labels_rng.random() < 0.2 and slack_name(odd[0]) not in names:
        names[labels_rng.randrange(len(names))] = slack_name(odd[0])
    pool = []
    for name, (vtype, lo, hi) in zip(names, drawn):
        v = (m.add_variable(name, V.Integer, lo, hi) if vtype == V.Integer
             else m.add_variable(name, vtype))
        pool.append((v, vtype, lo, hi))
    for v, vtype, _, _ in list(pool):
        if vtype == V.Binary and rng.random() < 0.35:
            pool.append((~v, V.InvertedBinary, 0, 1))

    objective = _ov.PyExpression.const(float(rng.randint(-3, 3)), m.environment)
    for v, *_ in pool:
        objective += rng.randint(-3, 3) * v
    if rng.random() < 0.4:
        for _ in range(rng.randint(1, 2)):
            (a, *_), (b, *_) = rng.sample(pool, 2) if len(pool) > 1 else (pool[0], pool[0])
            objective += rng.choice([-2, -1, 1, 2]) * a * b
    m.set_objective(objective)

    for k in range(0 if qubo else rng.choice([0, 1, 1, 2, 2])):
        # Some constraints take a variable's name, which their slacks are named after.
        label = names_rng.choice(names) if names_rng.random() < 0.25 else f"c{k}"
        if labels_rng.random() < 0.3:
            label = odd[k]
        if label in dict(m.constraints):
            label = f"c{k}"
        chosen = rng.sample(pool, rng.randint(1, min(3, len(pool))))
        lhs = _ov.PyExpression.const(0.0, m.environment)
        value = 0
        for v, vtype, lo, hi in chosen:
            a = rng.choice([-2, -1, 1, 2])
            lhs += a * v
            value += a * (_value_of(V.Binary, 0, 1, rng) if vtype == V.InvertedBinary
                          else _value_of(vtype, lo, hi, rng))
        comparator = rng.choice(comparators)
        rhs = value + (0 if comparator == Cmp.Eq else rng.choice([-1, 0, 0, 1]))
        if rng.random() < 0.08:  # most likely out of reach of the left side
            rhs += rng.choice([-7, 7])
        constant = rng.choice([-2, -1, 1, 3]) if rng.random() < 0.2 else 0
        if constant:
            # A built constraint keeps its left side's constant on the right side; a constant
            # stays on the left side when a substitution puts it there.
            holder = m.add_variable(f"k{k}", V.Binary)
            m.add_constraint(_ov.PyConstraint(lhs + holder, rhs + constant, comparator), label)
            m.substitute(holder, _ov.PyExpression.const(float(constant), m.environment))
        else:
            m.add_constraint(_ov.PyConstraint(lhs, rhs, comparator), label)
    return m


def _bits(width):
    return math.ceil(math.log2(width + 1)) if width > 0 else 0


def draw(seed, comparators=(Cmp.Le, Cmp.Ge, Cmp.Eq), qubo=False):
    """A reproducible random model for `seed`: 1-4 variables (Binary, Spin, Integer, and inverted
    twins of the binaries) and 0-2 linear constraints of the given comparators, a constant on the
    left side of some. `qubo` draws unconstrained Min models of binaries (and twins) or spins.
    Variable and constraint names often collide with the names the passes make, and constraint
    names often hold characters that variable names refuse."""
    rng, names_rng = random.Random(seed), random.Random(f"names {seed}")
    labels_rng = random.Random(f"labels {seed}")
    while True:
        m = _draw(rng, comparators, qubo, names_rng, labels_rng)
        cols = columns(m)
        bits = sum(1 if v.vtype != V.Integer else _bits(v.bounds.upper - v.bounds.lower)
                   for v in cols)
        X = assignments(cols)
        index = {v.name: j for j, v in enumerate(cols)}
        for _, c in m.constraints:
            if c.comparator != Cmp.Eq and len(X):
                values = value_of(c.lhs, X, index)
                bits += _bits(values.max() - values.min() + abs(c.lhs.get_offset()))
        if bits <= MAX_BITS:
            return Drawn(f"seed {seed}", m)


# ---- enumeration and the plain evaluator ----

def columns(model):
    """The model environment's variables that take values: every one but the inverted twins."""
    return [v for v in model.environment.variables() if v.vtype != V.InvertedBinary]


def domain(v):
    if v.vtype == V.Binary:
        return [0.0, 1.0]
    if v.vtype == V.Spin:
        return [-1.0, 1.0]
    if v.vtype == V.Integer:
        lo, hi = v.bounds.lower, v.bounds.upper
        return [float(x) for x in range(int(lo), int(hi) + 1)]
    raise AssertionError(f"variable '{v.name}' of type {v.vtype} cannot be enumerated")


def assignments(cols, values=None):
    """Every assignment of `cols`, one row each, the first column slowest."""
    domains = [values or domain(v) for v in cols]
    rows = list(itertools.product(*domains))
    return np.array(rows, dtype=float).reshape(len(rows), len(cols))


def value_of(expr, X, index):
    """The expression on every row of X, read from its own terms (a twin is one minus its
    counterpart)."""
    total = np.zeros(len(X))
    for term, coefficient in expr.items():
        if isinstance(term, _ov.PyConstant):
            factors = ()
        elif isinstance(term, _ov.PyLinear):
            factors = (term.var,)
        elif isinstance(term, _ov.PyQuadratic):
            factors = (term.var_a, term.var_b)
        else:
            factors = tuple(term.vars)
        product = np.full(len(X), coefficient)
        for v in factors:
            if v.vtype == V.InvertedBinary:
                product = product * (1.0 - X[:, index[(~v).name]])
            else:
                product = product * X[:, index[v.name]]
        total += product
    return total


def holds(constraint, X, index):
    lhs, rhs = value_of(constraint.lhs, X, index), constraint.rhs
    tol = 1e-9 * max(1.0, abs(rhs))
    if constraint.comparator == Cmp.Le:
        return lhs <= rhs + tol
    if constraint.comparator == Cmp.Ge:
        return lhs >= rhs - tol
    return np.abs(lhs - rhs) <= tol


class Table:
    """Every assignment of a model with its objective and feasibility, from the plain evaluator
    and from the library, which must agree."""

    def __init__(self, model, what):
        try:
            self._fill(model, what)
        except Finding:
            raise
        except Exception as error:
            raise Finding(f"{what} cannot be evaluated: {type(error).__name__}: {error}\n"
                          f"{what}:\n{model}") from error

    def _fill(self, model, what):
        self.model, self.cols = model, columns(model)
        self.names = [v.name for v in self.cols]
        self.X = assignments(self.cols)
        index = {n: j for j, n in enumerate(self.names)}
        self.obj = value_of(model.objective, self.X, index)
        self.feasible = np.ones(len(self.X), dtype=bool)
        self.satisfies = {}
        for name, c in model.constraints:
            self.satisfies[name] = holds(c, self.X, index)
            self.feasible &= self.satisfies[name]
        library_obj, library_feasible = self._evaluate()
        if not close_all(library_obj, self.obj):
            j = int(np.argmax(np.abs(library_obj - self.obj)))
            raise Finding(f"{what}: the library evaluates {self.show(j)} to {library_obj[j]:g}, "
                          f"its terms give {self.obj[j]:g}")
        if library_feasible is not None and not np.array_equal(library_feasible, self.feasible):
            j = int(np.argmax(library_feasible != self.feasible))
            raise Finding(f"{what}: the library finds {self.show(j)} "
                          f"{'feasible' if library_feasible[j] else 'infeasible'}, its "
                          "constraints say otherwise")

    def _evaluate(self):
        """The library's objective values and feasibility of every row; also keeps the rows as a
        solution with a row-number column, so that rows stay apart when mapped back."""
        rows = [float(i) for i in range(len(self.X))]
        if not self.cols:
            # A solution without columns has no samples: one empty sample is the one assignment.
            self.solution = _ov.PySolution.from_dicts([{}], self.model.environment, None, None,
                                                      None, None, None, None)
            self.solution.add_var(ROW, rows, V.Integer)
            return np.array([self.model.objective.evaluate_sample({})]), None
        plain = _ov.PySolution.from_arrays(self.X, self.names, self.model.environment, None,
                                           None, None, None, None, None)
        self.solution = self.model.evaluate(plain)
        if not len(self.X):
            return np.zeros(0), None
        assert len(self.solution) == len(self.X)
        self.solution.add_var(ROW, rows, V.Integer)
        feasible = np.zeros(len(self.X), dtype=bool)
        feasible[_rows(self.solution.filter_feasible())[:, -1].astype(int)] = True
        return np.asarray(self.solution.obj_values, dtype=float), feasible

    def positions(self, X):
        """The row of this table that each row of X (columns in this table's order) is, or -1
        when it is no assignment of the model (a value outside a variable's domain)."""
        pos = np.zeros(len(X), dtype=np.int64)
        valid = np.ones(len(X), dtype=bool)
        for j, v in enumerate(self.cols):
            values = np.array(domain(v))
            at = np.clip(np.searchsorted(values, X[:, j]), 0, max(len(values) - 1, 0))
            valid &= (values[at] == X[:, j]) if len(values) else False
            pos = pos * len(values) + at
        return np.where(valid, pos, -1)

    def show(self, j):
        return "{" + ", ".join(f"{n}: {x:g}" for n, x in zip(self.names, self.X[j])) + "}"


def _rows(solution):
    """The solution's samples as floats, the row number column last."""
    names = solution.variable_names
    data = np.array(solution.samples.tolist(), dtype=float).reshape(len(solution), len(names))
    order = [j for j, n in enumerate(names) if n != ROW] + [names.index(ROW)]
    return data[:, order]


class Finding(Exception):
    """A model on which the property does not hold."""


# ---- runs and their checks ----

def name_taken(error, names):
    """Whether the error refuses a new variable's name that a variable of `names` still holds
    (le-to-eq names a slack's name and its fallback)."""
    text = str(error)
    taken = re.findall(r"(?:variable exists: |the name ')([\w.]+)", text)
    for pair in re.findall(r"the names '([^']+)' and '([^']+)' are taken", text):
        taken += pair
    return any(n in names for n in taken)


def refusal_names_a_cause(error, drawn, original, penalty):
    """Whether a refused run's error belongs to the library's family and names a shape the model
    has that the run may refuse: an inverted twin, an empty or one-value integer range, a
    constraint that no assignment can meet, inequalities or a Max sense before a penalty, a name
    a pass would make that the model's variable holds."""
    if not isinstance(error, _ov.PyOrvelaError):
        return False
    text = str(error)
    if name_taken(error, [v.name for v in drawn.model.environment.variables()]):
        return True
    if any(t in text for t in drawn.twins) or (drawn.twins and "InvertedBinary" in text):
        return True
    if any(f"'{v}'" in text for v in drawn.odd_integers):
        return True
    if any(f"'{name}'" in text and not met.any() for name, met in original.satisfies.items()):
        return True
    if penalty and drawn.inequalities and "inequality" in text:
        return True
    return penalty and drawn.model.sense == Max and "change-sense" in text


def run(drawn, steps, original, penalty, fresh=None):
    """Runs `steps` on the drawn model; None when the run refused it with a clear error, or with
    the error of the `fresh` steps, the same passes with each analysis right before its reader:
    an analysis run earlier may not add a refusal."""
    try:
        return PM(steps).run(drawn.model)
    except Exception as error:
        if refusal_names_a_cause(error, drawn, original, penalty):
            return None
        if fresh is not None:
            try:
                PM(fresh).run(drawn.model)
            except Exception as alike:
                if type(alike) is type(error) and str(alike) == str(error):
                    return None
        raise Finding(f"refused with {type(error).__name__}: {error}") from error


def mapped_back(table_in, table_out, out):
    """For each output assignment, its row in the original table (-1 outside the domains)."""
    if not len(table_out.X):
        return np.zeros(0, dtype=np.int64)
    back = PM(None).backwards(table_out.solution, out)
    names = back.variable_names
    expected = set(table_in.names) | {ROW}
    if set(names) != expected:
        raise Finding(f"mapping back gives the columns {names}, the original has "
                      f"{table_in.names}")
    data = np.array(back.samples.tolist(), dtype=float).reshape(len(back), len(names))
    if len(back) != len(table_out.X):
        raise Finding(f"mapping back {len(table_out.X)} output assignments gives {len(back)}")
    ordered = np.empty((len(back), len(table_in.names)))
    ordered[data[:, names.index(ROW)].astype(int)] = data[:, [names.index(n)
                                                               for n in table_in.names]]
    return table_in.positions(ordered)


def _preimage(original, j):
    if j < 0:
        return "no assignment of the original"
    state = (f"objective {original.obj[j]:g}" if original.feasible[j]
             else f"objective {original.obj[j]:g}, infeasible")
    return f"{original.show(j)} ({state})"


def check_run(drawn, steps, penalty, fresh=None):
    """The property for one model and one list of steps; raises Finding where it fails. A refusal
    that the `fresh` steps share passes (see `run`).

    Constrained outputs: every feasible original assignment has a feasible preimage with its
    objective, and every feasible output assignment maps back to a feasible one with its own.
    Penalised outputs: every feasible original assignment has a preimage with its objective, no
    output assignment scores better than what it maps back to (strictly worse when that is
    infeasible), and the output's best assignments map back to the original's best."""
    m = drawn.model
    original = Table(m, "the original")
    out = run(drawn, steps, original, penalty, fresh)
    if out is None:
        return None
    model = out.model
    if penalty and model.num_constraints:
        raise Finding(f"the penalised output keeps constraints:\n{model}")
    result = Table(model, "the output")
    # Objectives compare in the output's sense; `better` > 0 where the output beats its preimage.
    sign = 1.0 if model.sense == m.sense else -1.0
    pre = mapped_back(original, result, out)
    inside = pre >= 0
    at = np.maximum(pre, 0)
    expected = sign * original.obj[at] if len(original.X) else np.zeros(len(pre))
    tol = 1e-6 * np.maximum(1.0, np.abs(expected))
    better = (expected - result.obj) if model.sense == Min else (result.obj - expected)
    same = inside & (np.abs(better) <= tol)
    was_feasible = inside & (original.feasible[at] if len(original.X) else False)

    reached = np.zeros(len(original.X), dtype=bool)
    reached[pre[same & result.feasible]] = True
    missing = np.flatnonzero(original.feasible & ~reached)
    if len(missing):
        j = missing[0]
        near = np.flatnonzero(pre == j)
        seen = (f"its preimages score {sorted(set(np.round(result.obj[near], 6).tolist()))[:4]}"
                + ("" if penalty else f", {int(result.feasible[near].sum())} of them feasible")
                if len(near) else "it has no preimage")
        raise Finding(f"the feasible {_preimage(original, j)} has no "
                      f"{'' if penalty else 'feasible '}output assignment with objective "
                      f"{sign * original.obj[j]:g}; {seen}\noutput:\n{model}")

    if not penalty:
        wrong = np.flatnonzero(result.feasible & ~(same & was_feasible))
        if len(wrong):
            j = wrong[0]
            raise Finding(f"the feasible output {result.show(j)} (objective {result.obj[j]:g}) "
                          f"maps back to {_preimage(original, pre[j])}\noutput:\n{model}")
        return out

    wrong = np.flatnonzero(~inside | (better > tol) | (~was_feasible & (better >= -tol)))
    if len(wrong):
        j = wrong[0]
        raise Finding(f"the output {result.show(j)} scores {result.obj[j]:g} and maps back to "
                      f"{_preimage(original, pre[j])}: a penalty never helps and every "
                      f"violation costs\noutput:\n{model}")
    if not original.feasible.any():
        return out
    best_in = (original.obj[original.feasible].min() if m.sense == Min
               else original.obj[original.feasible].max())
    best_out = result.obj.min() if model.sense == Min else result.obj.max()
    for j in np.flatnonzero(np.abs(result.obj - best_out) <= 1e-6 * max(1.0, abs(best_out))):
        if not (was_feasible[j] and close(original.obj[pre[j]], best_in)):
            raise Finding(f"the output's best {result.show(j)} ({best_out:g}) maps back to "
                          f"{_preimage(original, pre[j])}; the original's best is {best_in:g}"
                          f"\noutput:\n{model}")
    return out


# ---- the QUBO export ----

def qubo_refusal_is_right(error, model):
    """Whether the export's refusal names a shape the model has."""
    if not isinstance(error, _ov.PyOrvelaError):
        return False
    used = {}
    for v in model.objective.variables():
        used[v.name] = v.vtype
    twins = [n for n, t in used.items() if t == V.InvertedBinary]
    if twins and any(n in str(error) for n in twins):
        return True
    kinds = {str(t) for t in used.values() if t != V.InvertedBinary}
    return {
        _ov.PyModelNotUnconstrainedError: model.num_constraints > 0,
        _ov.PyModelNotQuadraticError: model.objective.degree() > 2,
        _ov.PyModelSenseNotMinimizeError: model.sense == Max,
        _ov.PyModelVtypeError: len(kinds) > 1 or bool(kinds - {str(V.Binary), str(V.Spin)}),
    }.get(type(error), False)


def qubo_energies(q):
    """Every assignment of the QUBO's columns (0/1, or ±1 for spin), one row each, and its
    energy."""
    X = assignments([None] * len(q.variable_names),
                    [0.0, 1.0] if q.vtype == V.Binary else [-1.0, 1.0])
    # The diagonal holds the linear coefficients: x_i * x_i is x_i only for binaries.
    Q = q.matrix
    off = Q - np.diag(np.diag(Q))
    return X, X @ np.diag(Q) + np.einsum("ni,ij,nj->n", X, off, X) + q.offset


def check_qubo(model):
    """The export of `model` is refused for a shape it has, or its energies over every assignment
    of its columns are the model's objective on that assignment."""
    try:
        q = _ov.PyQuboTranslator.from_ov(model)
    except Exception as error:
        if qubo_refusal_is_right(error, model):
            return None
        raise Finding(f"the QUBO export refused with {type(error).__name__}: {error}\n{model}")
    names = q.variable_names
    X, energies = qubo_energies(q)
    for v in model.objective.variables():
        if v.vtype != V.InvertedBinary and v.vtype != q.vtype:
            raise Finding(f"the QUBO of type {q.vtype} holds '{v.name}' of type {v.vtype}")
    try:
        expected = value_of(model.objective, X, {n: j for j, n in enumerate(names)})
    except KeyError as missing:
        raise Finding(f"the QUBO has no column for {missing}; its columns are {names}") from None
    if not close_all(energies, expected):
        j = int(np.argmax(np.abs(energies - expected)))
        point = ", ".join(f"{n}: {x:g}" for n, x in zip(names, X[j]))
        raise Finding(f"the QUBO's energy at {{{point}}} is {energies[j]:g}, the model's "
                      f"objective there is {expected[j]:g}\n{model}")
    return q
