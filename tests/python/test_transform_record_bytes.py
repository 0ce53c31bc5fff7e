"""Records of real runs through their byte form: golden bytes, round trips, and mapping back
through a decoded record."""

import pytest

from orvela import _ov
import record_bytes as rb
import transform_models as tm

V = _ov.PyVtype
PM = _ov.PyPassManager


class Art:
    def __init__(self, data=b"\x00\xff"):
        self.data = data

    def serialize(self):
        return self.data

    @classmethod
    def deserialize(cls, data):
        return cls(data)


class Keep(_ov.PyTransformationPass):
    def name(self):
        return "keep"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return model, Art()

    @staticmethod
    def _backward(artifact, solution):
        assert artifact.data == b"\x00\xff"
        return solution


def big_run():
    cond = _ov.PyIfElsePass(lambda m, c: m.num_constraints == 0,
                            [_ov.PyMaxBiasAnalysis()], [], "branch")
    return PM([_ov.PyToUnconstrainedBinaryPipeline(2.0), cond, Keep(),
               _ov.PyPipeline("empty", [])]).run(tm.constrained())


def texts(record):
    out = []
    for e in record.entries:
        out.append(str(e))
        if hasattr(e, "record"):
            out.append(texts(e.record))
    return out


def test_golden_uncompressed_bytes():
    record = rb.record(rb.analysis("a"), rb.transform("t", id="orvela::t", tag="g", data=b"\x01"))
    message = rb.message([rb.analysis("a"), rb.transform("t", id="orvela::t", tag="g", data=b"\x01")])
    assert record.encode(False) == rb._field(2, rb._field(2, message))
    assert record.encode(False).hex() == (
        "124a" "1248" "0a18" "0a13" + b"PassEntry::Analysis".hex() + "1a0161"
        "0a2c" "0a14" + b"PassEntry::Transform".hex() + "1209" + b"orvela::t".hex() + "1a0174"
        "2206" "0a0167" "120101")


@pytest.mark.parametrize("compress, level", [(True, 3), (False, None), (True, 19), (None, 3)])
def test_round_trips_of_a_real_record(compress, level):
    out = big_run()
    blob = out.record.encode(compress, level)
    back = _ov.PyTransformationRecord.decode(blob)
    assert texts(back) == texts(out.record)
    assert back.encode(False) == out.record.encode(False)
    sol = _ov.PySolution.from_dicts([{v.name: 0 for v in out.model.variables()}], None, out.model,
                                    None, None, None, None, None)
    assert back.backward(sol) == out.record.backward(sol)


def test_decoded_artifacts_restore():
    back = _ov.PyTransformationRecord.decode(big_run().record.encode())
    pipeline = back.entries[0].record
    assert pipeline.find("le-to-eq-constraints", True).artifact.restore().slackvars == [
        "slack_le", "slack_ge"]
    assert pipeline.find("change-sense", True).artifact.restore().did_change is True
    assert pipeline.find("binary-spin", True).artifact.restore().map == {}
    keep = back.find("keep", True)
    assert keep.artifact.type_tag == "orvela::PyTransformationPassAdapterArtifact"
    assert type(keep.artifact.restore()).__name__ == "PyTransformationPassAdapterArtifact"
    assert texts(back)[2:4] == ["ControlFlowEntry(branch)", ["AnalysisEntry(max-bias)"]]
