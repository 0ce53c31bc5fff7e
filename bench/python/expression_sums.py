"""Two sums over variables of a fresh environment, the operands of the product and sum rows."""

from orvela import _ov


def sums_of(n, vtype=_ov.PyVtype.Binary):
    """The environment, its 2n variables and two sums over n of them each."""
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", vtype, env=env) for i in range(2 * n)]
    a = _ov.quicksum((i % 7 + 1) * xs[i] for i in range(n))
    b = _ov.quicksum((i % 5 + 1) * xs[n + i] for i in range(n))
    return env, xs, a, b
