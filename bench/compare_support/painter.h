/* What every hand-written comparison program shares: it reads the template's
 * 54 header bytes the way rulepaint does, and writes the header and the pixels
 * in large blocks. The pixel loops themselves stay in each workload's own file,
 * so that the compiler sees plain loops over the rules, nothing more.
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

typedef struct {
  FILE *file;
  const char *name;
  size_t used;
  unsigned char bytes[BLOCK_BYTES];
} Painter;

static Painter painter;

static void painter_fail(const char *what, const char *name) {
  fprintf(stderr, "%s %s failed\n", what, name);
  exit(1);
}

static void painter_flush(void) {
  if (painter.used && fwrite(painter.bytes, 1, painter.used, painter.file) != painter.used)
    painter_fail("write", painter.name);
  painter.used = 0;
}

/* Opens both files, copies the header and gives the low 16 bits of the width
 * and height fields, as rulepaint reads them. */
static void painter_open(int argc, char **argv, int32_t *w, int32_t *h) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
    exit(2);
  }
  FILE *in = fopen(argv[1], "rb");
  if (!in) painter_fail("open", argv[1]);
  unsigned char header[HEADER_BYTES];
  if (fread(header, 1, HEADER_BYTES, in) != HEADER_BYTES) painter_fail("read", argv[1]);
  fclose(in);
  painter.name = argv[2];
  painter.file = fopen(argv[2], "wb");
  if (!painter.file) painter_fail("open", argv[2]);
  setvbuf(painter.file, NULL, _IONBF, 0); /* our blocks go straight to write() */
  memcpy(painter.bytes, header, HEADER_BYTES);
  painter.used = HEADER_BYTES;
  *w = header[18] | header[19] << 8;
  *h = header[22] | header[23] << 8;
}

/* The room for one row of pixels, flushing first when the block cannot take
 * it (a row is at most 3 * 65535 bytes, well under a block). */
static unsigned char *painter_row(int32_t w) {
  size_t need = 3 * (size_t)w;
  if (BLOCK_BYTES - painter.used < need) painter_flush();
  unsigned char *row = painter.bytes + painter.used;
  painter.used += need;
  return row;
}

static int painter_close(void) {
  painter_flush();
  if (fclose(painter.file) != 0) painter_fail("close", painter.name);
  return 0;
}

#endif
