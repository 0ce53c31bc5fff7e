NAME          FREEROWS
OBJSENSE max
ROWS
 N  obj
 N  free
 L  c1
COLUMNS
    MARKER  'MARKER'  'INTORG'
    n  obj  1  c1  2
    MARKER  'MARKER'  'INTEND'
    x  obj  3  free  5
    x  c1  1
RHS
    RHS1  c1  4  free  9
BOUNDS
 UI BND  n  1e-20
 UP BND  x  7
QCMATRIX   free
    x  x  1
ENDATA
