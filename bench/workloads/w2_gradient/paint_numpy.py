"""W2 in NumPy: x*255/w, y*255/h, (x+y)%256 (no negative operands, so // and %
agree with truncation)."""
from npaint import open_template, write_picture

header, w, h, x, y = open_template()
write_picture(header, w, h, (x * 255 // w, y * 255 // h, (x + y) % 256))
