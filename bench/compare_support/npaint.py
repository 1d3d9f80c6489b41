"""What every NumPy comparison script shares: the template's header in, the
coordinate grids, and the header and pixels out, in rulepaint's file order
(row y = 0 first, three bytes per pixel, no row padding)."""
import sys

import numpy as np


def open_template():
    """Returns the header bytes, w, h and the int32 grids x (1 x w) and y (h x 1)."""
    with open(sys.argv[1], "rb") as template:
        header = template.read(54)
    w = header[18] | header[19] << 8
    h = header[22] | header[23] << 8
    x = np.arange(w, dtype=np.int32)[np.newaxis, :]
    y = np.arange(h, dtype=np.int32)[:, np.newaxis]
    return header, np.int32(w), np.int32(h), x, y


def write_picture(header, w, h, channels):
    """channels: three int32 arrays (or scalars) broadcastable to h x w, the
    bytes in file order; only their low 8 bits are kept."""
    pixels = np.empty((int(h), int(w), 3), dtype=np.uint8)
    for i, value in enumerate(channels):
        pixels[:, :, i] = value  # broadcasts; the cast keeps the low 8 bits
    with open(sys.argv[2], "wb") as out:
        out.write(header)
        pixels.tofile(out)
