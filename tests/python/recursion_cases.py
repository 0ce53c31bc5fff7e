"""Recursion through the extension, one case per kind of place where it calls Python code; run
by test_recursion_guard.py, each case in a child process: `recursion_cases.py CASE LIMIT STACK`
prints the type of the exception that ended the case, and that of its innermost cause."""

import sys
import threading
from collections.abc import Sequence

from orvela import _ov

V = _ov.PyVtype


def setup():
    """An environment and a binary variable x in it."""
    env = _ov.PyEnvironment()
    x = _ov.PyVariable("x", V.Binary, env=env)
    return env, x


# ---- operands and coefficients: __float__, __index__, attributes holding a native object ----

def float_coefficient():
    env, x = setup()

    class C:
        def __float__(self):
            (x + 1) * C()
            return 1.0

    (x + 1) * C()


def index_exponent():
    env, x = setup()

    class N:
        def __index__(self):
            (x + 1) ** N()
            return 2

    (x + 1) ** N()


def comparison_operand():
    env, x = setup()

    class C:
        def __float__(self):
            (x + 1) <= C()
            return 1.0

    (x + 1) <= C()


def expression_attribute():
    env, x = setup()

    class W:
        @property
        def _expr(self):
            return x + W()

    x + W()


def variable_attribute():
    env, x = setup()

    class W:
        @property
        def _v(self):
            (x + 1) * W()
            return x

    (x + 1) * W()


def environment_attribute():
    class W:
        @property
        def _env(self):
            _ov.PyVariable("y", V.Binary, env=W())

    _ov.PyVariable("y", V.Binary, env=W())


def model_attribute():
    class W:
        @property
        def _m(self):
            _ov.PyLpTranslator.from_ov(W())

    _ov.PyLpTranslator.from_ov(W())


def constraint_attribute():
    # A model is held while its own argument is read: each level adds to a model of its own.
    class W:
        @property
        def _c(self):
            _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment()).add_constraint(W())

    _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment()).add_constraint(W())


# ---- iteration: __iter__, a generator's next item, __len__ ----

def iterable():
    class Items:
        def __iter__(self):
            _ov.quicksum(Items())
            return iter([])

    _ov.quicksum(Items())


def generator():
    def items():
        yield _ov.quicksum(items())

    _ov.quicksum(items())


def sequence_length():
    class Steps(Sequence):
        def __len__(self):
            _ov.PyPassManager(Steps())
            return 0

        def __getitem__(self, index):
            raise IndexError(index)

    _ov.PyPassManager(Steps())


def quicksum_item():
    env, x = setup()

    class W:
        @property
        def _expr(self):
            return _ov.quicksum([W()], start=_ov.PyExpression(env))

    _ov.quicksum([W()], start=_ov.PyExpression(env))


# ---- callbacks: predicates and pass code ----
# They pass on only the innermost failure: the failure of each level quotes the one below, and
# would grow with the depth.

def expression_filter():
    env, x = setup()
    e = 2.0 * x

    def keep(term, coefficient):
        try:
            e.filter(keep)
        except _ov.PyComputationError as error:
            raise innermost(error) from None
        return True

    e.filter(keep)


def solution_filter():
    env, x = setup()

    def again():
        solution = _ov.PySolution([{"x": 1}], [1], [0.5], None, None, None, None,
                                  _ov.PyTiming.from_dict({}, 0.0), _ov.PySense.Min, env, None,
                                  None)
        solution.filter(keep)

    def keep(view):
        try:
            again()
        except _ov.PyComputationError as error:
            raise innermost(error) from None
        return True

    again()


def python_pass():
    class Again(_ov.PyTransformationPass):
        def name(self):
            return "again"

        def requires(self):
            return []

        def invalidates(self):
            return []

        def _forward(self, model, ctx):
            try:
                _ov.PyPassManager([Again()]).run(model)
            except _ov.PyTransformError as error:
                raise innermost(error) from None

    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    _ov.PyPassManager([Again()]).run(m)


def failure_text():
    # The text of a failure runs pass code that fails the same way.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())

    class Again(Exception):
        def __str__(self):
            _ov.PyIfElsePass(fail, [], [], "ie").run(m, _ov.PyPassContext())
            return "again"

    def fail(model, ctx):
        raise Again()

    _ov.PyIfElsePass(fail, [], [], "ie").run(m, _ov.PyPassContext())


CASES = {f.__name__: f for f in [
    float_coefficient, index_exponent, comparison_operand, expression_attribute,
    variable_attribute, environment_attribute, model_attribute, constraint_attribute, iterable,
    generator, sequence_length, quicksum_item, expression_filter, solution_filter, python_pass,
    failure_text]}


def innermost(error):
    while error.__cause__ is not None:
        error = error.__cause__
    return error


def run(case):
    try:
        CASES[case]()
    except BaseException as error:
        root = innermost(error)
        return f"{type(error).__name__} {type(root).__name__}: {root}"
    return "returned"


def main(case, limit, stack):
    sys.setrecursionlimit(limit)
    if stack == 0:
        print(run(case))
        return
    threading.stack_size(stack)
    outcome = []
    thread = threading.Thread(target=lambda: outcome.append(run(case)))
    thread.start()
    thread.join()
    print(*outcome)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
