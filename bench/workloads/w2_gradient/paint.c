/* W2 by hand: x*255/w, y*255/h, (x+y)%256. Inside the loop w and h are at
 * least 1, so no divisor is 0 or -1. */
#include "painter.h"

static void paint_row(int32_t y, int32_t w, int32_t h, unsigned char *p) {
  for (int32_t x = 0; x < w; ++x, p += 3) {
    p[0] = (unsigned char)(S((uint32_t)x * 255u) / w);
    p[1] = (unsigned char)(S((uint32_t)y * 255u) / h);
    p[2] = (unsigned char)(S((uint32_t)x + (uint32_t)y) % 256);
  }
}
