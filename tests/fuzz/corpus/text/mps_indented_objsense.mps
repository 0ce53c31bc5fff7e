NAME t
 OBJSENSE
    MAX
ROWS
 N obj
 L c1
COLUMNS
    x  obj  1  c1  2
RHS
    RHS1  c1  4
ENDATA
