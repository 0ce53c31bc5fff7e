NAME crlf
OBJSENSE
    MAXIMIZE
ROWS
 N obj
 L c1
COLUMNS
    x obj 1 c1 1
    y obj 2 c1 1
RHS
    RHS c1 4
BOUNDS
 UP BND y 3
ENDATA
