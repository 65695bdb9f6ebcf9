Minimize
 obj: 2 x + 3 y - [ x * y ] / 2
Subject To
 c1: x + y >= 1
Binaries
 x y
End
