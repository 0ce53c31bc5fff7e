"""Every Ctrl-C table, by name."""

from ctrl_c_tables import long_calls, passes, shapes_bytes, shapes_expr, shapes_sol

TABLES = {t.name: t for t in (long_calls.TABLE, shapes_bytes.TABLE, shapes_expr.TABLE,
                              shapes_sol.TABLE, passes.TABLE)}
