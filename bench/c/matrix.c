/* Multiplies square int matrices held as arrays of rows, changing one element of the left
   factor between rounds; int arithmetic wraps at 32 bits as in Java. The checksum hashes one
   element of every product and the whole of the last. */
#include <stdlib.h>

#include "bench_clock.h"

enum { SIZE = 100, ROUNDS = 150, WARMUP_ROUNDS = 15 };

static uint32_t** new_matrix(int n) {
  uint32_t** m = malloc(sizeof *m * (size_t)n);
  for (int i = 0; i < n; i++) m[i] = calloc((size_t)n, sizeof **m);
  return m;
}

static void free_matrix(uint32_t** m, int n) {
  for (int i = 0; i < n; i++) free(m[i]);
  free(m);
}

static void multiply(uint32_t** a, uint32_t** b, uint32_t** c, int n) {
  for (int i = 0; i < n; i++) {
    uint32_t* ai = a[i];
    uint32_t* ci = c[i];
    for (int j = 0; j < n; j++) {
      uint32_t sum = 0;
      for (int k = 0; k < n; k++) sum += ai[k] * b[k][j];
      ci[j] = sum;
    }
  }
}

static int32_t run(int rounds) {
  int n = SIZE;
  uint32_t** a = new_matrix(n);
  uint32_t** b = new_matrix(n);
  uint32_t** c = new_matrix(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      a[i][j] = (uint32_t)(i * 7 + j * 3 + 1);
      b[i][j] = (uint32_t)(i - j * 5);
    }
  }
  uint32_t sum = 0;
  for (int r = 0; r < rounds; r++) {
    multiply(a, b, c, n);
    sum = sum * 31 + c[r % n][r * 7 % n];
    a[r % n][r * 3 % n] += (uint32_t)r;
  }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) sum = sum * 31 + c[i][j];
  free_matrix(a, n);
  free_matrix(b, n);
  free_matrix(c, n);
  return (int32_t)sum;
}

int main(void) {
  bench_sink = run(WARMUP_ROUNDS);
  int64_t start = bench_now_ms();
  int32_t checksum = run(ROUNDS);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
