"""PySolution.from_counts (bit strings and their counts) and from_random (seeded draws).

The seeded draws are checked against a plain Python ChaCha12 (64-bit block counter, stream 0)
keyed through PCG32 from the seed, drawing as the solution does; and against fixed values, also
from another process."""

import struct
import subprocess
import sys

import pytest

from orvela import _ov

B, S, I, R = _ov.PyVtype.Binary, _ov.PyVtype.Spin, _ov.PyVtype.Integer, _ov.PyVtype.Real
M64 = 2**64


def from_counts(data, env=None, model=None, bit_order="LTR", energies=None, var_order=None,
                tol=None, timing=None, sense=None):
    return _ov.PySolution.from_counts(data, env, model, timing, sense, bit_order, energies,
                                      var_order, tol)


# ---- from_counts ----

@pytest.fixture
def abc(env):
    return [_ov.PyVariable(name, B, env=env) for name in "abc"]


@pytest.mark.parametrize("order, expected", [("LTR", [1, 1, 0]), ("RTL", [0, 1, 1])])
def test_bit_orders(env, abc, order, expected):
    s = from_counts({"110": 3}, env=env, bit_order=order)
    assert s.samples.tolist() == [expected] and list(s.counts) == [3]


def test_spin_values(env):
    for name in "abc":
        _ov.PyVariable(name, S, env=env)
    assert from_counts({"110": 1}, env=env).samples.tolist() == [[-1, -1, 1]]


def test_var_order_reads_characters_and_columns_stand_by_index(env, abc):
    s = from_counts({"01": 1, "10": 0}, env=env, var_order=["b", "a"])
    assert s.variable_names == ["a", "b"]
    assert s.samples.tolist() == [[1, 0], [0, 1]] and list(s.counts) == [1, 0]


def test_empty_counts_give_empty_columns(env, abc):
    s = from_counts({}, env=env)
    assert len(s) == 0 and s.variable_names == ["a", "b", "c"]


@pytest.mark.parametrize(
    "data, given, error, message",
    [({"110": 1}, {"var_order": ["a", "q"]}, _ov.PySampleUnexpectedVariableError,
      "sample contains unexpected variable: q"),
     ({"110": 1}, {"bit_order": "ltr"}, _ov.PyTranslationError,
      "translation error: `bit_order` must be 'RTL' or 'LTR'."),
     ({"110": 1}, {"bit_order": "LTR "}, _ov.PyTranslationError,
      "translation error: `bit_order` must be 'RTL' or 'LTR'."),
     ({"110": 1, "10": 1}, {}, _ov.PySampleIncorrectLengthError,
      "sample incorrect length: sample at index '1' has an unexpected length"),
     ({"1é": 1}, {}, _ov.PyTranslationError, "translation error: unexpected char in bitstring."),
     ({"1é0": 1}, {}, _ov.PySampleIncorrectLengthError,
      "sample incorrect length: sample at index '0' has an unexpected length"),
     ({"120": 1}, {}, _ov.PyTranslationError, "translation error: unexpected char in bitstring.")],
)
def test_counts_refusals(env, abc, data, given, error, message):
    with pytest.raises(error) as info:
        from_counts(data, env=env, **given)
    assert str(info.value) == message


def test_counts_refuse_other_variable_types(env, abc):
    _ov.PyVariable("r", R, env=env)
    with pytest.raises(_ov.PyTranslationError,
                       match="solution contains reference to non-binary or non-spin variables."):
        from_counts({"1101": 1}, env=env)
    nenv = _ov.PyEnvironment()
    ~_ov.PyVariable("t", B, env=nenv)
    with pytest.raises(_ov.PyTranslationError):
        from_counts({"10": 1}, env=nenv)


def test_counts_refuse_lists_that_would_not_match_the_samples(env, abc):
    with pytest.raises(ValueError, match="energies length does not match number of samples."):
        from_counts({"110": 1, "011": 1}, env=env, energies=[1.0])
    with pytest.raises(ValueError, match="'a'"):
        from_counts({"11": 1}, env=env, var_order=["a", "a"])
    ok = from_counts({"110": 1, "011": 1}, env=env, energies=[1.0, 2.0], tol=5.0)
    assert list(ok.raw_energies) == [1.0, 2.0]


@pytest.mark.parametrize(
    "data, given, note",
    [([("110", 1)], {}, "data"), ({"110": -1}, {}, "data"), ({1: 1}, {}, "data"),
     ({"110": 1}, {"bit_order": None}, "bit_order"), ({"110": 1}, {"var_order": "ab"}, "var_order")],
)
def test_counts_argument_errors(env, abc, data, given, note):
    with pytest.raises((TypeError, OverflowError)) as info:
        from_counts(data, env=env, **given)
    assert info.value.__notes__ == [f"while processing '{note}'"]


# ---- a plain ChaCha12 and the draws of from_random ----

def _rotl(v, c):
    return ((v << c) | (v >> (32 - c))) & 0xFFFFFFFF


def _quarter(x, a, b, c, d):
    x[a] = (x[a] + x[b]) & 0xFFFFFFFF; x[d] = _rotl(x[d] ^ x[a], 16)
    x[c] = (x[c] + x[d]) & 0xFFFFFFFF; x[b] = _rotl(x[b] ^ x[c], 12)
    x[a] = (x[a] + x[b]) & 0xFFFFFFFF; x[d] = _rotl(x[d] ^ x[a], 8)
    x[c] = (x[c] + x[d]) & 0xFFFFFFFF; x[b] = _rotl(x[b] ^ x[c], 7)


class ChaCha12:
    def __init__(self, seed):
        key, s = [], seed
        for _ in range(8):
            s = (s * 6364136223846793005 + 11634580027462260723) % M64
            x = (((s >> 18) ^ s) >> 27) & 0xFFFFFFFF
            rot = s >> 59
            key.append(((x >> rot) | (x << (32 - rot))) & 0xFFFFFFFF if rot else x)
        self.key, self.counter, self.words = key, 0, []

    def _block(self):
        state = [0x61707865, 0x3320646E, 0x79622D32, 0x6B206574, *self.key,
                 self.counter & 0xFFFFFFFF, self.counter >> 32, 0, 0]
        x = list(state)
        for _ in range(6):
            _quarter(x, 0, 4, 8, 12); _quarter(x, 1, 5, 9, 13)
            _quarter(x, 2, 6, 10, 14); _quarter(x, 3, 7, 11, 15)
            _quarter(x, 0, 5, 10, 15); _quarter(x, 1, 6, 11, 12)
            _quarter(x, 2, 7, 8, 13); _quarter(x, 3, 4, 9, 14)
        self.counter += 1
        self.words.extend((a + b) & 0xFFFFFFFF for a, b in zip(x, state))

    def u32(self):
        if not self.words:
            self._block()
        return self.words.pop(0)

    def u64(self):
        low = self.u32()
        return low | (self.u32() << 32)


def next_down(v):
    return struct.unpack("<d", struct.pack("<q", struct.unpack("<q", struct.pack("<d", v))[0] - 1))[0]


def draw(rng, vtype, n, lower, upper):
    if vtype == B:
        return [float(rng.u32() >> 31) for _ in range(n)]
    if vtype == S:
        return [1.0 if rng.u32() >> 31 else -1.0 for _ in range(n)]
    if vtype == I:
        lo, hi = int(lower), int(upper)
        span = (hi - lo + 1) % M64
        out = []
        for _ in range(n):
            if span == 0:
                r = rng.u64()
                out.append(float(r - M64 if r >= 2**63 else r))
                continue
            threshold = (M64 - span) % span
            while True:
                m = rng.u64() * span
                if m % M64 >= threshold:
                    break
            v = (lo + (m >> 64)) % M64
            out.append(float(v - M64 if v >= 2**63 else v))
        return out
    m = 1.0 - 2.0**-52
    scale = (upper - lower) / m
    while lower + scale * m > upper:
        scale = next_down(scale)
    out = []
    for _ in range(n):
        bits = (1023 << 52) | (rng.u64() >> 12)
        v = struct.unpack("<d", struct.pack("<Q", bits))[0]
        out.append(lower + (v - 1.0) * scale)
    return out


SPEC = [("a", B, None, None), ("b", S, None, None), ("c", I, -3, 5), ("d", R, -1.5, 2.5),
        ("e", I, 3, 3)]


@pytest.fixture
def mixed(env):
    for name, vtype, lower, upper in SPEC:
        if lower is None:
            _ov.PyVariable(name, vtype, env=env)
        else:
            _ov.PyVariable(name, vtype, env=env, lower=lower, upper=upper)
    return env


def reference(seed, n):
    rng = ChaCha12(seed)
    return [draw(rng, vtype, n, lower, upper) for _, vtype, lower, upper in SPEC]


def random(n, seed, env=None, model=None, sense=None, tol=None):
    return _ov.PySolution.from_random(n, seed, env, model, sense, tol)


def rows_of(columns):
    return sorted({tuple(row) for row in zip(*columns)})


@pytest.mark.parametrize("seed, n", [(0, 1), (42, 7), (2**64 - 1, 40)])
def test_seeded_draws_follow_the_generator(mixed, seed, n):
    s = random(n, seed, env=mixed)
    assert s.variable_names == ["a", "b", "c", "d", "e"]
    assert sorted(tuple(row) for row in s.samples.tolist()) == rows_of(reference(seed, n))
    assert sum(s.counts) == n and s.runtime is not None


def test_seeded_draws_fixed_and_across_processes(mixed):
    fixed = [[0, 1, 0, 1.4496977108975737, 3], [1, 1, -3, 1.897006417797666, 3],
             [0, 1, 0, -0.9748844433302607, 3]]
    assert [list(row) for row in zip(*reference(42, 3))] == fixed
    here = random(3, 42, env=mixed).samples.tolist()
    assert here == fixed
    script = (
        "from orvela import _ov\n"
        "env = _ov.PyEnvironment()\n"
        "_ov.PyVariable('a', _ov.PyVtype.Binary, env=env)\n"
        "_ov.PyVariable('b', _ov.PyVtype.Spin, env=env)\n"
        "_ov.PyVariable('c', _ov.PyVtype.Integer, env=env, lower=-3, upper=5)\n"
        "_ov.PyVariable('d', _ov.PyVtype.Real, env=env, lower=-1.5, upper=2.5)\n"
        "_ov.PyVariable('e', _ov.PyVtype.Integer, env=env, lower=3, upper=3)\n"
        "print(_ov.PySolution.from_random(3, 42, env, None, None, None).samples.tolist())\n")
    other = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                           check=True).stdout.strip()
    assert other == str(here)


def test_draws_run_variable_by_variable(mixed):
    # Another number of samples moves the draws of every variable after the first.
    few, many = random(3, 7, env=mixed), random(4, 7, env=mixed)
    assert few.samples.tolist()[0][0] == many.samples.tolist()[0][0]


def test_integer_ranges(env):
    _ov.PyVariable("n", I, env=env)
    s = random(50, 3, env=env)
    assert all(0 <= v <= 2**63 - 1 for (v,) in s.samples.tolist())
    env2 = _ov.PyEnvironment()
    _ov.PyVariable("n", I, env=env2, lower=_ov.PyUnbounded, upper=_ov.PyUnbounded)
    expected = ChaCha12(3)
    wide = random(5, 3, env=env2).samples.tolist()
    assert sorted(v for (v,) in wide) == sorted(draw(expected, I, 5, -2**63, 2**63 - 1))


def test_random_without_samples_and_merging(env):
    _ov.PyVariable("p", B, env=env)
    _ov.PyVariable("q", B, env=env)
    s = random(100, 1, env=env)
    assert len(s) <= 4 and sum(s.counts) == 100
    empty = random(0, 1, env=env)
    assert len(empty) == 0 and empty.variable_names == ["p", "q"]


@pytest.mark.parametrize(
    "lower, upper, vtype, message",
    [(0.0, None, R, "Non-finite range in uniform distribution"),
     (0, 1e19, I, "unexpected bounds.")],
)
def test_random_refusals(env, lower, upper, vtype, message):
    _ov.PyVariable("v", vtype, env=env, lower=lower, upper=upper)
    with pytest.raises(_ov.PyRandomSamplingError) as info:
        random(0, 1, env=env)
    assert str(info.value) == f"random sampling failed due to: {message}"


def test_random_fixed_real_and_twins(env):
    x = _ov.PyVariable("x", B, env=env)
    ~x
    _ov.PyVariable("r", R, env=env, lower=2.5, upper=2.5)
    s = random(4, 9, env=env)
    assert s.variable_names == ["x", "r"] and {row[1] for row in s.samples.tolist()} == {2.5}


def test_random_with_a_model_draws_every_variable(env):
    x = _ov.PyVariable("x", B, env=env)
    _ov.PyVariable("unused", S, env=env)
    model = _ov.PyModel("m", _ov.PySense.Max, env)
    model.objective = 3 * x
    s = random(10, 5, model=model)
    assert s.variable_names == ["x", "unused"] and s.sense is _ov.PySense.Max
    assert list(s.obj_values) == [3.0 * row[0] for row in s.samples.tolist()]


def test_random_argument_errors(env):
    for args, note in [((-1, None), "n_samples"), ((None, None), "n_samples"),
                       ((1, 2**64), "seed"), ((1, 1.5), "seed")]:
        with pytest.raises((TypeError, OverflowError)) as info:
            random(*args, env=env)
        assert info.value.__notes__ == [f"while processing '{note}'"]
