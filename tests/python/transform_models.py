"""Small models shared by the transformation tests."""

from orvela import _ov

V = _ov.PyVtype
Min, Max = _ov.PySense.Min, _ov.PySense.Max


def empty(sense=Min, name="m"):
    return _ov.PyModel(name, sense, _ov.PyEnvironment())


def spins():
    """Spins s, t: minimise s*t + 2s."""
    m = empty()
    s, t = m.add_variable("s", V.Spin), m.add_variable("t", V.Spin)
    m.set_objective(s * t + 2 * s)
    return m


def integers(sense=Max):
    """Integer i in [1, 4], binary b, spin z: i + 3b - z with the constraint i + b <= 3."""
    m = empty(sense)
    i = m.add_variable("i", V.Integer, 1, 4)
    b = m.add_variable("b", V.Binary)
    z = m.add_variable("z", V.Spin)
    m.set_objective(i + 3 * b - z)
    m.add_constraint(i + b <= 3, "c")
    return m


def constrained():
    """Binaries x, y, z with an equality, a less-or-equal and a greater-or-equal constraint."""
    m = empty(Max)
    x, y, z = (m.add_variable(n, V.Binary) for n in "xyz")
    m.set_objective(2 * x + 3 * y - z + x * y)
    m.add_constraint(x + y == 1, "eq")
    m.add_constraint(x + z <= 1, "le")
    m.add_constraint(y + z >= 1, "ge")
    return m


def objective_terms(model):
    """{sorted variable names: coefficient} of the objective's terms, the offset under ()."""
    out = {}
    for term, coefficient in model.objective.items():
        if isinstance(term, _ov.PyConstant):
            key = ()
        elif isinstance(term, _ov.PyLinear):
            key = (term.var.name,)
        elif isinstance(term, _ov.PyQuadratic):
            key = tuple(sorted((term.var_a.name, term.var_b.name)))
        else:
            key = tuple(sorted(v.name for v in term.vars))
        out[key] = coefficient
    return out
