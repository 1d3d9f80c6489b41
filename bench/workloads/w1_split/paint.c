/* W1 by hand: the left half of every row 255,0,0, the right half 0,0,255. */
#include "painter.h"

int main(int argc, char **argv) {
  int32_t w, h;
  painter_open(argc, argv, &w, &h);
  for (int32_t y = 0; y < h; ++y) {
    unsigned char *p = painter_row(w);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      if (x < w / 2) {
        p[0] = 255, p[1] = 0, p[2] = 0;
      } else {
        p[0] = 0, p[1] = 0, p[2] = 255;
      }
    }
  }
  return painter_close();
}
