"""Built-in passes reused inside Python-defined passes: a `_forward` that returns what a built-in
pass's `forward` gave, or the output model of a manager it runs itself, makes the run go on as
with the built-in pass in the list, and maps solutions back through the Python pass's own
`_backward`."""

import pytest

from orvela import _ov
import transform_models as tm

V = _ov.PyVtype
PM, Pipeline = _ov.PyPassManager, _ov.PyPipeline


def mixed():
    """An integer, a binary with its twin, a spin; one constraint of each comparator."""
    m = tm.empty(tm.Max)
    i = m.add_variable("i", V.Integer, 0, 3)
    b, z = m.add_variable("b", V.Binary), m.add_variable("z", V.Spin)
    a = m.add_variable("a", V.Binary)
    m.set_objective(i + 3 * b - z + 2 * ~a + b * z)
    m.add_constraint(i + b == 2, "eq")
    m.add_constraint(b + a <= 1, "le")
    m.add_constraint(i - z >= 0, "ge")
    return m


def equalities():
    m = tm.empty(tm.Max)
    i, b = m.add_variable("i", V.Integer, 0, 3), m.add_variable("b", V.Binary)
    m.set_objective(i + 3 * b - i * b)
    m.add_constraint(i + b == 2, "eq")
    return m


# Every built-in transformation class: (its model, the analyses it reads, the pass).
BUILT_IN = {
    "binary-spin to binary": (mixed, [], lambda: _ov.PyBinarySpinPass(V.Binary)),
    "binary-spin to spin": (mixed, [], lambda: _ov.PyBinarySpinPass(V.Spin)),
    "change-sense": (mixed, [], lambda: _ov.PyChangeSensePass(tm.Min)),
    "penalty": (equalities, [_ov.PyMaxBiasAnalysis],
                lambda: _ov.PyEqualityConstraintsToQuadraticPenaltyPass(10.0)),
    "ge-to-le": (mixed, [], _ov.PyGeToLeConstraintsPass),
    "integer-to-binary": (mixed, [], _ov.PyIntegerToBinaryPass),
    "le-to-eq": (mixed, [_ov.PyMinValueForConstraintAnalysis], _ov.PyLeToEqConstraintsPass),
    "reduce-inverted-binary": (mixed, [], _ov.PyReduceInvertedBinaryPass),
}

# The built-in artifact classes are reached only through their objects: serializing notes them
# by name, so that the record's bytes can be read back in this process.
ARTIFACT_CLASSES = {}


class BuiltInArtifact:
    """A built-in pass's artifact, kept with the pass class that maps back through it."""

    def __init__(self, pass_class, inner):
        self.pass_class, self.inner = pass_class, inner

    def serialize(self):
        ARTIFACT_CLASSES[self.pass_class.__name__] = type(self.inner)
        return self.pass_class.__name__.encode() + b"\n" + self.inner.serialize()

    @classmethod
    def deserialize(cls, data):
        name, _, inner = data.partition(b"\n")
        name = name.decode()
        return cls(getattr(_ov, name), ARTIFACT_CLASSES[name].deserialize(inner))

    def backward(self, solution):
        return self.pass_class.backward(self.inner, solution)


class RecordArtifact:
    """The record of a manager that pass code ran itself."""

    def __init__(self, record):
        self.record = record

    def serialize(self):
        return self.record.encode()

    @classmethod
    def deserialize(cls, data):
        return cls(_ov.PyTransformationRecord.decode(data))

    def backward(self, solution):
        return self.record.backward(solution)


class Reuses:
    """Runs the built-in pass `built_in` names, by its `forward` or by a manager of its own."""

    def __init__(self, built_in, by_manager):
        self.built_in, self.by_manager = built_in, by_manager

    def name(self):
        return "reuse"

    def requires(self):
        return BUILT_IN[self.built_in][2]().requires()

    def invalidates(self):
        return BUILT_IN[self.built_in][2]().invalidates()

    def reused(self, model, ctx):
        _, analyses, make = BUILT_IN[self.built_in]
        if self.by_manager:
            out = PM([*(a() for a in analyses), make()]).run(model)
            return out.model, RecordArtifact(out.record)
        built_in = make()
        new, artifact = built_in.forward(model, ctx)
        return new, BuiltInArtifact(type(built_in), artifact)

    @staticmethod
    def _backward(artifact, solution):
        return artifact.backward(solution)


class ReuseTransform(Reuses, _ov.PyTransformationPass):
    def _forward(self, model, ctx):
        return self.reused(model, ctx)


class ReuseComposite(Reuses, _ov.PyCompositePass):
    def provides(self):
        return "mine::reused"

    def _forward(self, model, ctx):
        return (*self.reused(model, ctx), self.built_in)


def always(model, ctx):
    return True


# Where the steps stand in the run.
PLACES = {
    "alone": lambda steps: steps,
    "in a pipeline": lambda steps: [Pipeline("p", steps)],
    "nested": lambda steps: [Pipeline("outer", [
        _ov.PyIfElsePass(always, [Pipeline("inner", steps)], [], "ie")])],
    "followed by built-in passes": lambda steps: [
        *steps, _ov.PyIntegerToBinaryPass(), _ov.PyBinarySpinPass(V.Spin),
        _ov.PyChangeSensePass(tm.Max)],
}


def same_samples(solution, model):
    """The samples of `solution` as a solution of `model`."""
    names = solution.variable_names
    dicts = [dict(zip(names, row)) for row in solution.samples.tolist()]
    return _ov.PySolution.from_dicts(dicts, None, model, None, None, None, None, None)


def columns(solution):
    return {name: column for name, column in zip(solution.variable_names,
                                                  zip(*solution.samples.tolist()))}


def state(model):
    return model.encode(), model.environment.encode()


@pytest.mark.parametrize("by_manager", [False, True], ids=["forward", "manager"])
@pytest.mark.parametrize("kind", [ReuseTransform, ReuseComposite],
                         ids=["transformation", "composite"])
@pytest.mark.parametrize("built_in", list(BUILT_IN))
def test_a_python_pass_returning_a_built_in_pass_output_runs_as_the_built_in_pass(
        built_in, kind, by_manager):
    make_model, analyses, make = BUILT_IN[built_in]
    for place, around in PLACES.items():
        m = make_model()
        before = state(m)
        expected = PM(around([*(a() for a in analyses), make()])).run(m)
        out = PM(around([*(a() for a in analyses), kind(built_in, by_manager)])).run(m)
        assert out.model.equal_contents(expected.model), place
        assert str(out.model) == str(expected.model), place
        if kind is ReuseComposite:
            assert out.context.require_analysis("mine::reused") == built_in
        samples = _ov.PySolution.from_random(6, 5, None, out.model, None, None)
        mapped = columns(expected.record.backward(same_samples(samples, expected.model)))
        for record in [out.record, _ov.PyTransformationRecord.decode(out.record.encode())]:
            assert columns(record.backward(samples)) == mapped, place
        assert state(m) == before, place


class Nothing:
    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, data):
        return cls()


class SenseOnly(_ov.PyTransformationPass):
    """Changes the sense by the built-in pass and maps back by giving the solution as it is."""

    def name(self):
        return "sense"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        new, _ = _ov.PyChangeSensePass(tm.Min).forward(model, ctx)
        return new, Nothing()

    @staticmethod
    def _backward(artifact, solution):
        return solution


def test_an_identity_backward_maps_samples_back_exactly():
    m = tm.integers()
    out = PM([SenseOnly(), _ov.PyGeToLeConstraintsPass()]).run(m)
    assert out.model.equal_contents(PM(_ov.PyChangeSensePass(tm.Min)).run(m).model)
    samples = _ov.PySolution.from_random(6, 3, None, out.model, None, None)
    back = _ov.PyTransformationRecord.decode(out.record.encode()).backward(samples)
    assert columns(back) == columns(samples)
