/* Double arithmetic: the Mandelbrot set on a grid, escape radius 2. The checksum mixes the total
   iteration count with the bits of the sum of the last real parts, so any difference in
   rounding shows. */
#include <string.h>

#include "bench_clock.h"

enum { WIDTH = 320, HEIGHT = 240, MAX_ITERATIONS = 50, WARMUP_SIZE = 100 };

static int64_t run(int width, int height) {
  int64_t iterations = 0;
  double sum = 0.0;
  for (int y = 0; y < height; y++) {
    double ci = y * 2.0 / height - 1.0;
    for (int x = 0; x < width; x++) {
      double cr = x * 3.0 / width - 2.0;
      double zr = 0.0, zi = 0.0;
      int k = 0;
      while (k < MAX_ITERATIONS && zr * zr + zi * zi <= 4.0) {
        double t = zr * zr - zi * zi + cr;
        zi = 2.0 * zr * zi + ci;
        zr = t;
        k++;
      }
      iterations += k;
      sum += zr;
    }
  }
  uint64_t bits;
  memcpy(&bits, &sum, sizeof bits);
  return (int64_t)(bits ^ (uint64_t)iterations);
}

int main(void) {
  bench_sink = run(WARMUP_SIZE, WARMUP_SIZE);
  int64_t start = bench_now_ms();
  int64_t checksum = run(WIDTH, HEIGHT);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
