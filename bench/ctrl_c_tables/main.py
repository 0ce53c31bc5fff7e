"""The Ctrl-C benchmark: every row of every Ctrl-C table at its full size (its input at the row's
scale, where the call runs for a second or more), a real SIGINT at ten points of each call
(`stops.row_stops`). One line per row: the table and row, the call's time, the largest of the
points' median stops and the longest single stop against the row's bound, the points that stopped
the call, and the verdict ("ok", "late" where a point's median stop is past its bound, "changed"
where a stop left the input changed, "missed" where no signal reached the call); below it, the
row's note where its call runs for less than a second, and a remark where a call does so without
one (this machine is faster than the one the scales were set on). Exits with 1 when a row is not
ok.

    main.py [--table NAME]... [--row TEXT] [--scale S] [--jobs N] [--list]

`--row` keeps the rows whose name holds TEXT. Each input's rows run in a process of their own;
`--jobs N` runs N of them side by side (an input takes up to gigabytes)."""

import argparse
import os
import signal
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from ctrl_c_tables.stops import row_stops  # noqa: E402
from ctrl_c_tables.table import grouped, held, release  # noqa: E402
from ctrl_c_tables.tables import TABLES  # noqa: E402


def selected(args):
    """(table, row) of every row chosen, grouped by input and scale."""
    out = []
    for name in args.table or TABLES:
        table = TABLES[name]
        rows = [r for r in grouped(table.rows) if args.row is None or args.row in r.name]
        order = {}
        for r in rows:
            order.setdefault((r.input, table.bench_scale(r)), len(order))
        out += [(table, r)
                for r in sorted(rows, key=lambda r: order[r.input, table.bench_scale(r)])]
    return out


def input_of(table, r, args):
    """The key of the input a row runs on: table, input and scale."""
    return table.name, r.input, args.scale * table.bench_scale(r)


def line(table, r, stops):
    median = max((m for _, m, _ in stops.medians), default=float("nan"))
    return (f"{table.name + '.' + r.name:<72} {stops.whole:7.2f} s  median {median:6.3f} s  "
            f"worst {stops.worst:6.3f} s  bound {stops.bound:5.2f} s  "
            f"{len(stops.medians):2d}/10  {stops.verdict}")


def run(args):
    from ctrl_c import Sender

    rows = selected(args)
    mine = inputs(rows, args)[args.input]
    rows = [(t, r) for t, r in rows if input_of(t, r, args) == mine]
    failed = False
    # A shell starts a background job with SIGINT ignored, where the interpreter installs no
    # handler; the sender's signals need Python's own.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    with Sender() as sender:
        for table, r in rows:
            value = held(table, r.input, input_of(table, r, args)[2])
            stops = row_stops(sender, lambda: r.call(value), lambda: r.state(value),
                              None if r.prepare is None else lambda: r.prepare(value),
                              r.slack, None if r.taken is None else lambda: r.taken(value))
            print(line(table, r, stops), flush=True)
            for fraction, median, bound in stops.late:
                print(f"    late at {fraction:.0%}: {median:.3f} s against {bound:.2f} s",
                      flush=True)
            if r.name in table.short:
                print(f"    under a second: {table.short[r.name]}", flush=True)
            elif stops.whole < 1.0 and args.scale >= 1.0:
                print("    under a second on this machine: a missing poll may not show here",
                      flush=True)
            failed |= stops.verdict != "ok"
    release()
    return 1 if failed else 0


def inputs(rows, args):
    """The key of every input the rows run on, in the order of the rows."""
    return list(dict.fromkeys(input_of(t, r, args) for t, r in rows))


def fan_out(args):
    """Runs each input's rows in a process of its own, `--jobs` at a time, and merges their
    verdicts: a process that has freed an input of gigabytes may keep its pages, and the next
    input's would come on top."""
    base = [sys.executable, os.path.abspath(__file__), "--scale", str(args.scale)]
    for name in args.table or []:
        base += ["--table", name]
    if args.row is not None:
        base += ["--row", args.row]
    count = len(inputs(selected(args), args))
    with ThreadPoolExecutor(args.jobs) as pool:
        codes = list(pool.map(
            lambda k: subprocess.run(base + ["--input", str(k)]).returncode, range(count)))
    return 1 if any(codes) else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--table", action="append", choices=sorted(TABLES))
    parser.add_argument("--row")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--input", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        for table, r in selected(args):
            print(f"{table.name}.{r.name}")
        return 0
    if args.input is None:
        return fan_out(args)
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
