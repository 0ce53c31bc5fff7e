NAME ranged
ROWS
 N  obj
 L  c1
COLUMNS
    x  obj  1  c1  1
RHS
    RHS  c1  4
RANGES
    RNG  c1  2
ENDATA
