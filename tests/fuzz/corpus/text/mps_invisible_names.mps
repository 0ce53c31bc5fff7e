NAME places
ROWS
 N obj
 L c​1
COLUMNS
 x obj 1 c​1 2
RHS
 RHS c⁠1 4
BOUNDS
 UP BND y​ 1
QUADOBJ
 x  x 2
 x́ x 1
ENDATA
