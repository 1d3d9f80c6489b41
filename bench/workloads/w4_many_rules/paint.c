/* W4 by hand: nine rules tried in order. X and Y are the unsigned copies of
 * x and y, so that sums and products wrap; S() reads them back signed before
 * each remainder, division or comparison. Every divisor is a literal. */
#include "painter.h"

static void pixel(int32_t x, int32_t y, int32_t w, unsigned char *p) {
  const uint32_t X = (uint32_t)x, Y = (uint32_t)y;
  int32_t a, b, c;
  if ((S(X * X + Y * Y) % 97 == 3 && S(X + Y) % 5 < 2) || S(X * Y) % 89 == 1) {
    a = x % 256, b = y % 256, c = S(X + Y) % 256;
  } else if (S(X * 3 + Y * 5) % 101 == 7 || (S((X - Y) * (X + Y)) % 83 == 2 && y > 9)) {
    a = 255, b = S(X * Y) % 256, c = 0;
  } else if ((S(S((uint32_t)(x / 3) * Y) / 5) % 67 == 11 && x > y) || S(X + 2 * Y) % 71 == 5) {
    a = 0, b = 255, c = x % 256;
  } else if (S(X * Y + X + Y) % 61 == 13 || (S(X * X - Y) % 59 == 17 && x < y)) {
    a = y % 256, b = 0, c = 255;
  } else if (S((X + Y) * (X + Y)) % 53 == 19 || S(X * 7 - Y * 3) % 47 == 23) {
    a = 128, b = x % 256, c = y % 256;
  } else if ((x % 13 * (y % 17) % 43 == 29 && S(X + Y) % 3 == 0) || x == y) {
    a = S(X * 2) % 256, b = S(Y * 2) % 256, c = 64;
  } else if (S(X * 11 + Y * 13) % 41 == 31 || (S(Y * Y - X) % 37 == 1 && x > 9)) {
    a = 200, b = 100, c = x % 256;
  } else if ((S(x / 7 + y / 11) % 31 == 3 && S(X * Y) % 29 < 5) || S(X + Y) == w) {
    a = x % 256, b = 200, c = y % 256;
  } else {
    a = S(X * Y) % 256, b = S(X + Y * 3) % 256, c = S(X * 7 + Y) % 256;
  }
  p[0] = (unsigned char)a, p[1] = (unsigned char)b, p[2] = (unsigned char)c;
}

static void paint_row(int32_t y, int32_t w, int32_t h, unsigned char *p) {
  (void)h;
  for (int32_t x = 0; x < w; ++x, p += 3) pixel(x, y, w, p);
}
