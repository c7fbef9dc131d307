#include "host/properties.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// One allocation per node: the node, then key bytes, 0, value bytes, 0.
struct Node {
  Node* next;
  const char* key;
  const char* value;
};

struct Default {
  const char* key;
  const char* value;
};

constexpr Default kDefaults[] = {
    {"file.separator", "\\"},
    {"vm.buildID", "20081016.2.1"},
    {"File.basedir", "/Windows/appdb/"},
    {"File.rootdir", "/Windows/"},
    {"File.localroots", "/"},
    {"com.zarn.imagebufferlimit", "4M"},
    {"fileconn.dir.memorycard.name", "MemoryCard"},
    {"fileconn.dir.memorycard", "file:///Storage Card/"},
};

// Newest first. A node is complete before the release store that links it, so
// readers on other threads walk the list without a lock.
std::atomic<Node*> gHead{nullptr};

}  // namespace

const char* props_get(const char* key) noexcept {
  if (!key) return nullptr;
  for (Node* node = gHead.load(std::memory_order_acquire); node; node = node->next) {
    if (std::strcmp(node->key, key) == 0) return node->value;
  }
  for (const Default& d : kDefaults) {
    if (std::strcmp(d.key, key) == 0) return d.value;
  }
  return nullptr;
}

const char* props_set(const char* key, const char* value) noexcept {
  if (!key || !value) return nullptr;
  size_t keyLength = std::strlen(key);
  size_t valueLength = std::strlen(value);
  char* block = static_cast<char*>(std::malloc(sizeof(Node) + keyLength + 1 + valueLength + 1));
  if (!block) return nullptr;
  Node* node = reinterpret_cast<Node*>(block);
  char* keyCopy = block + sizeof(Node);
  char* valueCopy = keyCopy + keyLength + 1;
  std::memcpy(keyCopy, key, keyLength + 1);
  std::memcpy(valueCopy, value, valueLength + 1);
  node->key = keyCopy;
  node->value = valueCopy;
  // Writers are meant to take turns (process entry, then the virtual-machine
  // thread); the exchange loop keeps the list whole even if two ever overlap.
  Node* head = gHead.load(std::memory_order_relaxed);
  do {
    node->next = head;
  } while (!gHead.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
  return valueCopy;
}

const char* os_getBaseDir() noexcept { return props_get("File.basedir"); }

bool os_isFeatureSupported(int32_t id) noexcept { return id == 1 || id == 6; }

void props_resetForTest() noexcept {
  Node* node = gHead.exchange(nullptr);
  while (node) {
    Node* next = node->next;
    std::free(node);
    node = next;
  }
}
