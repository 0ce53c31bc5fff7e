"""End-to-end demo of Orvela: build a small model, inspect it, and round-trip its bytes."""

import orvela
from orvela import PyEnvironment, PyModel, PySense, PyVtype, quicksum


def main() -> None:
    print(f"orvela {orvela.__version__}\n")

    # A knapsack-like model: pick items of most value under a weight limit.
    values = [6.0, 5.0, 8.0, 9.0, 6.0]
    weights = [2, 3, 6, 7, 5]
    model = PyModel("knapsack", PySense.Max, PyEnvironment())
    pick = [model.add_variable(f"pick_{i}", vtype=PyVtype.Binary) for i in range(len(values))]
    slack = model.add_variable("slack", vtype=PyVtype.Integer, lower=0, upper=10)

    model.objective = quicksum(v * x for v, x in zip(values, pick))
    model.add_constraint(quicksum(w * x for w, x in zip(weights, pick)) + slack == 10, "capacity")
    model.add_constraint(pick[0] + pick[1] <= 1, "one_of_first_two")

    print(model)
    print()
    print(model.get_specs())
    print()

    # Evaluate the objective and the capacity constraint's left side on one choice of items.
    sample = {"pick_0": 1, "pick_1": 0, "pick_2": 0, "pick_3": 1, "pick_4": 0, "slack": 1}
    capacity = model.constraints["capacity"]
    print(f"sample {sample}")
    print(f"  objective value: {model.objective.evaluate_sample(sample)}")
    print(f"  capacity used: {capacity.lhs.evaluate_sample(sample)} of {capacity.rhs}\n")

    data = model.encode()
    restored = PyModel.decode(data)
    print(f"encoded to {len(data)} bytes; decoded model equals the original: "
          f"{restored.equal_contents(model)}")


if __name__ == "__main__":
    main()
