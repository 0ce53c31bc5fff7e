NAME portfolio
ROWS
 N  risk
 E  budget
 G  return
 L  qc0
COLUMNS
    r1  budget  1  return  0.08
    r1  qc0  1
    r2  budget  1  return  0.1
    r3  budget  1  return  0.15
RHS
    rhs  budget  1  return  0.1
    rhs  qc0  0.5
BOUNDS
 UP bnd  r1  0.6
 PL bnd  r3
QUADOBJ
    r1  r1  0.04
    r1  r2  0.006
    r2  r2  0.02
    r2  r3  -0.002
    r3  r3  0.09
QCMATRIX   qc0
    r1  r1  1
    r2  r2  1
ENDATA
