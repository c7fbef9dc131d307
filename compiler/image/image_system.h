#pragma once

// What compiled images need of the running system: the ROM image they are tied to, the
// classes of the objects they hold, and the services that install a loaded image. running()
// answers them from the kernel; tests replace what their small ROM lacks.

#include <cstdint>
#include <functional>

namespace compiler {

struct ImageSystem {
  // The ROM image: its identity word, its header's address, and the lock slots its objects
  // use (an image's objects number their lock slots from there).
  uint32_t romImageId = 0;
  uint32_t romImageHeader = 0;
  uint32_t romObjectCount = 0;

  // Class records: java/lang/String (strings the code refers to become image strings), and
  // the arrays that hold an image's static areas and its intern table.
  uint32_t stringClass = 0;
  uint32_t byteArrayClass = 0;
  uint32_t objectArrayClass = 0;
  uint32_t stringArrayClass = 0;

  // The kernel's trap stubs (java/lang/Error, and NoClassDefFoundError 40 bytes on), which
  // class records refer to as they are.
  uint32_t errorStub = 0;

  // Length of the run-time intern table of java/lang/String.
  uint32_t internBucketCount = 64;

  // VMGlobals.staticAddress: static area start + k - 0xfff.
  std::function<uint32_t(int32_t k)> staticAddress;
  // MainTask.growLockTable; false when the heap has no room.
  std::function<bool(int32_t n)> growLockTable;
  // CallSiteMap.register.
  std::function<void(uint32_t map, int32_t contextId)> registerMap;
  // CodeContext.nextId and CodeContext.makeCurrent.
  std::function<int32_t()> nextContextId;
  std::function<void(int32_t id, uint32_t staticAreas, uint32_t codeMemory)> makeCurrent;
  // ClassRegistry.nextImageIndex and ClassRegistry.addImage.
  std::function<uint32_t()> nextImageIndex;
  std::function<void(uint32_t index, uint32_t classTable, uint32_t packageNames,
                     uint32_t classNames)> addImage;
  // ClassRegistry.removeImage: forgets an installed image whose code memory is given back.
  std::function<void(uint32_t index, uint32_t packageNames, uint32_t classNames)> removeImage;
  // Replaces the run-time intern table of java/lang/String by the array; the array installed.
  std::function<void(uint32_t table)> installInternTable;
  std::function<uint32_t()> internTable;

  // The running kernel's answers.
  static ImageSystem running() noexcept;
};

// A new array of the class, pinned (it never moves), elements zero; 0 when the heap has no
// room.
uint32_t newPinnedArray(int32_t length, uint32_t arrayClass) noexcept;

}  // namespace compiler

// Makes a call-site map of loaded code known to the collector, tagged with the code
// context's id. A stand-in that does nothing is used until the kernel provides it.
extern "C" void CallSiteMap_register(uint32_t map, int32_t contextId) noexcept;
