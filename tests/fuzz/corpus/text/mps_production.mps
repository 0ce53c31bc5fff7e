*<meta creator='a modelling tool'>
*<meta rows='5'>
NAME          PRODUCTION
OBJSENSE MAX
ROWS
 N  profit
 N  cost
 L  lim1
 L  lim2
 G  mix
 E  balance
COLUMNS
    x1        profit         5.0   lim1           2.0
    x1        lim2           4.0   mix            1.0
    x1        cost           7.5
    MARKER                 'MARKER'                 'INTORG'
    n1        profit         4.0   lim1           3.0
    n1        balance        1.0
    n2        profit         3.0   lim2           1.0
    MARKER                 'MARKER'                 'INTEND'
    x2        profit        -0.5   mix           -1.0
    x2        balance       -1.0
    b1        profit         2.0   lim1           1.0
RHS
    RHS       lim1           5.0   lim2          11.0
    RHS       mix           -3.0   profit        -10
BOUNDS
 UP BND       x1            40
 LO BND       x2           -10
 UP BND       x2            10
 UP BND       n1             8
 MI BND       n2
 BV BND       b1
ENDATA
