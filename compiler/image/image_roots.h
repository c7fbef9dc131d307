#pragma once

// References to heap objects that an image load or a direct compile holds from C++ until
// the code context takes them over (the static areas of an image and the array that keeps
// them). The collector marks them and the compactor updates them through visitRoots.

#include <cstdint>

namespace compiler {

class ImageRoots {
 public:
  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;
};

// One reference slot, a root while the object lives.
class HeldReference {
 public:
  HeldReference() noexcept;
  ~HeldReference();
  HeldReference(const HeldReference&) = delete;
  HeldReference& operator=(const HeldReference&) = delete;

  uint32_t get() const noexcept { return object_; }
  void set(uint32_t object) noexcept { object_ = object; }

 private:
  uint32_t object_ = 0;
};

}  // namespace compiler
