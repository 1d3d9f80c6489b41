/* W2 by hand: x*255/w, y*255/h, (x+y)%256. Inside the loop w and h are at
 * least 1, so no divisor is 0 or -1. */
#include "painter.h"

int main(int argc, char **argv) {
  int32_t w, h;
  painter_open(argc, argv, &w, &h);
  for (int32_t y = 0; y < h; ++y) {
    unsigned char *p = painter_row(w);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      p[0] = (unsigned char)(S((uint32_t)x * 255u) / w);
      p[1] = (unsigned char)(S((uint32_t)y * 255u) / h);
      p[2] = (unsigned char)(S((uint32_t)x + (uint32_t)y) % 256);
    }
  }
  return painter_close();
}
