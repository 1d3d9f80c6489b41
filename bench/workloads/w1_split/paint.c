/* W1 by hand: the left half of every row 255,0,0, the right half 0,0,255. */
#include "painter.h"

static void paint_row(int32_t y, int32_t w, int32_t h, unsigned char *p) {
  (void)y, (void)h;
  for (int32_t x = 0; x < w; ++x, p += 3) {
    if (x < w / 2) {
      p[0] = 255, p[1] = 0, p[2] = 0;
    } else {
      p[0] = 0, p[1] = 0, p[2] = 255;
    }
  }
}
