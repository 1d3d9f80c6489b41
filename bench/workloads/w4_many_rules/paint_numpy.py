"""W4 in NumPy: nine rules tried in order, as np.select over whole-image masks.
np.fmod keeps the sign of the left operand, as rulepaint's % does; it stands
where that operand can be negative. Elsewhere the operands are not negative
(below 46341 x 46341), so % and // agree with truncation; a byte is the low
8 bits of its value either way."""
import numpy as np
from npaint import open_template, write_picture

header, w, h, x, y = open_template()
xy = x * y
conditions = [
    ((x * x + y * y) % 97 == 3) & ((x + y) % 5 < 2) | (xy % 89 == 1),
    ((x * 3 + y * 5) % 101 == 7) | (np.fmod((x - y) * (x + y), 83) == 2) & (y > 9),
    ((x // 3 * y // 5) % 67 == 11) & (x > y) | ((x + 2 * y) % 71 == 5),
    ((xy + x + y) % 61 == 13) | (np.fmod(x * x - y, 59) == 17) & (x < y),
    (((x + y) * (x + y)) % 53 == 19) | (np.fmod(x * 7 - y * 3, 47) == 23),
    ((x % 13) * (y % 17) % 43 == 29) & ((x + y) % 3 == 0) | (x == y),
    ((x * 11 + y * 13) % 41 == 31) | (np.fmod(y * y - x, 37) == 1) & (x > 9),
    ((x // 7 + y // 11) % 31 == 3) & (xy % 29 < 5) | (x + y == w),
]
colours = [  # the then-values of the eight rules, and of the last, if:1
    (x % 256, y % 256, (x + y) % 256),
    (255, xy % 256, 0),
    (0, 255, x % 256),
    (y % 256, 0, 255),
    (128, x % 256, y % 256),
    (x * 2 % 256, y * 2 % 256, 64),
    (200, 100, x % 256),
    (x % 256, 200, y % 256),
    (xy % 256, (x + y * 3) % 256, (x * 7 + y) % 256),
]
channels = [np.select(conditions, [c[i] for c in colours[:-1]], colours[-1][i]) for i in range(3)]
write_picture(header, w, h, channels)
