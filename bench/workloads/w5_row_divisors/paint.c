/* W5 by hand: every divisor changes along the row (x + 1, w - x, x % 7 + 2,
 * x + y + 1, ...), none is a literal. Within a picture of at most
 * 65535 x 65535 no divisor is 0 or -1. X, Y and W are unsigned copies, so
 * that products and sums wrap; S() reads them back signed before a division,
 * a remainder or a comparison. */
#include "painter.h"

static void paint_row(int32_t y, int32_t w, int32_t h, unsigned char *p) {
  const uint32_t Y = (uint32_t)y, W = (uint32_t)w;
  for (int32_t x = 0; x < w; ++x, p += 3) {
    const uint32_t X = (uint32_t)x;
    int32_t a, b, c;
    if (S((uint32_t)(S(X * Y) / (x + 1)) + (uint32_t)(S(Y * W) / (w - x))) % (x % 7 + 2) == 0) {
      a = x * 255 / (x + 1), b = y * 99 / (x + y + 1), c = (x + y) % (x / 64 + 3) * 40;
    } else if (S(X * X + Y) % (x % 13 + 3) < 2) {
      a = w * 256 / (x + 1), b = 255, c = x % (x % 17 + y % 5 + 1) * 15;
    } else {
      a = S(Y * X) / (x % 97 + 1), b = (x + 3 * y) / (x % 31 + 2), c = h * 64 / (x + 1);
    }
    p[0] = (unsigned char)a, p[1] = (unsigned char)b, p[2] = (unsigned char)c;
  }
}
