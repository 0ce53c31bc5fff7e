"""Building expressions: quicksum of variables and of scaled variables, an in-place quadratic
loop, the builtin sum of products, and memory per stored term. Each workload also prints its
ratio to a bare Python loop over the same items (the floor no binding can beat) and, when the
packages are importable, to the same workload in dimod, PyQUBO and the Amplify SDK."""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import heap_bytes, main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

N = 1_000_000  # quicksum items
PAIRS = 100_000  # in-place quadratic loop
SUM_PRODUCTS = 10_000  # builtin sum: every + copies the growing sum, so this grows as n^2
REPEATS = 3

_state = {}


def variables(n):
    """n Binary variables of one environment (made once, shared by the workloads)."""
    if _state.get("n", 0) < n:
        env = _ov.PyEnvironment()
        _state["x"] = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(n)]
        _state["env"] = env
        _state["n"] = n
    return _state["env"], _state["x"]


def coefficients(n):
    rng = random.Random(7)
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def random_pairs(n, count):
    rng = random.Random(11)
    return [(rng.randrange(n), rng.randrange(n)) for _ in range(count)]


def ratio_line(name, seconds, floor):
    print(f"{name + '.vs_bare_loop':<44} {'':<16} {seconds / floor:10.2f} x", flush=True)


def peer_line(name, peer, seconds, peer_seconds):
    print(f"{name + '.vs_' + peer:<44} {'':<16} {seconds / peer_seconds:10.2f} x", flush=True)


def peers():
    """(name, module) of every peer package that imports."""
    found = []
    for name in ["dimod", "pyqubo", "amplify"]:
        try:
            found.append((name, __import__(name)))
        except Exception:  # noqa: BLE001  (absent or broken: skipped)
            pass
    return found


def run_peers(name, seconds, build):
    """`build(peer_name, module)` returns a zero-argument workload, or None when not applicable."""
    for peer, module in peers():
        try:
            fn = build(peer, module)
            if fn is None:
                continue
            peer_seconds = time_best(REPEATS, fn)
        except Exception as error:  # noqa: BLE001  (an API this script does not know)
            print(f"{name + '.vs_' + peer:<44} skipped: {error}", flush=True)
            continue
        peer_line(name, peer, seconds, peer_seconds)


def peer_variables(peer, module, n):
    if peer == "dimod":
        return [module.Binary(i) for i in range(n)]
    if peer == "pyqubo":
        return [module.Binary(f"x{i}") for i in range(n)]
    if peer == "amplify":
        return list(module.VariableGenerator().array("Binary", n))
    return None


def peer_quicksum(peer, module):
    if peer == "dimod":
        return module.quicksum
    if peer == "amplify":
        return module.sum
    return sum


@workload("python.expression.quicksum_variables")
def quicksum_variables(name):
    _, x = variables(N)
    seconds = time_best(REPEATS, lambda: _ov.quicksum(x[i] for i in range(N)))
    report(name, f"{N}", seconds, N)

    def bare():
        for _ in (x[i] for i in range(N)):
            pass

    ratio_line(name, seconds, time_best(REPEATS, bare))

    def build(peer, module):
        px = peer_variables(peer, module, N)
        total = peer_quicksum(peer, module)
        return lambda: total(px[i] for i in range(N))

    run_peers(name, seconds, build)


@workload("python.expression.quicksum_scaled")
def quicksum_scaled(name):
    _, x = variables(N)
    c = coefficients(N)
    seconds = time_best(REPEATS, lambda: _ov.quicksum(c[i] * x[i] for i in range(N)))
    report(name, f"{N}", seconds, N)

    def bare():
        for _ in (c[i] * x[i] for i in range(N)):
            pass

    ratio_line(name, seconds, time_best(REPEATS, bare))

    def build(peer, module):
        px = peer_variables(peer, module, N)
        total = peer_quicksum(peer, module)
        return lambda: total(c[i] * px[i] for i in range(N))

    run_peers(name, seconds, build)


@workload("python.expression.quadratic_in_place")
def quadratic_in_place(name):
    env, x = variables(PAIRS)
    c = coefficients(PAIRS)
    pairs = random_pairs(PAIRS, PAIRS)

    def run():
        e = _ov.PyExpression(env)
        for k, (i, j) in enumerate(pairs):
            e += c[k] * x[i] * x[j]

    seconds = time_best(REPEATS, run)
    report(name, f"{PAIRS} pairs", seconds, PAIRS)

    def bare():
        for k, (i, j) in enumerate(pairs):
            c[k], x[i], x[j]

    ratio_line(name, seconds, time_best(REPEATS, bare))

    def build(peer, module):
        px = peer_variables(peer, module, PAIRS)

        def peer_run():
            e = 0
            for k, (i, j) in enumerate(pairs):
                e += c[k] * px[i] * px[j]

        return peer_run

    run_peers(name, seconds, build)


@workload("python.expression.sum_of_products")
def sum_of_products(name):
    _, x = variables(SUM_PRODUCTS)
    pairs = random_pairs(SUM_PRODUCTS, SUM_PRODUCTS)
    seconds = time_best(REPEATS, lambda: sum(x[i] * x[j] for i, j in pairs))
    report(name, f"{SUM_PRODUCTS}", seconds, SUM_PRODUCTS)

    def bare():
        for _ in ((x[i], x[j]) for i, j in pairs):
            pass

    ratio_line(name, seconds, time_best(REPEATS, bare))

    def build(peer, module):
        px = peer_variables(peer, module, SUM_PRODUCTS)
        return lambda: sum(px[i] * px[j] for i, j in pairs)

    run_peers(name, seconds, build)


@workload("python.expression.memory_per_term")
def memory_per_term(name):
    env, x = variables(N)
    before = heap_bytes()
    linear = _ov.quicksum(x)
    after = heap_bytes()
    print(f"{name + '.linear':<44} {N:<16} {(after - before) / N:10.1f} bytes/term", flush=True)
    pairs = random_pairs(PAIRS, PAIRS)
    quadratic = _ov.quicksum(x[i] * x[j] for i, j in pairs if i != j)
    terms = len(quadratic.quadratic_items())
    before = heap_bytes()
    copy = quadratic * 1.0
    after = heap_bytes()
    print(f"{name + '.quadratic':<44} {terms:<16} {(after - before) / terms:10.1f} bytes/term",
          flush=True)
    del linear, copy


if __name__ == "__main__":
    main()
