/*
 * Fills an ImageSystem from the running kernel. The ROM image's identity words come from
 * VMGlobals, and the class records are looked up by their names. Every service is a lambda that
 * forwards to its kernel call. newPinnedArray makes arrays that the heap will not move.
 */
#include "compiler/image/image_system.h"

#include "kernel/class_registry.h"
#include "kernel/class_runtime.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/main_task.h"
#include "kernel/object_layout.h"

// Weak, so a strong definition linked into the program takes its place; this one ignores its
// arguments, and registering a map then does nothing.
extern "C" [[gnu::weak]] void CallSiteMap_register(uint32_t, int32_t) noexcept {}

namespace compiler {

namespace {

uint32_t systemClass(const char* name) { return ClassRuntime::systemClass(name); }

}  // namespace

uint32_t newPinnedArray(int32_t length, uint32_t arrayClass) noexcept {
  // A zero class gives 0, the same answer as a full heap, so callers check one failure value.
  if (arrayClass == 0) return 0;
  // The pin is requested just before the allocation it is meant for.
  Heap::pinNextAllocation();
  return Heap::newArrayOrNull(length, arrayClass);
}

ImageSystem ImageSystem::running() noexcept {
  ImageSystem s;
  s.romImageId = VMGlobals::romImageId();
  s.romImageHeader = VMGlobals::romImageHeader();
  s.romObjectCount = VMGlobals::romObjectCount();
  s.stringClass = systemClass("java/lang/String");
  s.byteArrayClass = systemClass("[B");
  s.objectArrayClass = systemClass("[Ljava/lang/Object;");
  s.stringArrayClass = systemClass("[Ljava/lang/String;");
  // The stub's function address is kept as a 32-bit word, like the other addresses here.
  s.errorStub = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Throw_stubErrorClassCastNoClassDef));
  s.staticAddress = [](int32_t k) { return VMGlobals::staticAddress(k); };
  s.growLockTable = [](int32_t n) { return MainTask::growLockTable(n); };
  s.registerMap = [](uint32_t map, int32_t id) { CallSiteMap_register(map, id); };
  s.nextContextId = [] { return CodeContext::nextId(); };
  s.makeCurrent = [](int32_t id, uint32_t areas, uint32_t memory) { CodeContext::makeCurrent(id, areas, memory); };
  s.nextImageIndex = [] { return ClassRegistry::nextImageIndex(); };
  s.addImage = [](uint32_t index, uint32_t table, uint32_t packages, uint32_t classes) {
    ClassRegistry::addImage(index, table, packages, classes);
  };
  s.removeImage = [](uint32_t index, uint32_t packages, uint32_t classes) {
    ClassRegistry::removeImage(index, packages, classes);
  };
  s.installInternTable = [](uint32_t table) {
    const uint32_t slot =
        ClassRuntime::systemStaticAddress("java/lang/String", "internTable", "[Ljava/lang/String;");
    // If the static is not found (slot 0), the table stays as it is, and internTable then answers
    // 0.
    if (slot != 0) ObjectLayout::wordAt(slot) = table;
  };
  s.internTable = [] {
    const uint32_t slot =
        ClassRuntime::systemStaticAddress("java/lang/String", "internTable", "[Ljava/lang/String;");
    return slot != 0 ? ObjectLayout::wordAt(slot) : 0u;
  };
  return s;
}

}  // namespace compiler
