"""Small helpers shared by the Python tests."""

from orvela import _ov


class Holder:
    """A plain wrapper object: holds whatever attributes it is given (`_env`, `_v`, ...)."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)


def terms(expr):
    """{tuple of variable names: coefficient} of the nonzero terms, the offset under ()."""
    out = {}
    for term, coefficient in expr.items():
        if isinstance(term, _ov.PyConstant):
            key = ()
        elif isinstance(term, _ov.PyLinear):
            key = (term.var.name,)
        elif isinstance(term, _ov.PyQuadratic):
            key = (term.var_a.name, term.var_b.name)
        else:
            key = tuple(v.name for v in term.vars)
        out[key] = coefficient
    return out
