/* 64-bit arithmetic: a linear congruential generator whose states go through a multiply-xorshift
   mixer into an accumulator, with a signed 64-bit division every eighth step. */
#include "bench_clock.h"

enum { STEPS = 8000000, WARMUP_STEPS = 800000 };

static int64_t run(int steps) {
  uint64_t x = 0x0123456789ABCDEFull;
  uint64_t acc = 0;
  for (int i = 0; i < steps; i++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    acc += z;
    if ((i & 7) == 0) acc += (uint64_t)((int64_t)z / (int64_t)((x >> 40) | 1));
  }
  return (int64_t)acc;
}

int main(void) {
  bench_sink = run(WARMUP_STEPS);
  int64_t start = bench_now_ms();
  int64_t checksum = run(STEPS);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
