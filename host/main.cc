#include <cstdio>

int main(int, char**) {
  std::puts("zarn");
  return 0;
}
