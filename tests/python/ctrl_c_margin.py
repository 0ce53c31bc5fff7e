"""How close each row of the Ctrl-C tables is to failing its poll check (`ctrl_c_table`): one line
per row with its longest stretch without a poll and the whole call, on the thread's own clock, at
the tests' scale and at `GROWTH` times it (the best of `--runs` runs at each size), the share of
the call's growth that the stretch took, the row's limit, and that share as a part of the limit.
A summary follows; the exit status is 1 where a row is past its limit.

    ctrl_c_margin.py [--table NAME]... [--row TEXT] [--runs K] [--jobs N]

`--row` keeps the rows whose name holds TEXT; `--jobs N` measures the inputs in N processes side
by side (each holds one input at both sizes at a time, up to 5 GB)."""

import argparse
import gc
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("ORVELA_TEST_MODULE_DIR",
                                  os.path.join(here, "..", "..", "build", "cpp", "test-module")))

from ctrl_c_table import GROWTH, LIMIT, Growth, bound, timed  # noqa: E402
from ctrl_c_tables.table import grouped, held, release  # noqa: E402
from ctrl_c_tables.tables import TABLES  # noqa: E402


def selected(args):
    """(index, table, row) of every row chosen, grouped by input."""
    out = []
    for name in args.table or TABLES:
        table = TABLES[name]
        out += [(table, r) for r in grouped(table.rows) if args.row is None or args.row in r.name]
    return [(k, table, r) for k, (table, r) in enumerate(out)]


def growth_of(table, r, runs):
    """The row's `Growth`, the best of `runs` runs at each size."""
    scale = table.test_scales[r.input]
    sizes = []
    for factor in (1, GROWTH):
        call, _, prepare = bound(r, held(table, r.input, scale * factor, sizes=2))
        fresh = prepare if prepare is not None else (lambda: None)
        measured = []
        for _ in range(runs):
            polls, result = timed(call, fresh)
            del result
            measured.append(polls)
        sizes.append(measured)
    return Growth(*sizes, r.unpolled or LIMIT)


def line(table, r, growth):
    small, large = growth.small, growth.large
    return (f"{table.name + '.' + r.name:<72} {small.longest * 1e3:8.2f} of "
            f"{small.whole * 1e3:8.1f} ms  {large.longest * 1e3:8.2f} of "
            f"{large.whole * 1e3:8.1f} ms  "
            f"share {growth.share:6.1%}  limit {growth.limit:4.0%}  "
            f"{growth.share / growth.limit:6.1%} of it")


def measure(args):
    """Prints `index<TAB>part of the limit<TAB>line` per row of this process's share."""
    rows = selected(args)
    if args.part is not None:
        k, n = map(int, args.part.split("/"))
        inputs = list(dict.fromkeys((t.name, r.input) for _, t, r in rows))
        mine = set(inputs[k::n])
        rows = [(i, t, r) for i, t, r in rows if (t.name, r.input) in mine]
    gc.disable()
    try:
        for index, table, r in rows:
            growth = growth_of(table, r, args.runs)
            print(f"{index}\t{growth.share / growth.limit!r}\t{line(table, r, growth)}",
                  flush=True)
    finally:
        release()
        gc.enable()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--table", action="append", choices=sorted(TABLES))
    parser.add_argument("--row")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--part", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.part is not None:
        measure(args)
        return 0
    base = [sys.executable, os.path.abspath(__file__), "--runs", str(args.runs)]
    for name in args.table or []:
        base += ["--table", name]
    if args.row is not None:
        base += ["--row", args.row]
    procs = [subprocess.Popen(base + ["--part", f"{k}/{args.jobs}"], stdout=subprocess.PIPE,
                              text=True) for k in range(args.jobs)]
    results = []
    for p in procs:
        out, _ = p.communicate()
        if p.returncode != 0:
            return p.returncode
        for text in out.splitlines():
            index, part, shown = text.split("\t", 2)
            results.append((int(index), float(part), shown))
    results.sort()
    print(f"{'row':<72} {'tests scale: longest of whole':>29}  {'x' + str(GROWTH):>26}")
    for _, _, shown in results:
        print(shown)
    if not results:
        return 0
    worst = max(results, key=lambda t: t[1])
    past_half = sum(part > 0.5 for _, part, _ in results)
    past = sum(part > 1 for _, part, _ in results)
    print(f"{len(results)} rows; the closest at {worst[1]:.0%} of its limit "
          f"({worst[2].split('  ')[0].strip()}); {past_half} past half their limit, {past} past it")
    return 1 if past else 0


if __name__ == "__main__":
    sys.exit(main())
