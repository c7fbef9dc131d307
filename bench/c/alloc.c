/* Many small objects: builds complete binary trees of small nodes, walks each and frees it
   (the Java side leaves it to the collector). */
#include <stdlib.h>

#include "bench_clock.h"

/* Each tree has DEPTH + 1 levels, which is 8191 nodes per round. */
enum { DEPTH = 12, ROUNDS = 80, WARMUP_ROUNDS = 8 };

struct node {
  struct node* left;
  struct node* right;
  int32_t item;
};

static struct node* new_node(struct node* left, struct node* right, int32_t item) {
  struct node* n = malloc(sizeof *n);
  n->left = left;
  n->right = right;
  n->item = item;
  return n;
}

/* The children of item k carry 2k - 1 and 2k, and depth 0 makes a leaf, so make(1, 1) gives root 1
   with leaves 1 and 2. */
static struct node* make(int32_t item, int depth) {
  if (depth > 0) {
    struct node* left = make(2 * item - 1, depth - 1);
    struct node* right = make(2 * item, depth - 1);
    return new_node(left, right, item);
  }
  return new_node(NULL, NULL, item);
}

/* A leaf gives its item, while an inner node adds the left result and subtracts the right one.
   Unsigned arithmetic makes the sums wrap instead of overflowing, and make(1, 1) checks to 1 + 1 -
   2 = 0. */
static int32_t check(const struct node* n) {
  if (n->left == NULL) return n->item;
  return (int32_t)((uint32_t)n->item + (uint32_t)check(n->left) - (uint32_t)check(n->right));
}

static void release(struct node* n) {
  if (n->left != NULL) {
    release(n->left);
    release(n->right);
  }
  free(n);
}

static int32_t run(int rounds) {
  uint32_t sum = 0;
  for (int r = 0; r < rounds; r++) {
    struct node* tree = make(r, DEPTH);
    sum = sum * 31 + (uint32_t)check(tree);
    release(tree);
  }
  return (int32_t)sum;
}

int main(void) {
  bench_sink = run(WARMUP_ROUNDS);
  int64_t start = bench_now_ms();
  int32_t checksum = run(ROUNDS);
  bench_report(checksum, bench_now_ms() - start);
  return 0;
}
