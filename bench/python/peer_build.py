"""Model building against the peers, each written the same way as ours: a quicksum of 10^6 scaled
variables, a quicksum over the 500,500 products c*x[i]*x[j] of 1,000 binaries, the objective of a
100-city TSP (10^4 binaries, 10^6 products in one loop) with the memory it peaks at, the whole
road of a 50-city TSP (model, pipeline to unconstrained binary form, QUBO matrix; the Amplify SDK
builds its unconstrained polynomial), an
assignment model (10^5 binaries, 900 rows == 1 of 100 terms, 100 rows <= of 1,000 terms), adding
10^5 variables, and evaluating one sample of a 5*10^5-term model. Each line gives our time, then
for each importable peer (dimod, pyqubo, amplify, pulp; none is required) the ratio of its time to
ours: above 1 we are faster. OV_BENCH_PEERS="dimod amplify" picks peers; a peer slower than
OV_BENCH_PEER_LIMIT seconds (default 60) on one run is timed once."""

import os
import random
import resource
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import heap_bytes, main, report, time_best, try_import, workload  # noqa: E402

from orvela import _ov  # noqa: E402

REPEATS = 3
LINEAR = 1_000_000
DENSE = 1_000
CITIES = 100
AGENTS, TASKS, EQUAL_ROWS = 100, 1_000, 900
ADDED = 100_000
EVAL_VARS, EVAL_TERMS = 1_000, 500_000


def peers():
    """(name, module) of each peer that imports, in a fixed order."""
    wanted = os.environ.get("OV_BENCH_PEERS", "dimod pyqubo amplify pulp").split()
    return [(name, module) for name in wanted if (module := try_import(name)) is not None]


def compare(name, size, items, ours, build):
    """Times `ours`, then `build(peer, module)` (a zero-argument workload, or None when the peer
    has no such form) for each peer; prints our line and one ratio line per peer."""
    seconds = time_best(REPEATS, ours)
    report(name, size, seconds, items)
    limit = float(os.environ.get("OV_BENCH_PEER_LIMIT", "60"))
    for peer, module in peers():
        label = f"{name}.{peer}_over_ours"
        try:
            fn = build(peer, module)
            if fn is None:
                continue
            peer_seconds = time_best(REPEATS, fn, limit)
        except Exception as error:  # noqa: BLE001  (an API this script does not know)
            print(f"{label:<44} skipped: {type(error).__name__}: {error}", flush=True)
            continue
        print(f"{label:<44} {peer_seconds:10.3f} s {peer_seconds / seconds:10.2f} x", flush=True)


# --- how each package names binaries and sums -------------------------------------------------


def binaries(peer, module, n, name="x"):
    if peer == "ours":
        return list(_ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment()).add_variables(name, n))
    if peer == "dimod":
        return [module.Binary(f"{name}{i}") for i in range(n)]
    if peer == "pyqubo":
        return [module.Binary(f"{name}{i}") for i in range(n)]
    if peer == "amplify":
        return list(module.VariableGenerator().array("Binary", n))
    if peer == "pulp":
        return pulp_binaries(module, module.LpProblem("bench", module.LpMinimize), n, name)
    raise ValueError(peer)


# PuLP 4's variables refer weakly to their problem: the problems made here live as long as the run.
_pulp_problems = []


def pulp_binaries(module, problem, n, name="x"):
    # PuLP 4 makes variables through their problem; older releases construct them directly.
    _pulp_problems.append(problem)
    if hasattr(problem, "add_variable"):
        return [problem.add_variable(f"{name}{i}", cat=module.LpBinary) for i in range(n)]
    return [module.LpVariable(f"{name}{i}", cat=module.LpBinary) for i in range(n)]


def summer(peer, module):
    if peer == "dimod":
        return module.quicksum
    if peer == "amplify":
        return module.sum
    if peer == "pulp":
        return module.lpSum
    return sum  # pyqubo adds its expressions with +


def coefficients(n, seed=7):
    rng = random.Random(seed)
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


# --- workloads ----------------------------------------------------------------------------------


@workload("python.peers.linear_sum")
def linear_sum(name):
    c = coefficients(LINEAR)
    x = binaries("ours", None, LINEAR)

    def build(peer, module):
        px = binaries(peer, module, LINEAR)
        total = summer(peer, module)
        return lambda: total(c[i] * px[i] for i in range(LINEAR))

    compare(name, f"{LINEAR}", LINEAR, lambda: _ov.quicksum(c[i] * x[i] for i in range(LINEAR)), build)


@workload("python.peers.quadratic_build")
def quadratic_build(name):
    rng = random.Random(11)
    c = [[rng.uniform(-1.0, 1.0) for _ in range(DENSE)] for _ in range(DENSE)]
    x = binaries("ours", None, DENSE)
    pairs = DENSE * (DENSE + 1) // 2

    def ours():
        return _ov.quicksum(c[i][j] * x[i] * x[j] for i in range(DENSE) for j in range(i, DENSE))

    def build(peer, module):
        if peer == "pulp":
            return None  # linear only
        px = binaries(peer, module, DENSE)
        total = summer(peer, module)
        return lambda: total(c[i][j] * px[i] * px[j] for i in range(DENSE) for j in range(i, DENSE))

    compare(name, f"{pairs} products", pairs, ours, build)


def distances(n):
    rng = random.Random(5)
    points = [(rng.random(), rng.random()) for _ in range(n)]
    return [[((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5 for b in points] for a in points]


def tsp_objective(x, d, total):
    """x[i][t]: city i is visited at step t. The tour length, one product per (t, i, j)."""
    n = len(d)
    return total(d[i][j] * x[i][t] * x[j][(t + 1) % n]
                 for t in range(n) for i in range(n) for j in range(n))


def grid(flat, rows, cols):
    return [flat[r * cols:(r + 1) * cols] for r in range(rows)]


@workload("python.peers.tsp_objective")
def tsp(name):
    d = distances(CITIES)
    x = grid(binaries("ours", None, CITIES * CITIES), CITIES, CITIES)
    products = CITIES ** 3

    def build(peer, module):
        if peer == "pulp":
            return None
        px = grid(binaries(peer, module, CITIES * CITIES), CITIES, CITIES)
        total = summer(peer, module)
        return lambda: tsp_objective(px, d, total)

    compare(name, f"{CITIES} cities", products, lambda: tsp_objective(x, d, _ov.quicksum), build)


ROAD_CITIES = 50


def tsp_road_ours(d):
    """The whole road: the model (objective and one-hot rows and columns), the ready-made
    pipeline to unconstrained binary form, and the QUBO matrix."""
    n = len(d)
    model = _ov.PyModel("tsp", _ov.PySense.Min, _ov.PyEnvironment())
    x = grid(list(model.add_variables("x", n * n)), n, n)
    model.objective = tsp_objective(x, d, _ov.quicksum)
    for i in range(n):
        model.add_constraint(_ov.quicksum(x[i][t] for t in range(n)) == 1, f"city{i}")
    for t in range(n):
        model.add_constraint(_ov.quicksum(x[i][t] for i in range(n)) == 1, f"step{t}")
    manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(penalty_scaling=10.0)])
    return _ov.PyQuboTranslator.from_ov(manager.run(model).model).matrix


def tsp_road_amplify(module, d):
    """The same road in the Amplify SDK: the model, then its unconstrained polynomial."""
    n = len(d)
    q = module.VariableGenerator().array("Binary", (n, n))
    x = [[q[i, t] for t in range(n)] for i in range(n)]
    objective = tsp_objective(x, d, module.sum)
    constraints = module.sum(module.one_hot(q[i, :]) for i in range(n))
    constraints += module.sum(module.one_hot(q[:, t]) for t in range(n))
    model = objective + 10.0 * constraints
    return model.to_unconstrained_poly()


@workload("python.peers.tsp_road")
def tsp_road(name):
    d = distances(ROAD_CITIES)

    def build(peer, module):
        if peer != "amplify":
            return None
        return lambda: tsp_road_amplify(module, d)

    compare(name, f"{ROAD_CITIES} cities", ROAD_CITIES ** 3, lambda: tsp_road_ours(d), build)


@workload("python.peers.tsp_objective_memory")
def tsp_memory(name):
    """Peak resident memory while building, above the start, against what the result holds."""
    d = distances(CITIES)
    x = grid(binaries("ours", None, CITIES * CITIES), CITIES, CITIES)
    heap_before = heap_bytes()
    peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    with open("/proc/self/statm") as f:
        resident_before = int(f.read().split()[1]) * resource.getpagesize()
    objective = tsp_objective(x, d, _ov.quicksum)
    held = heap_bytes() - heap_before
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    above = peak - max(peak_before, resident_before)
    mib = 1024.0 * 1024.0
    print(f"{name:<44} {CITIES:<16} {above / mib:10.1f} MiB peak above start "
          f"{held / mib:8.1f} MiB held {above / held:6.2f} x", flush=True)
    del objective


def assignment_ours():
    model = _ov.PyModel("assign", _ov.PySense.Min, _ov.PyEnvironment())
    x = model.add_variables("x", (AGENTS, TASKS))
    w = coefficients(TASKS, seed=3)
    for t in range(EQUAL_ROWS):
        model.add_constraint(_ov.quicksum(x[a, t] for a in range(AGENTS)) == 1, f"task{t}")
    for a in range(AGENTS):
        model.add_constraint(_ov.quicksum(w[t] * x[a, t] for t in range(TASKS)) <= 10, f"agent{a}")
    return model


def assignment_peer(peer, module):
    w = coefficients(TASKS, seed=3)
    total = summer(peer, module)
    if peer == "dimod":
        def run():
            cqm = module.ConstrainedQuadraticModel()
            x = [[module.Binary(f"x{a},{t}") for t in range(TASKS)] for a in range(AGENTS)]
            for t in range(EQUAL_ROWS):
                cqm.add_constraint(total(x[a][t] for a in range(AGENTS)) == 1, label=f"task{t}")
            for a in range(AGENTS):
                cqm.add_constraint(total(w[t] * x[a][t] for t in range(TASKS)) <= 10, label=f"agent{a}")
            return cqm
        return run
    if peer == "amplify":
        def run():
            x = module.VariableGenerator().array("Binary", (AGENTS, TASKS))
            constraints = module.ConstraintList()
            for t in range(EQUAL_ROWS):
                constraints += module.equal_to(total(x[a, t] for a in range(AGENTS)), 1, label=f"task{t}")
            for a in range(AGENTS):
                constraints += module.less_equal(total(w[t] * x[a, t] for t in range(TASKS)), 10,
                                                 label=f"agent{a}")
            return constraints
        return run
    if peer == "pulp":
        def run():
            problem = module.LpProblem("assign", module.LpMinimize)
            x = grid(pulp_binaries(module, problem, AGENTS * TASKS), AGENTS, TASKS)
            for t in range(EQUAL_ROWS):
                problem += total(x[a][t] for a in range(AGENTS)) == 1, f"task{t}"
            for a in range(AGENTS):
                problem += total(w[t] * x[a][t] for t in range(TASKS)) <= 10, f"agent{a}"
            return problem
        return run
    return None  # pyqubo has penalties, not constraints


@workload("python.peers.assignment")
def assignment(name):
    rows = EQUAL_ROWS + AGENTS
    compare(name, f"{AGENTS}x{TASKS}", rows, assignment_ours, assignment_peer)


@workload("python.peers.add_variables")
def add_variables(name):
    def ours():
        _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment()).add_variables("x", ADDED)

    def build(peer, module):
        if peer == "dimod":
            labels = [f"x{i}" for i in range(ADDED)]

            def run():
                module.ConstrainedQuadraticModel().add_variables("BINARY", labels)
            return run
        if peer == "amplify":
            return lambda: module.VariableGenerator().array("Binary", ADDED)
        return lambda: binaries(peer, module, ADDED)

    compare(name, f"{ADDED}", ADDED, ours, build)


def evaluation_terms():
    rng = random.Random(13)
    linear = [(i, rng.uniform(-1.0, 1.0)) for i in range(EVAL_VARS)]
    quadratic = {}
    while len(quadratic) < EVAL_TERMS - EVAL_VARS:
        i, j = rng.randrange(EVAL_VARS), rng.randrange(EVAL_VARS)
        if i < j:
            quadratic[(i, j)] = rng.uniform(-1.0, 1.0)
    return linear, quadratic


@workload("python.peers.evaluate_sample")
def evaluate_sample(name):
    linear, quadratic = evaluation_terms()
    model = _ov.PyModel("eval", _ov.PySense.Min, _ov.PyEnvironment())
    x = model.add_variables("x", EVAL_VARS)
    objective = _ov.quicksum(c * x[i] for i, c in linear) + _ov.quicksum(
        c * x[i] * x[j] for (i, j), c in quadratic.items())
    rng = random.Random(17)
    sample = {f"x{i}": float(rng.randrange(2)) for i in range(EVAL_VARS)}

    def build(peer, module):
        if peer != "dimod":
            return None
        bqm = module.BinaryQuadraticModel(
            {f"x{i}": c for i, c in linear}, {(f"x{i}", f"x{j}"): c for (i, j), c in quadratic.items()},
            0.0, "BINARY")
        return lambda: bqm.energy(sample)

    compare(name, f"{EVAL_TERMS} terms", 1, lambda: objective.evaluate_sample(sample), build)


if __name__ == "__main__":
    main()
