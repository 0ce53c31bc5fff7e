"""Python-defined passes: the five base classes, their declarations, and their runs inside pass
managers, with artifacts kept in records."""

import sys
import threading

import pytest

from orvela import _ov
import transform_models as tm

V = _ov.PyVtype
PM = _ov.PyPassManager
BASES = [_ov.PyTransformationPass, _ov.PyAnalysisPass, _ov.PyMetaAnalysisPass,
         _ov.PyControlFlowPass, _ov.PyCompositePass]


class Artifact:
    """An artifact object: bytes out, bytes in."""

    def __init__(self, data=b"art"):
        self.data = data

    def serialize(self):
        return self.data

    @classmethod
    def deserialize(cls, data):
        return cls(data)


class Declared:
    """Declarations of every kind, counted."""

    calls = []

    def name(self):
        Declared.calls.append("name")
        return getattr(self, "pass_name", "mine")

    def requires(self):
        Declared.calls.append("requires")
        return getattr(self, "needs", [])

    def invalidates(self):
        Declared.calls.append("invalidates")
        return []


class Transform(Declared, _ov.PyTransformationPass):
    def __init__(self, forward=None):
        self.forward = forward

    def _forward(self, model, ctx):
        if self.forward:
            return self.forward(model, ctx)
        return model, Artifact()


class Analysis(Declared, _ov.PyAnalysisPass):
    def __init__(self, result=42, key="mine::result"):
        self.result, self.key, self.seen = result, key, []

    def provides(self):
        return self.key

    def _run(self, model, ctx):
        self.seen.append((model, ctx))
        return self.result


class Meta(Declared, _ov.PyMetaAnalysisPass):
    def provides(self):
        return "mine::meta"

    def requires(self):
        raise AssertionError("a meta-analysis declares no requirements")

    def _run(self, passes):
        self.passes = passes
        return len(passes)


class Flow(Declared, _ov.PyControlFlowPass):
    def __init__(self, plan):
        self.plan = plan

    def provides(self):
        return ["mine::flow"]

    def _run(self, model, ctx):
        return self.plan(model, ctx)


class Composite(Declared, _ov.PyCompositePass):
    def __init__(self, result=("r",), arity=3):
        self.result, self.arity = result, arity

    def provides(self):
        return "mine::composite"

    def _forward(self, model, ctx):
        return (model, Artifact(b"c"), self.result)[: self.arity]


def test_base_classes():
    for base in BASES:
        assert base.__text_signature__ == "(*args, **kwargs)"
        assert type(base()) is base and type(base(1, 2, x=3)) is base
        assert not hasattr(base(), "name")
    t = Transform(forward=None)
    assert t.forward is None


def test_describe_texts():
    pm = PM([Transform(), Analysis(), Meta(), Flow(None), Composite()])
    assert str(pm) == ("PassManager\n\u2699\ufe0f mine\n\U0001F50E mine\n\U0001F52D mine\n"
                       "\U0001F500 mine\n\U0001F9E9 mine")


@pytest.mark.parametrize(
    "make, calls",
    [
        (Transform, ["name", "requires", "invalidates"]),
        (Analysis, ["name", "requires"]),
        (Meta, ["name"]),
        (lambda: Flow(lambda m, c: _ov.PyControlFlowPlan("x", [])),
         ["name", "requires", "invalidates"]),
        (Composite, ["name", "requires", "invalidates"]),
    ],
)
def test_declarations_read_once(make, calls):
    p = make()
    Declared.calls.clear()
    pipeline = _ov.PyPipeline("p", [p, p])
    assert Declared.calls == calls * 2
    Declared.calls.clear()
    PM(pipeline).run(tm.spins())
    assert Declared.calls == []
    assert pipeline.passes()[0] is p


class BadName(Transform):
    def name(self):
        return 5


class StrRequires(Transform):
    def requires(self):
        return "orvela::max-bias"


class TupleRequires(Transform):
    def requires(self):
        return ("a", "b")


class NoSequence(Transform):
    def invalidates(self):
        return None


class BadItem(Transform):
    def requires(self):
        return ["a", 1]


class NotCallable(Transform):
    name = 5


class Raising(Transform):
    def name(self):
        raise ValueError("no name")


class NoProvides(_ov.PyAnalysisPass):
    def name(self):
        return "x"

    def requires(self):
        return []


class ListProvides(Analysis):
    def provides(self):
        return ["a"]


@pytest.mark.parametrize(
    "cls, cause_type, text",
    [
        (BadName, TypeError, "TypeError: 'int' object is not an instance of 'str'"),
        (StrRequires, TypeError, "TypeError: Can't extract `str` to `Vec`"),
        (NoSequence, TypeError, "TypeError: 'None' is not an instance of 'Sequence'"),
        (BadItem, TypeError, "TypeError: 'int' object is not an instance of 'str'"),
        (NotCallable, TypeError, "TypeError: 'int' object is not callable"),
        (Raising, ValueError, "ValueError: no name"),
        (NoProvides, AttributeError, "AttributeError: 'NoProvides' object has no attribute 'provides'"),
        (ListProvides, TypeError, "TypeError: 'list' object is not an instance of 'str'"),
    ],
)
def test_declaration_failures(cls, cause_type, text):
    Declared.calls.clear()
    with pytest.raises(_ov.PyOrvelaError) as info:
        PM([cls()])
    assert type(info.value) is _ov.PyOrvelaError
    assert str(info.value) == f"internal Orvela error: '{text}'"
    assert type(info.value.__cause__) is cause_type
    if cls is BadName:
        assert "requires" not in Declared.calls


def test_sequence_declarations():
    assert str(PM(TupleRequires())) == "PassManager\n\u2699\ufe0f mine"
    assert PM(Meta()).run(tm.spins()).context.require_analysis("mine::meta") == 1


def test_forward_runs_on_the_runs_model():
    seen = []

    def forward(model, ctx):
        seen.append((model, ctx))
        model.add_variable("extra", V.Binary)
        model.set_objective(model.objective + model.get_variable("extra"))
        return model, Artifact()

    m = tm.spins()
    out = PM([Transform(forward), _ov.PyMaxBiasAnalysis()]).run(m)
    model, ctx = seen[0]
    assert type(model) is _ov.PyModel and type(ctx) is _ov.PyPassContext
    assert {v.name for v in out.model.variables()} == {"s", "t", "extra"}
    assert [v.name for v in m.environment.variables()] == ["s", "t"]
    entry = out.record.entries[0]
    assert (type(entry), entry.pass_id, entry.pass_name) == (
        _ov.PyPassEntry.Transform, "orvela::PyTransformationPassAdapter", "mine")
    assert entry.artifact.type_tag == "orvela::PyTransformationPassAdapterArtifact"
    # The kept model is the pass's own copy: editing it later changes nothing of the output.
    model.name = "later"
    assert out.model.name == "m"


def test_forward_may_keep_its_model():
    kept = []

    def forward(model, ctx):
        kept.append(model)
        return model, Artifact(b"")

    out = PM(Transform(forward)).run(tm.spins())
    kept[0].set_objective(kept[0].objective * 3)
    assert tm.objective_terms(out.model) == {("s", "t"): 1.0, ("s",): 2.0}


@pytest.mark.parametrize(
    "forward, message, cause",
    [
        (lambda m, c: [m, Artifact()], None, "'list' object is not an instance of 'tuple'"),
        (lambda m, c: None, None, "'None' is not an instance of 'tuple'"),
        (lambda m, c: (m,), "internal Orvela error: 'expected (_model, _artifact)'", None),
        (lambda m, c: (m, Artifact(), 3), "internal Orvela error: 'expected (_model, _artifact)'",
         None),
        (lambda m, c: (3, Artifact()), None, "'int' object is not an instance of 'PyModel'"),
        (lambda m, c: (m, None), None, "'NoneType' object has no attribute 'serialize'"),
        (lambda m, c: (m, Artifact("text")), None, "'str' object is not an instance of 'bytes'"),
    ],
)
def test_forward_failures(forward, message, cause):
    m = tm.spins()
    with pytest.raises(_ov.PyTransformError) as info:
        PM([_ov.PySpecsAnalysis(), Transform(forward)]).run(m)
    if message:
        assert str(info.value) == "transformation error: " + message
        assert info.value.__cause__ is None
    else:
        assert str(info.value.__cause__) == cause
    assert [str(e) for e in info.value.record.entries] == ["AnalysisEntry(specs)"]


def built_elsewhere():
    """tm.spins() built on a new environment of its own, with one variable more."""
    m = tm.spins()
    m.add_variable("unused", V.Binary)
    return m


# A model of another environment that `_forward` returns is taken into the run by a deep copy:
# the later steps edit the run's own environment, never the returned model's.
@pytest.mark.parametrize("returned", [
    lambda caller, model: caller,
    lambda caller, model: model.deep_clone(),
    lambda caller, model: built_elsewhere(),
], ids=["the caller's model", "a deep clone of its model", "a model of a new environment"])
def test_forward_of_another_environment_is_copied(returned):
    m = tm.spins()
    given = []

    def state(model):
        return model.encode(), model.environment.encode()

    def elsewhere(model, ctx):
        given.append(returned(m, model))
        given.append(state(given[0]))
        return given[0], Artifact()

    after = [_ov.PyBinarySpinPass(V.Binary), _ov.PyIntegerToBinaryPass()]
    out = PM([Transform(elsewhere), *after]).run(m)
    assert state(given[0]) == given[1]
    expected = PM(after).run(given[0])
    assert out.model.equal_contents(expected.model) and str(out.model) == str(expected.model)
    assert [v.name for v in m.environment.variables()] == ["s", "t"]
    assert out.model.environment != given[0].environment


def test_analysis_results():
    result = object()
    a = Analysis(result)
    needs = Transform()
    needs.needs = ["mine::result"]
    out = PM([_ov.PyMaxBiasAnalysis(), a, needs]).run(tm.spins())
    assert out.context.require_analysis("mine::result") is result
    assert out.context.require_analysis("mine::result") is result
    model, ctx = a.seen[0]
    assert ctx.require_analysis("orvela::max-bias").val == 2.0
    with pytest.raises(_ov.PyTransformError, match="requires 'mine::result'"):
        PM([needs, a]).run(tm.spins())
    assert PM(Analysis(42, "k")).run(tm.spins()).context.require_analysis("k") == 42


def test_meta_analysis_gets_the_rest_of_its_list():
    meta = Meta()
    t = Transform()
    out = PM([_ov.PySpecsAnalysis(), t, meta, _ov.PyMaxBiasAnalysis(),
              _ov.PyPipeline("p", [])]).run(tm.spins())
    assert len(meta.passes) == 3 and meta.passes[0] is meta
    assert type(meta.passes[1]) is _ov.PyMaxBiasAnalysis and type(meta.passes[2]) is _ov.PyPipeline
    assert out.context.require_analysis("mine::meta") == 3
    assert str(out.record.entries[2]) == "MetaAnalysisEntry(mine)"


def test_control_flow():
    plan = lambda model, ctx: _ov.PyControlFlowPlan("chosen", [_ov.PyMaxBiasAnalysis()])
    out = PM([Flow(plan)]).run(tm.spins())
    entry = out.record.entries[0]
    assert (type(entry), entry.pass_name, entry.name) == (_ov.PyPassEntry.ControlFlow, "mine", "chosen")
    assert [str(e) for e in entry.record.entries] == ["AnalysisEntry(max-bias)"]
    with pytest.raises(_ov.PyTransformError) as info:
        PM([Flow(lambda model, ctx: None)]).run(tm.spins())
    assert str(info.value.__cause__) == "'None' is not an instance of 'PyControlFlowPlan'"


def test_composite():
    out = PM([Composite(result=("r",))]).run(tm.spins())
    entry = out.record.entries[0]
    assert (type(entry), entry.pass_id) == (_ov.PyPassEntry.Composite, "orvela::PyCompositePassAdapter")
    assert out.context.require_analysis("mine::composite") == ("r",)
    with pytest.raises(_ov.PyTransformError) as info:
        PM([Composite(arity=2)]).run(tm.spins())
    assert str(info.value) == "transformation error: internal Orvela error: 'expected (model, artifact, result)'"


class CompositeAs(Composite):
    def __init__(self, key):
        super().__init__(result=3.0)
        self.key = key

    def provides(self):
        return self.key


# A Python object under a built-in analysis's id passes validation; the pass that reads it then
# refuses it in its own name, naming the id, as no missing result.
@pytest.mark.parametrize("provider, reader", [
    (lambda: Analysis(3.0, "orvela::max-bias"),
     lambda: _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)),
    (lambda: CompositeAs("orvela::max-bias"),
     lambda: _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)),
    (lambda: Analysis({"c": 0.0}, "orvela::min-value-for-constraint"),
     _ov.PyLeToEqConstraintsPass),
    (lambda: CompositeAs("orvela::min-value-for-constraint"), _ov.PyLeToEqConstraintsPass),
], ids=["analysis of max-bias", "composite of max-bias", "analysis of min-value",
        "composite of min-value"])
def test_a_python_result_under_a_built_in_id_is_refused_by_its_reader(provider, reader):
    m = tm.integers()
    m.add_constraint(m.environment.variables()[1] == 1, "e")
    pass_ = reader()
    with pytest.raises(_ov.PyTransformError) as info:
        PM([provider(), pass_]).run(m)
    key = pass_.requires()[0]
    assert str(info.value) == (
        f"transformation error: transformation '{pass_.name()}' failed: the analysis result "
        f"'{key}' is of another kind than its analysis stores: a pass other than that analysis "
        "stored its own result under that id")
    assert len(info.value.record.entries) == 1


def test_state_is_shared_between_steps():
    class Counter(Analysis):
        count = 0

        def _run(self, model, ctx):
            self.count += 1
            return self.count

    c = Counter()
    pm = PM([c, _ov.PyPipeline("p", [c])])
    assert pm.run(tm.spins()).context.require_analysis("mine::result") == 2
    assert pm.run(tm.spins()).context.require_analysis("mine::result") == 4


def test_artifact_restores():
    out = PM(Transform(lambda m, c: (m, Artifact(b"\x00\x01")))).run(tm.spins())
    restored = out.record.entries[0].artifact.restore()
    assert type(restored).__name__ == "PyTransformationPassAdapterArtifact"
    back = _ov.PyTransformationRecord.decode(out.record.encode())
    assert back.entries[0].artifact.data == out.record.entries[0].artifact.data
    data = out.record.entries[0].artifact.data
    assert data.startswith(b"PTA1\x01") and b"Artifact" in data and b"PTB1\x01" in data


def test_pass_defined_in_a_function_runs_forward():
    class Local(_ov.PyTransformationPass):
        def name(self):
            return "local"

        def requires(self):
            return []

        def invalidates(self):
            return []

        def _forward(self, model, ctx):
            return model, Artifact()

    out = PM(Local()).run(tm.spins())
    assert out.record.entries[0].pass_name == "local"
    with pytest.raises(_ov.PyOrvelaError, match="failed to restore artifact"):
        out.record.entries[0].artifact.restore()


# ---- mapping back through Python-defined passes ----

class Mapped(Transform):
    """Maps back by renaming nothing: `_backward` gives the solution it gets."""

    seen = []

    @staticmethod
    def _backward(artifact, solution):
        Mapped.seen.append((artifact, type(solution)))
        return solution


class MappedByClass(Transform):
    @classmethod
    def _backward(cls, artifact, solution):
        solution.sense = tm.Max
        return solution


class Leaking(Transform):
    @staticmethod
    def _backward(artifact, solution):
        Leaking.kept = solution
        return solution


class NotASolution(Transform):
    @staticmethod
    def _backward(artifact, solution):
        return 5


class MappedComposite(Composite):
    @staticmethod
    def _backward(artifact, solution):
        Mapped.seen.append((artifact, type(solution)))
        return solution


class Evil:
    """Named by a crafted record: never to be called."""

    calls = []

    @staticmethod
    def _backward(artifact, solution):
        Evil.calls.append("backward")
        return solution


def solution_of(model, *samples):
    return _ov.PySolution.from_dicts(list(samples), None, model, None, None, None, None, None)


def test_backward_calls_the_pass_class():
    Mapped.seen.clear()
    out = PM([Mapped(lambda m, c: (m, Artifact(b"A1"))), MappedComposite()]).run(tm.spins())
    sol = solution_of(out.model, {"s": 1, "t": -1})
    back = out.record.backward(sol)
    assert back.samples.tolist() == sol.samples.tolist()
    # Last entry first; each artifact rebuilt by its class from the stored bytes.
    assert [type(a).__name__ for a, _ in Mapped.seen] == ["Artifact", "Artifact"]
    assert [a.data for a, _ in Mapped.seen] == [b"c", b"A1"]
    assert all(t is _ov.PySolution for _, t in Mapped.seen)
    back = PM(None).backwards(sol, PM(MappedByClass()).run(tm.spins()))
    assert back.sense is tm.Max and sol.sense is tm.Min


def test_backward_after_the_record_went_through_bytes():
    Mapped.seen.clear()
    out = PM([Mapped(lambda m, c: (m, Artifact(b"\x00bytes"))), _ov.PyChangeSensePass(tm.Max)]).run(
        tm.spins())
    record = _ov.PyTransformationRecord.decode(out.record.encode(compress=False))
    sol = solution_of(out.model, {"s": -1, "t": -1})
    assert record.backward(sol) == out.record.backward(sol)
    assert [a.data for a, _ in Mapped.seen] == [b"\x00bytes", b"\x00bytes"]


def test_backward_may_write_the_callers_solution():
    def touches_caller(artifact, solution):
        sol.sense = tm.Max  # the caller's solution is not locked while mapping back
        return solution

    Mapped._backward, saved = staticmethod(touches_caller), Mapped.__dict__["_backward"]
    try:
        out = PM(Mapped()).run(tm.spins())
        sol = solution_of(out.model, {"s": 1, "t": 1})
        assert out.record.backward(sol).sense is tm.Min
        assert sol.sense is tm.Max
        sol.sense = tm.Min
        assert PM(None).backwards(sol, out).sense is tm.Min and sol.sense is tm.Max
    finally:
        Mapped._backward = saved


@pytest.mark.parametrize(
    "cls, message, cause",
    [
        (Leaking, "transformation error: internal Orvela error: 'Solution reference leaked out of "
                  "backwards scope.'", None),
        (NotASolution, None, "'int' object is not an instance of 'PySolution'"),
        (Transform, None, "type object 'Transform' has no attribute '_backward'"),
    ],
)
def test_backward_failures(cls, message, cause):
    out = PM(cls()).run(tm.spins())
    sol = solution_of(out.model, {"s": 1, "t": 1})
    with pytest.raises(_ov.PyTransformError) as info:
        out.record.backward(sol)
    if message:
        assert str(info.value) == message
    else:
        assert str(info.value.__cause__) == cause
    assert not hasattr(info.value, "record")


def test_backward_of_a_class_defined_in_a_function():
    class Local(Transform):
        @staticmethod
        def _backward(artifact, solution):
            return solution

    out = PM(Local()).run(tm.spins())
    with pytest.raises(_ov.PyTransformError) as info:
        out.record.backward(solution_of(out.model, {"s": 1, "t": 1}))
    assert type(info.value.__cause__) is AttributeError


def test_records_name_only_python_defined_pass_classes():
    """A record's bytes name the classes that mapping back imports and calls: a class that is
    no Python-defined transformation or composite pass is refused before anything is called."""
    import struct

    import record_bytes as rb

    def field(text):
        data = text.encode() if isinstance(text, str) else text
        return struct.pack(">I", len(data)) + data

    out = PM(Mapped()).run(tm.spins())
    pass_envelope = b"PTB1\x01" + field(__name__) + field("Evil")
    forged = (b"PTA1\x01" + field(__name__) + field("CountingArtifact") + field(b"")
              + field(pass_envelope))

    record = rb.record(rb.transform("x", id="orvela::PyTransformationPassAdapter",
                                    tag="orvela::PyTransformationPassAdapterArtifact", data=forged))
    CountingArtifact.calls.clear()
    Evil.calls.clear()
    with pytest.raises(_ov.PyTransformError) as info:
        record.backward(solution_of(out.model, {"s": 1, "t": 1}))
    assert str(info.value) == (
        "transformation error: backward 'orvela::PyTransformationPassAdapterArtifact' failed: "
        f"'{__name__}.Evil' is not a subclass of PyTransformationPass or PyCompositePass")
    assert Evil.calls == [] and CountingArtifact.calls == []
    with pytest.raises(_ov.PyOrvelaError, match="failed to restore artifact"):
        record.entries[0].artifact.restore()
    assert CountingArtifact.calls == []
    # The same bytes naming a pass class are read back and mapped.
    honest = forged.replace(field(pass_envelope), field(b"PTB1\x01" + field(__name__) + field("Mapped")))
    record = rb.record(rb.transform("x", id="orvela::PyTransformationPassAdapter",
                                    tag="orvela::PyTransformationPassAdapterArtifact", data=honest))
    record.backward(solution_of(out.model, {"s": 1, "t": 1}))
    assert CountingArtifact.calls == [b""]


class CountingArtifact(Artifact):
    calls = []

    @classmethod
    def deserialize(cls, data):
        cls.calls.append(data)
        return cls(data)


# ---- exceptions that are no Exception; failures of nested runs ----

class Stopping(Transform):
    raised = None

    @staticmethod
    def _backward(artifact, solution):
        raise Stopping.raised


class StoppingArtifact(Artifact):
    @classmethod
    def deserialize(cls, data):
        raise Stopping.raised


@pytest.mark.parametrize("raised", [KeyboardInterrupt("ctrl-c"), SystemExit(3)])
def test_base_exceptions_leave_pass_code_as_themselves(raised):
    m = tm.spins()
    before = m.encode()

    def raise_it(*args):
        raise raised

    runs = [
        lambda: PM([_ov.PySpecsAnalysis(), Transform(raise_it)]).run(m),
        lambda: PM([Flow(raise_it)]).run(m),
        lambda: PM(_ov.PyIfElsePass(raise_it, [], [], "ie")).run(m),
    ]
    for run in runs:
        with pytest.raises(type(raised)) as info:
            run()
        assert info.value is raised
    assert m.encode() == before
    Stopping.raised = raised
    out = PM(Stopping()).run(m)
    with pytest.raises(type(raised)) as info:
        out.record.backward(solution_of(out.model, {"s": 1, "t": 1}))
    assert info.value is raised
    out = PM(Transform(lambda model, ctx: (model, StoppingArtifact()))).run(m)
    with pytest.raises(type(raised)) as info:
        out.record.entries[0].artifact.restore()
    assert info.value is raised


class Told(Exception):
    """A failure of pass code that counts the reads of its text, and raises `stop` from the read
    when one is set."""

    reads = 0
    stop = None

    def __str__(self):
        Told.reads += 1
        if Told.stop is not None:
            raise Told.stop
        return "told"


def tell(*args):
    raise Told()


class ToldBackward(Transform):
    @staticmethod
    def _backward(artifact, solution):
        raise Told()


class ToldArtifact(Artifact):
    def serialize(self):
        raise Told()


class ToldRestore(Artifact):
    @classmethod
    def deserialize(cls, data):
        raise Told()


def told_step(step, method):
    setattr(step, method, tell)
    return step


def map_back(transform):
    out = PM(transform).run(tm.spins())
    return lambda: out.record.backward(solution_of(out.model, {"s": 1, "t": 1}))


def restore_artifact():
    out = PM(Transform(lambda model, ctx: (model, ToldRestore()))).run(tm.spins())
    return out.record.entries[0].artifact.restore


# Each place where a failure of pass code is quoted: (a maker of the call that fails, the raised
# type).
TOLD = {
    "transformation": (lambda: lambda: PM(Transform(tell)).run(tm.spins()), _ov.PyTransformError),
    "analysis": (lambda: lambda: PM(told_step(Analysis(), "_run")).run(tm.spins()),
                 _ov.PyTransformError),
    "meta-analysis": (lambda: lambda: PM(told_step(Meta(), "_run")).run(tm.spins()),
                      _ov.PyTransformError),
    "control flow": (lambda: lambda: PM(Flow(tell)).run(tm.spins()), _ov.PyTransformError),
    "composite": (lambda: lambda: PM(told_step(Composite(), "_forward")).run(tm.spins()),
                  _ov.PyTransformError),
    "if-else condition": (lambda: lambda: _ov.PyIfElsePass(tell, [], [], "ie").run(
        tm.spins(), _ov.PyPassContext()), _ov.PyTransformError),
    "artifact serialize": (
        lambda: lambda: PM(Transform(lambda model, ctx: (model, ToldArtifact()))).run(tm.spins()),
        _ov.PyTransformError),
    "backward": (lambda: map_back(ToldBackward()), _ov.PyTransformError),
    "artifact restore": (restore_artifact, _ov.PyOrvelaError),
    # Predicates are quoted the same way.
    "expression filter": (lambda: lambda: (tm.spins().objective * 2).filter(tell),
                          _ov.PyComputationError),
    "solution filter": (lambda: lambda: solution_of(tm.spins(), {"s": 1, "t": 1}).filter(tell),
                        _ov.PyComputationError),
}


@pytest.fixture
def told():
    Told.reads, Told.stop = 0, None
    yield Told
    Told.reads, Told.stop = 0, None


@pytest.mark.parametrize("place", list(TOLD))
def test_the_text_of_a_failure_is_read_once(told, place):
    make, raised = TOLD[place]
    call = make()
    with pytest.raises(raised) as info:
        call()
    assert told.reads == 1
    if place != "artifact restore":
        assert "Told: told" in str(info.value)
        assert type(info.value.__cause__) is Told


@pytest.mark.parametrize("stop", [KeyboardInterrupt("ctrl-c"), SystemExit(3)], ids=["ctrl-c", "exit"])
@pytest.mark.parametrize("place", list(TOLD))
def test_a_stop_while_the_text_of_a_failure_is_read_leaves_as_itself(told, place, stop):
    call = TOLD[place][0]()
    told.stop = stop
    with pytest.raises(type(stop)) as info:
        call()
    assert info.value is stop
    assert stop.__cause__ is None


def test_a_failure_text_that_runs_pass_code_again_ends_in_recursion_error(deep_recursion):
    m = tm.spins()
    reads = []

    class Again(Exception):
        def __str__(self):
            reads.append(1)
            _ov.PyIfElsePass(fail, [], [], "ie").run(m, _ov.PyPassContext())
            return "again"

    def fail(model, ctx):
        raise Again()

    for limit in [50, 500, 100_000]:
        reads.clear()
        sys.setrecursionlimit(limit)
        with pytest.raises((RecursionError, _ov.PyTransformError)) as info:
            _ov.PyIfElsePass(fail, [], [], "ie").run(m, _ov.PyPassContext())
        assert type(innermost_cause(info.value)) is RecursionError
        # Each level reads its text once: the work grows with the depth, not as a power of it.
        assert len(reads) < limit


class Nested(Transform):
    """Runs a manager around the pass one level down; the last level fails."""

    def __init__(self, depth):
        self.depth = depth

    def _forward(self, model, ctx):
        if self.depth == 0:
            raise ValueError("x")
        PM(Nested(self.depth - 1)).run(model)
        return model, Artifact()


def nested_failure(depth):
    with pytest.raises(_ov.PyTransformError) as info:
        PM(Nested(depth)).run(tm.spins())
    return info.value


def test_nested_failures_quote_each_other_once():
    one = nested_failure(0)
    assert str(one) == ("transformation error: internal Orvela error: 'ValueError: x' - caused by: "
                        "ValueError: x - caused by: ValueError: x")
    # Each level quotes the one below once: the text grows by the same length per level.
    lengths = [len(str(nested_failure(depth))) for depth in range(1, 16)]
    assert len({b - a for a, b in zip(lengths, lengths[1:])}) == 1
    assert lengths[-1] < 4000
    # The causes still chain down to the first exception.
    cause = nested_failure(3)
    for _ in range(3):
        cause = cause.__cause__
        assert type(cause) is _ov.PyTransformError
    assert type(cause.__cause__) is ValueError


# ---- pass code that runs managers without end ----

def recursing(kind):
    """A manager whose pass code, of `kind`, runs a manager like it, and so on without end."""

    def again(model):
        return PM([recursing(kind)]).run(model)

    if kind == "transformation":
        return Transform(lambda model, ctx: (again(model), (model, Artifact()))[1])
    if kind == "analysis":
        step = Analysis()
        step._run = lambda model, ctx: again(model)
        return step
    if kind == "meta-analysis":
        step = Meta()
        step._run = lambda passes: again(tm.spins())
        return step
    if kind == "control flow":
        return Flow(lambda model, ctx: (again(model), _ov.PyControlFlowPlan("p", []))[1])
    if kind == "composite":
        step = Composite()
        step._forward = lambda model, ctx: (again(model), (model, Artifact(), 1))[1]
        return step
    return _ov.PyIfElsePass(lambda model, ctx: again(model) is not None, [], [], "ie")


class BackwardAgain(Transform):
    """Maps back by mapping back through the very same output again."""

    out = None

    @staticmethod
    def _backward(artifact, solution):
        return BackwardAgain.out.record.backward(solution)


@pytest.fixture
def deep_recursion():
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(100_000)
    yield
    sys.setrecursionlimit(limit)


def innermost_cause(error):
    while error.__cause__ is not None:
        error = error.__cause__
    return error


@pytest.mark.parametrize(
    "kind", ["transformation", "analysis", "meta-analysis", "control flow", "composite", "if-else"])
def test_recursion_through_pass_code_ends_in_recursion_error(deep_recursion, kind):
    # Python frames alone would allow 100,000 levels; the stack ends it first.
    with pytest.raises(_ov.PyTransformError) as info:
        PM([recursing(kind)]).run(tm.spins())
    cause = innermost_cause(info.value)
    assert type(cause) is RecursionError
    assert str(cause) == "maximum recursion depth exceeded while calling a Python object"


def test_recursion_through_backward_mappings_ends_in_recursion_error(deep_recursion):
    out = BackwardAgain.out = PM(BackwardAgain()).run(tm.spins())
    with pytest.raises(_ov.PyTransformError) as info:
        out.record.backward(solution_of(out.model, {"s": 1, "t": 1}))
    assert type(innermost_cause(info.value)) is RecursionError


def test_recursion_on_a_small_thread_stack_ends_in_recursion_error(deep_recursion):
    caught = []

    def body():
        try:
            PM([recursing("transformation")]).run(tm.spins())
        except _ov.PyTransformError as error:
            caught.append(innermost_cause(error))

    size = threading.stack_size(1 << 20)
    try:
        thread = threading.Thread(target=body)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(size)
    assert [type(c) for c in caught] == [RecursionError]
