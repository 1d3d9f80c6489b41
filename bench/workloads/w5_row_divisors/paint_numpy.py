"""W5 in NumPy: two rules whose divisors change along the row, as np.select
over whole-image masks. Every operand is not negative (below 46341 x 46341),
so % and // agree with rulepaint's truncation; a byte is the low 8 bits of
its value either way."""
import numpy as np
from npaint import open_template, write_picture

header, w, h, x, y = open_template()
xy = x * y
conditions = [
    (xy // (x + 1) + y * w // (w - x)) % (x % 7 + 2) == 0,
    (x * x + y) % (x % 13 + 3) < 2,
]
colours = [  # the then-values of the two rules, and the second rule's else
    (x * 255 // (x + 1), y * 99 // (x + y + 1), (x + y) % (x // 64 + 3) * 40),
    (w * 256 // (x + 1), 255, x % (x % 17 + y % 5 + 1) * 15),
    (xy // (x % 97 + 1), (x + 3 * y) // (x % 31 + 2), h * 64 // (x + 1)),
]
channels = [np.select(conditions, [c[i] for c in colours[:-1]], colours[-1][i]) for i in range(3)]
write_picture(header, w, h, channels)
