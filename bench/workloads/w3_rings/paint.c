/* W3 by hand: rings from the centre, and a checker where the rings are off.
 * The divisors are literals; w / 2 and h / 2 never divide by 0 or -1. */
#include "painter.h"

static void paint_row(int32_t y, int32_t w, int32_t h, unsigned char *p) {
  const uint32_t dy = (uint32_t)y - (uint32_t)(h / 2);
  for (int32_t x = 0; x < w; ++x, p += 3) {
    uint32_t dx = (uint32_t)x - (uint32_t)(w / 2);
    if (S(dx * dx + dy * dy) / 256 % 32 < 16) {
      p[0] = (unsigned char)(x % 256), p[1] = (unsigned char)(y % 256), p[2] = 128;
    } else if ((x / 64 + y / 64) % 2 == 0) {
      p[0] = 255, p[1] = 255, p[2] = 255;
    } else {
      p[0] = 0, p[1] = 0, p[2] = 0;
    }
  }
}
