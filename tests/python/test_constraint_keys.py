"""A constraint stored by item assignment under a key other than its own name keeps that key on
every route a model or collection takes: bytes, copies, LP and MPS text, the passes and their
backward mapping, and evaluation. None is lost or moved to another key."""

import itertools

import pytest

from orvela import _ov

CC = _ov.PyConstraintCollection
Le, Eq, Ge = _ov.PyComparator.Le, _ov.PyComparator.Eq, _ov.PyComparator.Ge

# Key, left side, comparator and right side, in order, after the edits of `edit`.
EXPECTED = [("a", "2 x - y", Ge, -1.0), ("b", "x - y", Le, 0.0), ("c", "x + y + z", Le, 2.0),
            ("d", "x - y", Le, 0.0)]


def edit(collection, x, y, z):
    """Four constraints a to d, then: a copy of d under b, an unnamed constraint under a, and
    under c a constraint named b."""
    collection.add_constraint(x + y <= 1, "a")
    collection.add_constraint(y + z >= 1, "b")
    collection.add_constraint(x + z == 1, "c")
    collection.add_constraint(x - y <= 0, "d")
    collection["b"] = collection.get("d")
    collection["a"] = 2 * x - y >= -1
    named_b = x + y + z <= 2
    named_b.name = "b"
    collection["c"] = named_b


def entries(collection):
    return [(key, str(c.lhs), c.comparator, c.rhs) for key, c in collection]


@pytest.fixture
def model():
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    x, y, z = (m.add_variable(name, _ov.PyVtype.Binary) for name in "xyz")
    m.objective = x + 2 * y + 3 * z
    edit(m.constraints, x, y, z)
    return m


MODEL_ROUTES = {
    "bytes": lambda m: _ov.PyModel.decode(m.encode()),
    "bytes, uncompressed": lambda m: _ov.PyModel.deserialize(m.serialize(compress=False)),
    "deep copy": lambda m: m.deep_clone(),
    "LP": lambda m: _ov.PyLpTranslator.to_ov(_ov.PyLpTranslator.from_ov(m)),
    "MPS": lambda m: _ov.PyMpsTranslator.to_ov(_ov.PyMpsTranslator.from_ov(m)),
}


@pytest.mark.parametrize("route", MODEL_ROUTES)
def test_model_routes_keep_every_key(model, route):
    assert entries(model.constraints) == EXPECTED
    assert [c.name for _, c in model.constraints][1:] == ["d", "b", "d"]
    back = MODEL_ROUTES[route](model)
    assert entries(back.constraints) == EXPECTED
    assert back.equal_contents(model) and back.hash() == model.hash()
    # Each key is the name of what it holds now, except where the copy keeps every name.
    own = [c.name for _, c in back.constraints]
    assert own == ([c.name for _, c in model.constraints] if route == "deep copy" else list("abcd"))


@pytest.mark.parametrize("compress", [True, False])
@pytest.mark.parametrize("standalone", [True, False], ids=["standalone", "model view"])
def test_collection_bytes_keep_every_key(model, compress, standalone):
    env = model.environment
    if standalone:
        collection = CC()
        edit(collection, *(env.get_variable(name) for name in "xyz"))
    else:
        collection = model.constraints
    back = CC.decode(collection.encode(compress=compress), env)
    assert entries(back) == EXPECTED
    assert back.equal_contents(collection)
    assert [c.name for _, c in back] == list("abcd")


def holds(comparator, lhs, rhs):
    if comparator == Le:
        return lhs <= rhs
    return lhs == rhs if comparator == Eq else lhs >= rhs


def reference(sample):
    """Per key, whether the expected constraint holds on a dict of x, y and z."""
    x, y, z = (sample[name] for name in "xyz")
    lhs = {"a": 2 * x - y, "b": x - y, "c": x + y + z, "d": x - y}
    return {key: holds(cmp, lhs[key], rhs) for key, _, cmp, rhs in EXPECTED}


def test_evaluation_reads_by_key(model):
    samples = [dict(zip("xyz", bits)) for bits in itertools.product([0, 1], repeat=3)]
    s = _ov.PySolution.from_dicts(samples, model.environment, None, None, None, None, None, None)
    evaluated = model.evaluate(s)
    for result in evaluated:
        sample = dict(zip(evaluated.variable_names, result.sample))
        expected = reference(sample)
        assert result.constraints == expected
        assert result.feasible == all(expected.values())
        violated = model.violated_constraints(result.sample)
        assert entries(violated) == [e for e in EXPECTED if not expected[e[0]]]


def test_unconstrained_pipeline_maps_back_by_key(model):
    manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(penalty_scaling=10.0)])
    out = manager.run(model)
    assert out.model.num_constraints == 0
    names = [v.name for v in out.model.environment.variables()]
    # One slack per inequality, named by its key: a (two bits), b, c (two bits) and d.
    assert sorted({n.rsplit("_", 1)[0] for n in names if n.startswith("slack_")}) == [
        "slack_a", "slack_b", "slack_c", "slack_d"]
    rows = [dict(zip(names, bits)) for bits in itertools.product([0, 1], repeat=len(names))]
    drawn = _ov.PySolution.from_dicts(rows, out.model.environment, None, None, None, None, None,
                                      None)
    back = model.evaluate(manager.backwards(drawn, out))
    assert back.variable_names == ["x", "y", "z"]
    for result in back:
        assert result.constraints == reference(dict(zip("xyz", result.sample)))
