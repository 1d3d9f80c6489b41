"""W1 in NumPy: the left half of every row 255,0,0, the right half 0,0,255."""
import numpy as np
from npaint import open_template, write_picture

header, w, h, x, y = open_template()
left = x < w // 2
write_picture(header, w, h, (np.where(left, 255, 0), 0, np.where(left, 0, 255)))
