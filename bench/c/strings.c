/* Builds a text in a growing character buffer (capacity 16, grown to twice plus two, as a
   StringBuffer grows), appending words, decimal ints and single characters; copies it out as
   a string and hashes it (h = 31 * h + c). */
#include <stdlib.h>
#include <string.h>

#include "bench_clock.h"

enum { ROUNDS = 12000, PIECES = 200, WARMUP_ROUNDS = 1200 };

/* chars holds length bytes in use out of capacity and has no terminating zero. */
struct buffer {
  char* chars;
  int length;
  int capacity;
};

static void buffer_init(struct buffer* b) {
  b->capacity = 16;
  b->length = 0;
  b->chars = malloc((size_t)b->capacity);
}

/* The buffer grows to twice the old capacity plus two, or to needed when that is larger: 16
   becomes 34, then 70. */
static void buffer_reserve(struct buffer* b, int needed) {
  if (needed <= b->capacity) return;
  int capacity = (b->capacity + 1) * 2;
  if (capacity < needed) capacity = needed;
  b->chars = realloc(b->chars, (size_t)capacity);
  b->capacity = capacity;
}

static void append_chars(struct buffer* b, const char* s, int n) {
  buffer_reserve(b, b->length + n);
  memcpy(b->chars + b->length, s, (size_t)n);
  b->length += n;
}

static void append_char(struct buffer* b, char c) {
  buffer_reserve(b, b->length + 1);
  b->chars[b->length++] = c;
}

/* Digits are written from the end of the 12-byte array, which holds a sign and the ten digits of
   any int32. The magnitude is negated in unsigned arithmetic, so INT32_MIN gives 2147483648
   without overflow; -305 fills '3', '0', '5', then '-'. */
static void append_int(struct buffer* b, int32_t value) {
  char digits[12];
  int at = (int)sizeof digits;
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  do {
    digits[--at] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--at] = '-';
  append_chars(b, digits + at, (int)sizeof digits - at);
}

static int32_t run(int rounds) {
  uint32_t h = 0;
  for (int r = 0; r < rounds; r++) {
    struct buffer b;
    buffer_init(&b);
    for (int i = 0; i < PIECES; i++) {
      append_chars(&b, "item", 4);
      /* Values run from -100r to 99r, so both signs and digit counts that grow with r appear. */
      append_int(&b, (i - 100) * r);
      append_char(&b, ',');
    }
    /* The text is copied into an allocation of exactly its length, and the buffer is freed before
       hashing. */
    char* s = malloc((size_t)b.length);
    memcpy(s, b.chars, (size_t)b.length);
    int length = b.length;
    free(b.chars);
    for (int i = 0; i < length; i++) h = 31 * h + (uint32_t)(unsigned char)s[i];
    free(s);
  }
  return (int32_t)h;
}

int main(void) {
  bench_sink = run(WARMUP_ROUNDS);
  int64_t start = bench_now_ms();
  int32_t checksum = run(ROUNDS);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
