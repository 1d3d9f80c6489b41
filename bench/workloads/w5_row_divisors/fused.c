/* W5 by hand the way fused.c of W4 is written: branch-free per row, every
 * condition and every colour text computed for every pixel, then the first
 * rule that holds picks the colour. Its divisors vary along the row (none is
 * 0 or -1 within a 65535 x 65535 picture): the compiler divides one lane at a
 * time, as no x86 vector instruction divides integers.
 * 32-bit wrap-around: products and sums in uint32_t, read back signed (S)
 * before /, % and <. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define S(v) ((int32_t)(uint32_t)(v))
enum { BLOCK = 1 << 20 };

static void row(int32_t y, int32_t w, int32_t h, int32_t *restrict A, int32_t *restrict B,
                int32_t *restrict C) {
  const uint32_t Y = (uint32_t)y, W = (uint32_t)w;
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t X = (uint32_t)x;
    const int c1 = S((uint32_t)(S(X * Y) / (x + 1)) + (uint32_t)(S(Y * W) / (w - x))) % (x % 7 + 2) == 0;
    const int c2 = S(X * X + Y) % (x % 13 + 3) < 2;
    int32_t a = S(Y * X) / (x % 97 + 1), b = (x + 3 * y) / (x % 31 + 2), c = h * 64 / (x + 1);
    const int32_t a2 = w * 256 / (x + 1), c2v = x % (x % 17 + y % 5 + 1) * 15;
    const int32_t a1 = x * 255 / (x + 1), b1 = y * 99 / (x + y + 1), c1v = (x + y) % (x / 64 + 3) * 40;
    if (c2) { a = a2; b = 255; c = c2v; }
    if (c1) { a = a1; b = b1; c = c1v; }
    A[x] = a; B[x] = b; C[x] = c;
  }
}

static void pack(int32_t w, const int32_t *A, const int32_t *B, const int32_t *C, unsigned char *p) {
  for (int32_t x = 0; x < w; ++x) { p[3*x] = (unsigned char)A[x]; p[3*x+1] = (unsigned char)B[x]; p[3*x+2] = (unsigned char)C[x]; }
}

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  FILE *in = fopen(argv[1], "rb"); unsigned char hd[54];
  if (!in || fread(hd, 1, 54, in) != 54) return 1;
  const int32_t w = hd[18] | hd[19] << 8, h = hd[22] | hd[23] << 8;
  FILE *out = fopen(argv[2], "wb"); if (!out) return 1;
  setvbuf(out, NULL, _IONBF, 0);
  static unsigned char block[BLOCK];
  int32_t *A = aligned_alloc(64, 4 * 65536), *B = aligned_alloc(64, 4 * 65536), *C = aligned_alloc(64, 4 * 65536);
  memcpy(block, hd, 54); size_t used = 54; const size_t rb = 3 * (size_t)w;
  for (int32_t y = 0; y < h; ++y) {
    if (BLOCK - used < rb) { fwrite(block, 1, used, out); used = 0; }
    row(y, w, h, A, B, C); pack(w, A, B, C, block + used); used += rb;
  }
  fwrite(block, 1, used, out);
  return fclose(out) != 0;
}
