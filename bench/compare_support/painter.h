/* What every hand-written comparison program shares: it reads the template's
 * 54 header bytes the way rulepaint does, and writes the header and the
 * pixels. Each workload's own file defines paint_row(), a plain loop over
 * the rules for one row, so that the compiler sees nothing more.
 *
 * One source, two programs:
 *  - built without OpenMP: one thread, rows into a 1 MiB block, each full
 *    block written straight to the file;
 *  - built with -fopenmp: rows painted in parallel into one buffer holding
 *    the whole file, then one write, as a performance-minded C programmer
 *    would do it when memory is no object.
 *
 * Arithmetic follows rulepaint: 32-bit wrap-around. Sums, differences and
 * products are done in uint32_t (no undefined overflow) and read back as
 * int32_t with S(), where the sign matters: before a division, a remainder or
 * a comparison. GCC converts an out-of-range uint32_t to int32_t modulo 2^32.
 */
#ifndef PAINTER_H
#define PAINTER_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define S(v) ((int32_t)(uint32_t)(v))

enum { HEADER_BYTES = 54, BLOCK_BYTES = 1 << 20 };

/* The workload: the 3 * w bytes of row y (y = 0 is the file's first row). */
static void paint_row(int32_t y, int32_t w, int32_t h, unsigned char *row);

static void painter_fail(const char *what, const char *name) {
  fprintf(stderr, "%s %s failed\n", what, name);
  exit(1);
}

static void painter_write(FILE *file, const char *name, const unsigned char *bytes, size_t n) {
  if (n && fwrite(bytes, 1, n, file) != n) painter_fail("write", name);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (!in) painter_fail("open", argv[1]);
  unsigned char header[HEADER_BYTES];
  if (fread(header, 1, HEADER_BYTES, in) != HEADER_BYTES) painter_fail("read", argv[1]);
  fclose(in);
  /* the low 16 bits of the width and height fields, as rulepaint reads them */
  const int32_t w = header[18] | header[19] << 8;
  const int32_t h = header[22] | header[23] << 8;
  const size_t row_bytes = 3 * (size_t)w;

  FILE *out = fopen(argv[2], "wb");
  if (!out) painter_fail("open", argv[2]);
  setvbuf(out, NULL, _IONBF, 0); /* our buffers go straight to write() */
#ifdef _OPENMP
  const size_t total = HEADER_BYTES + row_bytes * (size_t)h;
  unsigned char *bytes = malloc(total);
  if (!bytes) painter_fail("allocate", argv[2]);
  memcpy(bytes, header, HEADER_BYTES);
#pragma omp parallel for schedule(static)
  for (int32_t y = 0; y < h; ++y) paint_row(y, w, h, bytes + HEADER_BYTES + row_bytes * (size_t)y);
  painter_write(out, argv[2], bytes, total);
  free(bytes);
#else
  static unsigned char block[BLOCK_BYTES];
  memcpy(block, header, HEADER_BYTES);
  size_t used = HEADER_BYTES;
  for (int32_t y = 0; y < h; ++y) {
    /* a row is at most 3 * 65535 bytes, well under a block */
    if (BLOCK_BYTES - used < row_bytes) {
      painter_write(out, argv[2], block, used);
      used = 0;
    }
    paint_row(y, w, h, block + used);
    used += row_bytes;
  }
  painter_write(out, argv[2], block, used);
#endif
  if (fclose(out) != 0) painter_fail("close", argv[2]);
  return 0;
}

#endif
