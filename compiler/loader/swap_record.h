#pragma once

// The swap file of a compile session with swapping: between the phases a class's parsed data
// waits there instead of in memory. Each class has one record, appended at the file's current
// length; all numbers little-endian:
//   u16 constant_pool_count N
//   N bytes   the tags; a resolved Class entry (23) is written as a Class entry (7)
//   N x s32   the value words; a resolved Class entry is written as its class key
//   u16 W, W x s32              the wide field types
//   u16                         the length of the objects array
//   s32 K, K x u16              the character pool
//   per String entry in pool order: s32, the address of its interned String (the String
//                               objects are pinned and stay interned)
//   per method in method-list order: u16 bytecode length L (0: nothing more for the method);
//     else L bytes of bytecode, u16 H and H x s32 (the handler table), u16 S and S x u16 (the
//     StackMap table)
// Reading a record back checks every length against the record's end and every table against
// what the verifier and the compiler index with, so a damaged record is refused, never used.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "compiler/loader/class_data.h"

namespace compiler {

// Where records go: appended at the end of the file.
class SwapOutput {
 public:
  virtual ~SwapOutput() = default;
  virtual uint32_t length() const noexcept = 0;
  // Appends the bytes at the end; false when the file refused them.
  virtual bool append(const uint8_t* bytes, uint32_t count) noexcept = 0;
};

// Where records come from: read from a position.
class SwapInput {
 public:
  virtual ~SwapInput() = default;
  // Exactly `count` bytes from `position`; false when the file ends first or cannot be read.
  virtual bool readAt(uint32_t position, uint8_t* bytes, uint32_t count) noexcept = 0;
};

// The method tables of one method as a record carries them.
struct SwappedMethod {
  std::span<const uint8_t> bytecode;       // empty: none
  const HandlerTable* handlers = nullptr;  // null: none
  const StackMapTable* stackMap = nullptr; // null: none
};

// The bytes of a class's record: its constant pool data and its methods' tables; empty when a
// table is too long for the record's 16-bit lengths.
std::vector<uint8_t> writeSwap(const ClassData& data, const std::vector<SwappedMethod>& methods);

// A class's data read back from the bytes of its record: count, tags, values, wide types,
// objects (the String objects; resolved classes come back unresolved) and the character pool,
// and in data.file.methods one entry per method (bytecode, handlers, StackMap). Null when the
// bytes are no well-formed record for a class of `methodCount` methods.
std::unique_ptr<ClassData> readSwap(const uint8_t* bytes, uint32_t length, uint32_t methodCount);

}  // namespace compiler
