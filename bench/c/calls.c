/* A hot loop of calls: a static function, a virtual method with two overriding classes and an
   interface method with two implementing classes, the receivers alternating so every call site
   sees both targets. Virtual and interface calls are calls through a table of function
   pointers; every callee is kept out of line, since the kernel measures the calls. */
#include "bench_clock.h"

enum { CALLS = 15000000, WARMUP_CALLS = 1500000 };

#define OUT_OF_LINE __attribute__((noinline))

OUT_OF_LINE static uint32_t mix(uint32_t x, uint32_t i) { return x * 31 + i; }

/* class Base { int d; int step(int x) } and class Twice extends Base. */
struct base;
struct base_class {
  uint32_t (*step)(const struct base* self, uint32_t x);
};
struct base {
  const struct base_class* klass;
  uint32_t d;
};

OUT_OF_LINE static uint32_t base_step(const struct base* self, uint32_t x) { return x + self->d; }
OUT_OF_LINE static uint32_t twice_step(const struct base* self, uint32_t x) {
  return x + 2 * self->d;
}

static const struct base_class base_class = {base_step};
static const struct base_class twice_class = {twice_step};

/* interface Op { int apply(int x) } with the classes Triple and Fold. */
struct op;
struct op_class {
  uint32_t (*apply)(const struct op* self, uint32_t x);
};
struct op {
  const struct op_class* klass;
};

OUT_OF_LINE static uint32_t triple_apply(const struct op* self, uint32_t x) {
  (void)self;
  return x * 3 + 1;
}
OUT_OF_LINE static uint32_t fold_apply(const struct op* self, uint32_t x) {
  (void)self;
  return x ^ (x >> 7);
}

static const struct op_class triple_class = {triple_apply};
static const struct op_class fold_class = {fold_apply};

OUT_OF_LINE static int32_t run(int calls) {
  struct base base = {&base_class, 1};
  struct base twice = {&twice_class, 3};
  struct op triple = {&triple_class};
  struct op fold = {&fold_class};
  const struct base* bases[2] = {&base, &twice};
  const struct op* ops[2] = {&triple, &fold};
  uint32_t x = 0;
  for (int i = 0; i < calls; i++) {
    x = mix(x, (uint32_t)i);
    const struct base* b = bases[i & 1];
    x = b->klass->step(b, x);
    const struct op* o = ops[(i >> 1) & 1];
    x = o->klass->apply(o, x);
  }
  return (int32_t)x;
}

int main(void) {
  bench_sink = run(WARMUP_CALLS);
  int64_t start = bench_now_ms();
  int32_t checksum = run(CALLS);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
