"""End-to-end demo of Orvela: read a model from LP text, turn it into a QUBO with the ready-made
pipeline, draw and evaluate samples, and map them back to the original model."""

import numpy as np

import orvela
from orvela import (
    PyLpTranslator,
    PyModel,
    PyPassManager,
    PyQuboTranslator,
    PySolution,
    PyToUnconstrainedBinaryPipeline,
)

# Pick a set of projects of most value: at most one of the first two, a budget, and an integer
# number of extra shifts that is paid for.
LP_TEXT = """\\ Problem name: projects
Maximize
 obj: 6 a + 5 b + 8 c + 9 d - 2 shifts
Subject To
 one_of_first_two: a + b <= 1
 budget: 2 a + 3 b + 6 c + 7 d - 3 shifts <= 10
Bounds
 0 <= shifts <= 3
Binaries
 a b c d
Generals
 shifts
End
"""


def main() -> None:
    print(f"orvela {orvela.__version__}\n")

    model = PyLpTranslator.to_ov(LP_TEXT)
    print(model)
    print()

    # Binary variables only, no constraints, minimising: the QUBO form.
    manager = PyPassManager([PyToUnconstrainedBinaryPipeline(penalty_scaling=10.0)])
    output = manager.run(model)
    qubo = PyQuboTranslator.from_ov(output.model)
    matrix = qubo.matrix
    print(f"QUBO over {len(qubo.variable_names)} binaries: {', '.join(qubo.variable_names)}")
    print(f"offset {qubo.offset}, {np.count_nonzero(matrix)} nonzero entries, "
          f"symmetric: {bool(np.array_equal(matrix, matrix.T))}\n")

    # Seeded random samples of the QUBO model, evaluated there, then mapped back through the
    # record of the passes and evaluated against the original model.
    samples = PySolution.from_random(64, 7, None, output.model, None, None)
    back = manager.backwards(samples, output)
    evaluated = model.evaluate(back)
    feasible = evaluated.filter_feasible()
    print(f"{len(evaluated)} distinct samples drawn, {len(feasible)} feasible in the original model")
    print(feasible.print("column", 100, 8, 8, 12, "hide"))

    best = feasible.best()[0]
    print(f"best feasible sample: {dict(zip(feasible.variable_names, best.sample))}")
    print(f"  objective value {best.obj_value}, feasible: {best.feasible}")

    data = model.encode()
    print(f"\nencoded to {len(data)} bytes; decoded model equals the original: "
          f"{PyModel.decode(data).equal_contents(model)}")


if __name__ == "__main__":
    main()
