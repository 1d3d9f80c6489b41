"""W3 in NumPy: rings from the centre, and a checker where the rings are off.
A sum of squares is not negative (below 46341 x 46341), so // and % agree with
truncation."""
import numpy as np
from npaint import open_template, write_picture

header, w, h, x, y = open_template()
dx = x - w // 2
dy = y - h // 2
ring = (dx * dx + dy * dy) // 256 % 32 < 16
checker = np.where((x // 64 + y // 64) % 2 == 0, 255, 0)
write_picture(header, w, h, (np.where(ring, x % 256, checker),
                             np.where(ring, y % 256, checker),
                             np.where(ring, 128, checker)))
