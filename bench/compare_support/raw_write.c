/* The floor under every tool: write BYTES bytes to OUTPUT in the same 1 MiB
 * blocks as the hand-written programs, computing nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { BLOCK_BYTES = 1 << 20 };

static unsigned char block[BLOCK_BYTES];

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s BYTES OUTPUT\n", argv[0]);
    return 2;
  }
  unsigned long long left = strtoull(argv[1], NULL, 10);
  FILE *out = fopen(argv[2], "wb");
  if (!out) {
    fprintf(stderr, "open %s failed\n", argv[2]);
    return 1;
  }
  setvbuf(out, NULL, _IONBF, 0);
  /* touched pages, as a real picture's are */
  memset(block, 0x5a, left < BLOCK_BYTES ? (size_t)left : BLOCK_BYTES);
  while (left) {
    size_t n = left < BLOCK_BYTES ? (size_t)left : BLOCK_BYTES;
    if (fwrite(block, 1, n, out) != n) {
      fprintf(stderr, "write %s failed\n", argv[2]);
      return 1;
    }
    left -= n;
  }
  return fclose(out) != 0;
}
