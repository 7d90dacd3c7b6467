set x to 1 + 2 * 3
set y to 7 div 2 & 7 mod 2
{x, y, 2 ^ 10, -5 / 2}
