/* Sieve of Eratosthenes over a byte array, repeated; the checksum sums the prime counts and the
   largest prime found. */
#include <stdlib.h>
#include <string.h>

#include "bench_clock.h"

enum { LIMIT = 200000, ROUNDS = 280, WARMUP_ROUNDS = 28 };

static int32_t sieve(unsigned char* composite, int limit) {
  memset(composite, 0, (size_t)limit + 1);
  int32_t count = 0, largest = 0;
  for (int i = 2; i <= limit; i++) {
    if (composite[i]) continue;
    count++;
    largest = i;
    for (int j = i + i; j <= limit; j += i) composite[j] = 1;
  }
  return count + largest;
}

static int32_t run(int rounds) {
  unsigned char* composite = malloc(LIMIT + 1);
  uint32_t sum = 0;
  for (int r = 0; r < rounds; r++) sum += (uint32_t)sieve(composite, LIMIT - r);
  free(composite);
  return (int32_t)sum;
}

int main(void) {
  bench_sink = run(WARMUP_ROUNDS);
  int64_t start = bench_now_ms();
  int32_t checksum = run(ROUNDS);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
