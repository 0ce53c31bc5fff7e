"""The solution calls of the Ctrl-C shape table and benchmark, and the shapes of their inputs
that the long-call table does not use: one sample of millions of columns, millions of samples of
few columns, solutions carrying a result list per constraint and per bound, one huge dict of
samples keyed by str or by variable, millions of dicts of two entries and thousands of dicts of
thousands. A shape is built at a
scale of its size; at 1 a call runs for one to three seconds. `state()` reads what the calls
take as input."""

from collections import namedtuple

import numpy as np

from orvela import _ov

V = _ov.PyVtype

# A call on a shape: `call(shape)`.
Row = namedtuple("Row", "name shape call")


class OneSample:
    """One sample of 2 * 10**6 binaries: the array, its environment, the solution's byte form,
    and the sample as a bit string."""

    def __init__(self, scale):
        columns = int(2_000_000 * scale)
        self.env = _ov.PyEnvironment()
        _ov.PyModel("o", _ov.PySense.Min, self.env).add_variables("x", columns, V.Binary)
        self.data = np.random.default_rng(11).integers(0, 2, (1, columns)).astype(np.float64)
        self.blob = _ov.PySolution.from_arrays(self.data, None, self.env, *(None,) * 6).encode()
        self.bits = "".join("01"[int(v)] for v in self.data[0])

    def state(self):
        return self.data.tobytes(), self.env.num_variables, self.bits, self.blob


class Evaluated:
    """Two samples of 2 * 10**6 binaries evaluated against 5 * 10**5 constraints (a result
    list per constraint and per bound), the model, the samples unevaluated, and the byte form."""

    def __init__(self, scale):
        columns, rows = int(2_000_000 * scale), int(500_000 * scale)
        self.m = _ov.PyModel("e", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", columns, V.Binary)
        self.m.add_constraints([xs[2 * k] + xs[2 * k + 1] <= 1 for k in range(rows)], "c")
        data = np.random.default_rng(12).integers(0, 2, (2, columns)).astype(np.float64)
        self.plain = _ov.PySolution.from_arrays(data, None, self.m.environment, *(None,) * 6)
        self.s = self.m.evaluate(self.plain)
        self.blob = self.s.encode()

    def state(self):
        return (len(self.s), self.s.counts.tobytes(), self.s.obj_values.tobytes(),
                len(self.plain), self.plain.obj_values is None, self.m.num_constraints)


class Tall:
    """8 * 10**6 distinct samples of three integers, in a column-major array, with a model of
    two constraints; the solution evaluated against it, a copy, and its byte form."""

    def __init__(self, scale):
        samples = int(8_000_000 * scale)
        self.m = _ov.PyModel("t", _ov.PySense.Min, _ov.PyEnvironment())
        zs = self.m.add_variables("z", 3, V.Integer, 0, 1_000_000)
        self.m.set_objective(zs[0] + 2 * zs[1] + 3 * zs[2])
        self.m.add_constraints([zs[0] + zs[1] <= 1_000_000, zs[1] - zs[2] <= 0], "c")
        rng = np.random.default_rng(13)
        self.data = np.asfortranarray(rng.integers(0, 1_000_000, (samples, 3)).astype(np.float64))
        self.s = _ov.PySolution.from_arrays(self.data, None, None, self.m, *(None,) * 5)
        self.other = _ov.PySolution.from_arrays(self.data, None, None, self.m, *(None,) * 5)
        self.blob = self.s.encode()

    def state(self):
        return (len(self.s), self.s.counts.tobytes(), self.s.obj_values.tobytes(),
                self.data.tobytes())


class OneDict:
    """One dict of 10**6 binaries keyed by name, one of 10**6 integers keyed by variable, and
    their environments."""

    def __init__(self, scale):
        columns = int(1_000_000 * scale)
        self.env = _ov.PyEnvironment()
        _ov.PyModel("d", _ov.PySense.Min, self.env).add_variables("w", columns, V.Binary)
        self.by_name = {f"w{i}": float(i % 2) for i in range(columns)}
        self.int_env = _ov.PyEnvironment()
        ys = _ov.PyModel("i", _ov.PySense.Min, self.int_env).add_variables(
            "y", columns, V.Integer, -5, 5)
        self.by_variable = {y: float(i % 11 - 5) for i, y in enumerate(ys)}

    def state(self):
        return (len(self.by_name), self.by_name["w1"], len(self.by_variable),
                self.env.num_variables, self.int_env.num_variables)


class ManyDicts:
    """4 * 10**6 dicts of two binaries and their environment."""

    def __init__(self, scale):
        self.env = _ov.PyEnvironment()
        _ov.PyModel("p", _ov.PySense.Min, self.env).add_variables("p", 2, V.Binary)
        self.dicts = [{"p0": float(i % 2), "p1": float(i // 2 % 2)}
                      for i in range(int(4_000_000 * scale))]

    def state(self):
        return len(self.dicts), self.dicts[-1]


class WideDicts:
    """3000 dicts of 3000 binaries each and their environment: each dict alone is read with no
    poll of its own, the list's poll weighs its entries."""

    def __init__(self, scale):
        columns = 3000
        self.env = _ov.PyEnvironment()
        _ov.PyModel("q", _ov.PySense.Min, self.env).add_variables("q", columns, V.Binary)
        names = [f"q{i}" for i in range(columns)]
        self.dicts = [{name: float((i + k) % 2) for k, name in enumerate(names)}
                      for i in range(int(3000 * scale))]

    def state(self):
        return len(self.dicts), self.dicts[-1]["q7"]


SHAPES = {"one_sample": OneSample, "evaluated": Evaluated, "tall": Tall, "one_dict": OneDict,
          "many_dicts": ManyDicts, "wide_dicts": WideDicts}


ROWS = [
    # One sample of millions of columns.
    Row("PySolution.from_arrays", "one_sample",
        lambda f: _ov.PySolution.from_arrays(f.data, None, f.env, *(None,) * 6)),
    Row("PySolution.from_counts", "one_sample",
        lambda f: _ov.PySolution.from_counts({f.bits: 1}, f.env, None, None, None, "LTR", None,
                                             None, None)),
    Row("PySolution.from_random", "one_sample",
        lambda f: _ov.PySolution.from_random(1, 1, f.env, None, None, None)),
    Row("PySolution.decode", "one_sample", lambda f: _ov.PySolution.decode(f.blob)),
    # Result lists per constraint and per bound.
    Row("PyModel.evaluate", "evaluated", lambda f: f.m.evaluate(f.plain)),
    Row("PySolution.aggregate", "evaluated", lambda f: f.s.aggregate()),
    Row("PySolution.from_many", "evaluated",
        lambda f: _ov.PySolution.from_many([f.s, f.s], None, None)),
    Row("PySolution.deserialize", "evaluated", lambda f: _ov.PySolution.deserialize(f.blob)),
    Row("PySolution.encode", "evaluated", lambda f: f.s.encode()),
    Row("PySolution == PySolution", "evaluated", lambda f: f.s == f.s),
    Row("PySolution.filter_feasible", "evaluated", lambda f: f.s.filter_feasible()),
    # Millions of samples of few columns.
    Row("PySolution.from_arrays (column-major)", "tall",
        lambda f: _ov.PySolution.from_arrays(f.data, None, None, f.m, *(None,) * 5)),
    Row("PySolution.aggregate", "tall", lambda f: f.s.aggregate()),
    Row("PySolution.from_many", "tall",
        lambda f: _ov.PySolution.from_many([f.s, f.other], None, None)),
    Row("PySolution.decode", "tall", lambda f: _ov.PySolution.decode(f.blob)),
    Row("PySolution.samples.tolist", "tall", lambda f: f.s.samples.tolist()),
    # One huge dict.
    Row("PySolution(...)", "one_dict",
        lambda f: _ov.PySolution([f.by_name], *(None,) * 8, f.env, None, None)),
    Row("PySolution.from_dicts", "one_dict",
        lambda f: _ov.PySolution.from_dicts([f.by_name], f.env, *(None,) * 6)),
    Row("PySolution.from_dict (variable keys)", "one_dict",
        lambda f: _ov.PySolution.from_dict(f.by_variable, f.int_env, *(None,) * 6)),
    Row("PySolution(...) (variable keys)", "one_dict",
        lambda f: _ov.PySolution([f.by_variable], *(None,) * 8, f.int_env, None, None)),
    # A million dicts of two entries.
    Row("PySolution(...)", "many_dicts",
        lambda f: _ov.PySolution(f.dicts, *(None,) * 8, f.env, None, None)),
    Row("PySolution.from_dicts", "many_dicts",
        lambda f: _ov.PySolution.from_dicts(f.dicts, f.env, *(None,) * 6)),
    # Thousands of dicts of thousands of entries.
    Row("PySolution(...)", "wide_dicts",
        lambda f: _ov.PySolution(f.dicts, *(None,) * 8, f.env, None, None)),
    Row("PySolution.from_dicts", "wide_dicts",
        lambda f: _ov.PySolution.from_dicts(f.dicts, f.env, *(None,) * 6)),
]
