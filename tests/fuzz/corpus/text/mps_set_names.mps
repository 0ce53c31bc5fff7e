NAME          m
OBJSENSE
 MIN
ROWS
 N  OBJ
 G  RHS1
 L  rhs1_
COLUMNS
    BND1  OBJ  2.0
    BND1  RHS1  1.0
    bnd1_  rhs1_  1.0
RHS
    RHS1__      RHS1  1.0
    RHS1__      rhs1_  4.0
BOUNDS
 LO BND1__      BND1  -1.5
 UP BND1__      BND1  5.0
ENDATA
