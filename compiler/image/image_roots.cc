/*
 * Keeps a process-wide, mutex-guarded set of the slots of every live HeldReference, so the
 * collector can visit them as roots. Constructing a HeldReference adds its slot, and destroying it
 * removes the slot.
 */
#include "compiler/image/image_roots.h"

#include <mutex>
#include <set>

namespace compiler {

namespace {

struct HeldSlots {
  std::mutex lock;
  std::set<uint32_t*> slots;
};

HeldSlots& held() {
  static HeldSlots h;
  return h;
}

}  // namespace

HeldReference::HeldReference() noexcept {
  std::lock_guard guard(held().lock);
  held().slots.insert(&object_);
}

HeldReference::~HeldReference() {
  std::lock_guard guard(held().lock);
  held().slots.erase(&object_);
}

void ImageRoots::visitRoots(RootVisitor visit, void* context) noexcept {
  std::lock_guard guard(held().lock);
  for (uint32_t* slot : held().slots) {
    // Empty slots (0) are skipped, so the visitor sees only slots that hold an object.
    if (*slot != 0) visit(slot, context);
  }
}

}  // namespace compiler

// The collector's hook (kernel/collector_roots.h): the kernel is linked below the compiler.
extern "C" void ImageRoots_visitRoots(void (*visit)(uint32_t* slot, void* context), void* context) noexcept {
  compiler::ImageRoots::visitRoots(visit, context);
}
