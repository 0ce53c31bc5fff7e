"""The module function quicksum."""

import numpy
import pytest

from orvela import _ov

from helpers import Holder, terms

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype
quicksum = _ov.quicksum


def test_sums_of_item_kinds(env, xy):
    x, y = xy
    with env:
        assert terms(quicksum([x, y, 2.0])) == {("x",): 1.0, ("y",): 1.0, (): 2.0}
        assert terms(quicksum([1, 2, 3])) == {(): 6.0}
        empty = quicksum([])
        assert terms(empty) == {} and empty.environment == env
    assert terms(quicksum([x, x])) == {("x",): 2.0}
    assert terms(quicksum((x * y, 2 * x, y, x * y))) == {("x", "y"): 2.0, ("x",): 2.0, ("y",): 1.0}
    assert terms(quicksum(iterable=[Holder(_v=x), Holder(_expr=y + 1), numpy.float64(2)])) == {
        ("x",): 1.0, ("y",): 1.0, (): 3.0}
    assert quicksum.__text_signature__ == "(iterable, start=None)"


def test_items_of_any_order_and_duplicates(env):
    variables = [V(f"v{i}", Vt.Binary, env=env) for i in range(100)]
    order = [variables[(7 * i) % 100] for i in range(100)] * 2
    total = quicksum(order + [v * 0.5 for v in reversed(variables)])
    assert [c for _, c in total.linear_items()] == [2.5] * 100
    assert [v.name for v, _ in total.linear_items()] == [f"v{i}" for i in range(100)]


def test_generated_temporaries(env, xy):
    x, y = xy
    items = [2 * x, x * y, y + 1, 3 * x * y, x]
    assert terms(quicksum(item for item in [2 * x, x * y, y + 1, 3 * x * y, x])) == terms(
        quicksum(items)) == {("x",): 3.0, ("x", "y"): 4.0, ("y",): 1.0, (): 1.0}
    assert quicksum(2 * v for v in [x]).environment == env
    other = V("o", Vt.Binary, env=_ov.PyEnvironment())
    start = E(env)
    with pytest.raises(_ov.PyDifferentEnvsError):
        quicksum((t for t in [2 * x, 1 + x * y, 2 * other, 3 * x]), start=start)
    assert terms(start) == {("x",): 2.0, ("x", "y"): 1.0, (): 1.0}


def one_by_one(env, items):
    total = E(env)
    for item in items:
        total += item
    return total


def test_batched_sums_equal_adding_one_by_one(env):
    v = [V(f"v{i}", Vt.Binary, env=env) for i in range(40)]
    cancelled = v[3] * v[4] + v[5] * v[6]
    cancelled -= v[3] * v[4]  # a stored zero in the first quadratic store
    pairs = [((7 * k) % 40, (11 * k + 3) % 40) for k in range(200)]

    def items():
        yield cancelled
        for k, (i, j) in enumerate(pairs):
            yield (k % 5 - 2.5) * v[i] * v[j] + 0.25 * v[j]
        yield v[1] - v[1]
        yield 0.125

    expected = one_by_one(env, items())
    from_list = quicksum(list(items()), start=E(env))
    from_generator = quicksum(items())
    for got in [from_list, from_generator]:
        assert got.is_equal(expected) and got.get_offset() == expected.get_offset()
        assert got.encode(compress=False) == expected.encode(compress=False)


def test_long_generators_sum_bit_for_bit_as_one_by_one(env):
    # Many items: temporaries read as they are drawn (quadratic ones with a stored zero among
    # them), shared items, numbers and higher-order items, bit for bit as one by one.
    v = [V(f"v{i}", Vt.Binary, env=env) for i in range(60)]
    n = [V(f"n{i}", Vt.Integer, env=env) for i in range(3)]
    shared = v[2] * v[9] + 0.5
    zero = v[1] * v[2] - v[1] * v[2]

    def items():
        for k in range(40_000):
            i, j = (7 * k) % 60, (13 * k + 5) % 60
            if k % 997 == 0:
                yield shared
            elif k % 1999 == 0:
                yield zero
            elif k % 3001 == 0:
                yield n[0] * n[1] * n[2]
            elif k % 5 == 0:
                yield (k % 7 - 3.25) * v[i]
            else:
                yield (k % 11 - 4.5) * v[i] * v[j]
        yield 0.125

    expected = one_by_one(env, items())
    got = quicksum(items())
    assert got.encode(compress=False) == expected.encode(compress=False)
    assert got.get_offset() == expected.get_offset()


def test_environment_from_a_late_item(env, xy):
    x, _ = xy
    got = quicksum(t for t in [1.0] * 5000 + [x, 2])
    assert got.environment == env and terms(got) == {("x",): 1.0, (): 5002.0}


def test_batched_sums_around_higher_order_items(env):
    n = [V(f"n{i}", Vt.Integer, env=env) for i in range(5)]
    items = [n[0] * n[1], n[0] * n[1] * n[2], n[3] * n[4], n[1] * n[0], n[2] ** 3, n[4]]
    expected = one_by_one(env, items)
    assert quicksum(items).is_equal(expected)
    assert quicksum(t for t in [n[0] * n[1], n[0] * n[1] * n[2], n[3] * n[4], n[1] * n[0],
                                n[2] ** 3, n[4]]).is_equal(expected)


def test_items_are_read_after_all_are_drawn(env, xy):
    x, _ = xy
    kept = []

    def generate():
        expr = x + 0
        kept.append(expr)
        yield expr
        expr += 1
        yield 2 * x

    assert terms(quicksum(generate())) == {("x",): 3.0, (): 1.0}


@pytest.mark.parametrize("kind", ["temporaries", "held expressions", "variables"])
def test_start_is_unchanged_until_every_item_is_drawn(env, kind):
    xs = [V(f"v{i}", Vt.Binary, env=env) for i in range(1000)]
    held = [0.5 * x + 0.0 for x in xs]
    make = {"temporaries": lambda k: 0.5 * xs[k % 1000],
            "held expressions": lambda k: held[k % 1000],
            "variables": lambda k: xs[k % 1000]}[kind]
    start = 2.0 * xs[0] + 1.0
    before = start.encode(compress=False)
    seen = []

    def items():
        for k in range(200_000):
            if k % 50_000 == 0:
                seen.append((start.num_variables, start.encode(compress=False) == before))
            yield make(k)

    assert terms(quicksum(items(), start=start)) == terms(start)
    assert seen == [(1, True)] * 4
    assert start.num_variables == 1000
    assert start.get_offset() == 1.0


@pytest.mark.parametrize("make", [lambda x, y: 2.0 * x, lambda x, y: 2.0 * x + 0.0,
                                  lambda x, y: 2.0 * x * y],
                         ids=["c * x", "c * x + 0", "c * x * y"])
def test_an_item_edited_after_it_is_drawn_counts_as_edited(env, xy, make):
    x, y = xy

    def items():
        t = make(x, y)
        yield t
        t += y  # in place: the object yielded changes
        yield 1.0

    expected = make(x, y) + y + 1.0
    assert terms(quicksum(items())) == terms(expected)
    assert terms(quicksum(items(), start=E(env))) == terms(expected)


@pytest.mark.parametrize("start", ["start", "active environment", "inferred"])
@pytest.mark.parametrize("form", ["list", "generator"])
@pytest.mark.parametrize("wrapped", [False, True], ids=["item", "wrapped item"])
@pytest.mark.parametrize("make", [lambda x: 2.0 * x, lambda x: 2.0 * x + 0.0],
                         ids=["c * x", "c * x + 0"])
def test_an_item_is_added_before_a_later_item_is_read(env, xy, make, wrapped, form, start):
    x, y = xy
    t = make(x)

    class EditsT:
        @property
        def _expr(self):
            t.__iadd__(y)  # in place, as `t += y` in the enclosing scope
            return 3.0 * x

    items = [Holder(_expr=t) if wrapped else t, EditsT()]
    source = items if form == "list" else iter(items)
    if start == "start":
        got = quicksum(source, start=E(env))
    elif start == "active environment":
        with env:
            got = quicksum(source)
    else:
        got = quicksum(source)
    if start == "inferred":
        # Inferring the environment reads `_expr` once before anything is added.
        assert terms(got) == {("x",): 5.0, ("y",): 1.0}
        assert terms(t) == {("x",): 2.0, ("y",): 2.0}
    else:
        assert terms(got) == {("x",): 5.0}
        assert terms(t) == {("x",): 2.0, ("y",): 1.0}


def reads_start(k, value, seen, read):
    """An item whose property `_expr` notes (k, what `read()` shows) and gives `value`."""

    class ReadsStart:
        @property
        def _expr(self):
            seen.append((k, str(read())))
            return value

    return ReadsStart()


@pytest.mark.parametrize("form", ["list", "generator"])
@pytest.mark.parametrize("start", ["expression", "objective view"])
def test_an_items_expr_sees_the_items_before_it_added(env, start, form):
    xs = [V(f"x{i}", Vt.Binary, env=env) for i in range(4)]
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = xs[0] + 0
    target = xs[0] + 0 if start == "expression" else model.objective
    seen = []
    items = [reads_start(k, 1.0 * xs[k], seen, lambda: target) for k in (1, 2, 3)]
    quicksum(items if form == "list" else iter(items), start=target)
    assert seen == [(1, "x0"), (2, "x0 + x1"), (3, "x0 + x1 + x2")]
    assert str(target) == "x0 + x1 + x2 + x3"


@pytest.mark.parametrize("form", ["list", "generator"])
def test_items_of_every_kind_are_added_before_an_items_expr_is_read(env, form):
    # Items read as they are drawn, held by value, held by reference, numbers and wrappers, each
    # wrapper seeing `start` as adding one by one leaves it.
    v = [V(f"v{i}", Vt.Binary, env=env) for i in range(6)]
    shared = v[4] * v[5] + 0.5
    seen = []

    def items(read):
        yield 2.0 * v[1]
        yield reads_start(1, v[2] + 0, seen, read)
        yield v[3]
        yield 0.25
        yield shared
        yield reads_start(2, 3.0 * v[1] * v[2], seen, read)
        yield -1.0 * v[3] * v[4]
        yield Holder(_expr=shared)
        yield numpy.float64(0.125)
        yield reads_start(4, v[0] + 1.0, seen, read)

    expected = v[0] + 0
    expected_seen = []
    for item in items(lambda: expected):
        expected += item
    expected_seen, seen[:] = seen[:], []
    start = v[0] + 0
    drawn = list(items(lambda: start)) if form == "list" else items(lambda: start)
    got = quicksum(drawn, start=start)
    assert seen == expected_seen
    assert got.encode(compress=False) == expected.encode(compress=False)


@pytest.mark.parametrize("form", ["list", "generator"])
def test_an_items_expr_may_edit_start(env, xy, form):
    x, y = xy
    start = x + 0

    class EditsStart:
        @property
        def _expr(self):
            start.__iadd__(y)  # in place, as `start += y` in the enclosing scope
            return 2.0 * x

    items = [x, EditsStart(), Holder(_expr=start), EditsStart()]
    quicksum(items if form == "list" else iter(items), start=start)
    # x + x; + y + 2 x; doubled as it then stands; + y + 2 x.
    assert terms(start) == {("x",): 10.0, ("y",): 3.0}


def test_an_items_expr_may_replace_the_objective_it_is_added_to(env, xyz):
    x, y, z = xyz
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x * y + 0
    cancelled = y * z + x * z
    cancelled -= x * z  # a stored zero, kept when the store is the first one in the sum

    class Replaces:
        @property
        def _expr(self):
            model.objective = x + 0  # no quadratic store any more
            return cancelled

    quicksum([2.0 * x * y, Replaces()], start=model.objective)
    expected = x + 0
    expected += cancelled
    assert model.objective.encode(compress=False) == expected.encode(compress=False)


def raising(member, error):
    """An item whose `member` raises `error`: a property for `_expr` or `_v`, else a method."""

    def fail(*args):
        raise error

    return type("Raising", (), {member: fail if member.startswith("__") else property(fail)})()


@pytest.mark.parametrize(
    "member, raised, expected",
    [("_expr", KeyboardInterrupt(), KeyboardInterrupt), ("_expr", SystemExit(3), SystemExit),
     ("_expr", RecursionError("deep"), RecursionError), ("_expr", ValueError("no"), TypeError),
     ("_v", KeyboardInterrupt(), KeyboardInterrupt), ("__float__", SystemExit(3), SystemExit),
     ("__float__", KeyboardInterrupt(), KeyboardInterrupt), ("_expr", MemoryError(), MemoryError),
     ("__float__", MemoryError(), MemoryError)],
    ids=lambda value: value if isinstance(value, str) else type(value).__name__)
@pytest.mark.parametrize("first", [lambda x, y: x, lambda x, y: Holder(_expr=2.0 * x),
                                   lambda x, y: 2.0 * x, lambda x, y: 2.0 * x * y + 1.0],
                         ids=["variable", "wrapper", "c * x", "stored"])
@pytest.mark.parametrize("form", ["list", "generator"])
def test_a_failure_reading_the_second_item_leaves_the_first_added(env, xy, member, raised,
                                                                   expected, first, form):
    x, y = xy
    start = y + 0
    items = [first(x, y), raising(member, raised), x]
    with pytest.raises(expected):
        quicksum(items if form == "list" else iter(items), start=start)
    added = y + 0
    added += first(x, y)
    assert start.encode(compress=False) == added.encode(compress=False)


@pytest.mark.parametrize(
    "makes",
    [
        [lambda x: -2.0 * x] * 3,  # offsets -0.0: a start of -0.0 stays so
        [lambda x: -2.0 * x, lambda x: 3.0 * x, lambda x: -1.0 * x],
        [lambda x: -2.0 * x, lambda x: float("inf") * x, lambda x: 3.0 * x],
        [lambda x: 1e16, lambda x: x + 1.0, lambda x: -2.0 * x, lambda x: x + 1.0,
         lambda x: -2.0 * x * x, lambda x: x - 1e16, lambda x: 2.0 * x],
        [lambda x: -2.0 * x, lambda x: x + 0.0, lambda x: -2.0 * x * x, lambda x: -1.0 * x + 0.0],
    ],
    ids=["negative zeros", "signed zeros", "nan", "numbers in order", "with stored items"],
)
def test_offsets_of_items_read_as_drawn_sum_in_item_order(env, makes):
    x = V("n", Vt.Integer, env=env)
    expected = one_by_one(env, [-1.0 * E(env)] + [make(x) for make in makes])
    got = quicksum((make(x) for make in makes), start=-1.0 * E(env))
    assert got.encode(compress=False) == expected.encode(compress=False)


def test_a_stop_while_drawing_adds_nothing(env):
    xs = [V(f"v{i}", Vt.Binary, env=env) for i in range(100)]
    start = E(env)

    def items():
        for k in range(10_000):
            yield 0.5 * xs[k % 100] if k % 2 else xs[k % 100]
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        quicksum(items(), start=start)
    assert terms(start) == {}


def test_start_is_edited_in_place(env, xy):
    x, y = xy
    start = x + 1
    result = quicksum([y, 2], start=start)
    assert terms(start) == terms(result) == {("x",): 1.0, ("y",): 1.0, (): 3.0}
    result += x
    assert terms(start) == {("x",): 2.0, ("y",): 1.0, (): 3.0}
    assert terms(quicksum([], start=Holder(_expr=start))) == terms(start)


def test_start_among_the_items(env, xy):
    x, y = xy
    start = x + 0
    result = quicksum([y, start, y], start=start)
    # The start is added as it stands when its turn comes.
    assert terms(result) == {("x",): 2.0, ("y",): 3.0}


def test_start_errors(xy):
    for start in [xy[0], 3]:
        with pytest.raises(TypeError) as info:
            quicksum([1], start=start)
        assert str(info.value) == "Expected (Py)Expression"
        assert info.value.__notes__ == ["while processing 'start'"]


def test_environment_inference(env, xy):
    x, _ = xy
    with pytest.raises(_ov.PyStartCannotBeInferredError) as info:
        quicksum([1, 2])
    assert str(info.value) == "start cannot be inferred and no active environment found."
    with pytest.raises(_ov.PyStartCannotBeInferredError):
        quicksum([])
    assert quicksum([1, Holder(_v=x)]).environment == env
    other = V("x", Vt.Binary, env=_ov.PyEnvironment())
    # The last item decides: adding the first then fails.
    with pytest.raises(_ov.PyDifferentEnvsError):
        quicksum([x, other])
    with env:
        # The active environment wins over the items.
        with pytest.raises(_ov.PyDifferentEnvsError):
            quicksum([other])
    with pytest.raises(TypeError, match="is not an instance of 'PyExpression'"):
        quicksum([Holder(_expr=3)])
    with pytest.raises(TypeError, match="is not an instance of 'PyVariable'"):
        quicksum([Holder(_v=3)])


@pytest.mark.parametrize("form", ["list", "generator"])
def test_environment_from_the_items(env, xy, form):
    x, _ = xy
    other = V("o", Vt.Binary, env=_ov.PyEnvironment())

    def source(items):
        return items if form == "list" else (item for item in items)

    for items in [[x, 1, x + 0, 2.0], [1, 2 * x], [x, True], [1, Holder(_v=x), 2 * x]]:
        assert quicksum(source(items)).environment == env
    for items in [[x, other + 0], [2 * other, x], [x + 0, Holder(_expr=other + 0)]]:
        with pytest.raises(_ov.PyDifferentEnvsError):
            quicksum(source(items))


@pytest.mark.parametrize("form", ["list", "generator"])
def test_subclass_items_are_read_as_themselves(env, xy, form):
    x, y = xy

    class Sub(E):
        # What a wrapper carries: an instance of the class is itself first, as for the operators.
        _expr = property(lambda self: 100 * x)
        _v = property(lambda self: x)

    s = Sub(env)
    s += y
    items = [s, 2.0]
    assert terms(quicksum(items if form == "list" else (item for item in items))) == {
        ("y",): 1.0, (): 2.0}
    e = E(env)
    e += s
    assert terms(E(env) + s) == terms(e) == {("y",): 1.0}


def test_item_errors(env, xy):
    x, _ = xy
    start = E(env)
    with pytest.raises(TypeError, match=r"^failed to extract enum OpsOther"):
        quicksum([x, "a", x], start=start)
    assert terms(start) == {("x",): 1.0}  # items before the failure stay added
    with pytest.raises(TypeError, match=r"^Expected \(Py\)Expression$"):
        quicksum([Holder(_expr=3)], start=E(env))
    with pytest.raises(TypeError, match=r"^Expected \(Py\)Variable$"):
        quicksum([Holder(_v=3)], start=E(env))
    other = V("o", Vt.Binary, env=_ov.PyEnvironment())
    start = E(env)
    with pytest.raises(_ov.PyDifferentEnvsError):
        quicksum([x, 1, other, x], start=start)
    assert terms(start) == {("x",): 1.0, (): 1.0}


def test_removed_variable(env):
    gone = V("gone", Vt.Binary, env=env)
    kept = V("kept", Vt.Binary, env=env)
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = gone + kept
    model.substitute(gone, kept)
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: 0$"):
        quicksum([kept, gone], start=E(env))


def test_iteration_errors(env, xy):
    x, _ = xy
    start = E(env)

    def failing():
        yield x
        raise KeyError("stop")

    with pytest.raises(KeyError):
        quicksum(failing(), start=start)
    assert terms(start) == {("x",): 1.0}
    with pytest.raises(TypeError):
        quicksum(3)


def test_array_likes(env, xy):
    x, y = xy
    grid = numpy.array([[x, y], [x, 2]], dtype=object)
    assert terms(quicksum(grid)) == {("x",): 2.0, ("y",): 1.0, (): 2.0}
    assert terms(quicksum(numpy.arange(4.0), start=E(env))) == {(): 6.0}

    class MyArrayThing:
        def __iter__(self):
            return iter([])

        def flatten(self):
            return [x, y]

    assert terms(quicksum(MyArrayThing())) == {("x",): 1.0, ("y",): 1.0}

    class array:  # noqa: N801
        def __iter__(self):
            return iter([x])

    with pytest.raises(AttributeError, match="flatten"):
        quicksum(array())


@pytest.mark.parametrize(
    "values",
    [
        numpy.array([[1.5, 2.0], [3.0, -0.5]]),
        numpy.arange(6, dtype=numpy.int64).reshape(2, 3)[:, ::2],
        numpy.array([True, False, True]),
        numpy.array([2**63 + 2**11], dtype=numpy.uint64),
        numpy.array([0.1, 0.2], dtype=numpy.float32),
        numpy.array([1, -2, 3], dtype=numpy.int8),
        numpy.array([1.0, 2.0], dtype=">f8"),
        numpy.array([1.0, 2.0], dtype=numpy.float16),
        numpy.array([], dtype=float),
    ],
    ids=lambda values: str(values.dtype),
)
def test_numeric_arrays_sum_as_their_items(env, values):
    expected = E(env)
    for item in values.flatten().tolist():
        expected += float(item)
    assert quicksum(values, start=E(env)).get_offset() == expected.get_offset()


def test_number_like_items(env, xy):
    x, _ = xy
    items = [numpy.float64(0.5), numpy.int32(2), True, x]
    assert terms(quicksum(items)) == {("x",): 1.0, (): 3.5}
    with pytest.raises(TypeError, match="^failed to extract enum OpsOther"):
        quicksum([x, 2**2000])


def test_objective_view_as_start(env, xy):
    x, y = xy
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x + 0
    result = quicksum([y, model.objective], start=model.objective)
    assert terms(model.objective) == {("x",): 2.0, ("y",): 2.0}
    assert terms(result) == terms(model.objective)
