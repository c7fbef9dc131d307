/* Timing and reporting shared by the C kernels. Each kernel prints the same two lines as its
   Java twin: "checksum <value>" and "ms <elapsed milliseconds of the timed part>". */
#ifndef BENCH_CLOCK_H
#define BENCH_CLOCK_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

/* Keeps the warm-up run's result alive so the compiler cannot drop the run. */
static volatile int64_t bench_sink;

static int64_t bench_now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void bench_report(int64_t checksum, int64_t ms) {
  printf("checksum %lld\nms %lld\n", (long long)checksum, (long long)ms);
}

#endif
