#pragma once

// What class layout needs of the session's code writer: static areas for a class's static
// fields, room for its vtable block, and stores into that room by what they hold (so that an
// image writer can relocate them). Addresses are those of the image being written; an
// allocation answers 0 when the writer has no room left, which fails the link run as lack of
// memory.

#include <cstdint>

namespace compiler {

class LayoutWriter {
 public:
  virtual ~LayoutWriter() = default;

  // Told once every class is prepared, before the first is verified.
  virtual void beginLink() {}
  // Told once every class is finished.
  virtual void finish() {}
  // Told once a class has been laid out and again once it has been compiled.
  virtual void classCompiled(uint32_t classRecord) = 0;
  // The base of a zeroed static data area of `bytes` bytes (a multiple of 4) for the class.
  virtual uint32_t allocateStatics(uint32_t classRecord, uint32_t bytes) = 0;
  // The base of `count` zeroed reference-static words for the class.
  virtual uint32_t allocateRefStatics(uint32_t classRecord, uint32_t count) = 0;
  // Word-aligned room of `bytes` bytes for data of the class (its vtable block).
  virtual uint32_t allocate(uint32_t classRecord, uint32_t bytes) = 0;

  virtual void putHalf(uint32_t address, uint16_t value) = 0;
  virtual void putWord(uint32_t address, uint32_t value) = 0;
  // The address of an object or class record.
  virtual void putReference(uint32_t address, uint32_t object) = 0;
  // A code or data address; absolute when the target lies outside what is being written
  // (ROM code, trap stubs), relocatable when it lies inside.
  virtual void putImageAddress(uint32_t location, uint32_t target, bool absolute) = 0;
};

}  // namespace compiler
