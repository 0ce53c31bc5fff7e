NAME          canonical
OBJSENSE
 MAX
ROWS
 N  OBJ
 L  cap
 G  mix
 E  fix
COLUMNS
    Big  fix  1.0
    b  OBJ  2.0
    b  cap  1.0
    MARK0000  'MARKER'                 'INTORG'
    i  cap  2.0
    MARK0000  'MARKER'                 'INTEND'
    x  OBJ  1.5
    y  OBJ  -0.25
    y  mix  -1.0
    z  mix  1.0
RHS
    RHS1      cap  10.0
    RHS1      mix  -3.5
    RHS1      fix  0.0000001
    RHS1      OBJ  -7.0
BOUNDS
 BV BND1      b
 LO BND1      x  -5.0
 UP BND1      x  5.0
 FR BND1      y
 LI BND1      i  -3.0
 UI BND1      i  8.0
QUADOBJ
    x  y  1.5
    y  y  -1.0
QCMATRIX   mix
    x  z  0.5
    z  x  0.5
ENDATA