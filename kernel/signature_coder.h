#pragma once

// Builds signature ids from types and reads them back one code at a time; renders a signature
// as a descriptor for messages. The encoding is that of romimage/tables/signature.h: 4-bit
// type codes packed low half first, a class type other than the one-code forms written as
// code 15 and its class key, signatures of at most three codes (or four ending in code 14)
// packed into the id itself, longer ones interned in the signature table.
//
// One coder per compilation, bound to the class registry whose keys it writes and resolves.
// Writing: reset, then putCode / putType / putClassName for the parameters, endParameters for
// a void method or the result type, then finish. Reading: beginRead, then nextCode until it
// answers 0 (end of the parameters of a void method) or 14 (end after the result).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class ClassRegistry;
class SymbolTable;

class SignatureCoder {
 public:
  static constexpr uint32_t kBufferBytes = 1286;

  // Type codes (romimage TypeCode).
  static constexpr uint32_t kObjectCode = 0;
  static constexpr uint32_t kStringCode = 1;
  static constexpr uint32_t kIntArrayCode = 2;
  static constexpr uint32_t kByteArrayCode = 3;
  static constexpr uint32_t kCharArrayCode = 12;
  static constexpr uint32_t kEndVoid = 13;
  static constexpr uint32_t kEndResult = 14;
  static constexpr uint32_t kClassKeyCode = 15;

  // What nextCode answers at the end of the parameters of a void method.
  static constexpr uint32_t kVoidEnd = 0;

  // A key (-32768) that toJavaString renders as the bad class when no class has it.
  static constexpr uint32_t kBadClassKey = 0xffff8000;

  explicit SignatureCoder(ClassRegistry& registry) noexcept;

  // The signature table (SymbolTable::signatureTable).
  static SymbolTable& signatureTable() noexcept;
  // The keys of java/lang/Object, java/lang/String, int[], byte[] and char[] that the one-code
  // forms stand for, taken from the global registry (the class registry's start calls it).
  static void initWellKnownKeys() noexcept;
  static uint32_t objectKey() noexcept;
  static uint32_t stringKey() noexcept;

  ClassRegistry& registry() const noexcept { return *registry_; }

  // --- Writing ---

  void reset() noexcept;
  void putCode(uint32_t code) noexcept;
  // Code 13; a void method.
  void endParameters() noexcept;
  bool parametersClosed() const noexcept { return closed_; }
  // A type given by its element type's key (a primitive type code or a class key) and array
  // dimensions.
  void putType(uint32_t dims, uint32_t elementKey) noexcept;
  // A type named by a class name (slash form) held in bytes[start, end), its last '/' at
  // lastSlash (lastSlash <= start: no package), with `dims` array dimensions.
  void putClassName(const uint8_t* bytes, uint32_t start, uint32_t end, uint32_t lastSlash,
                    uint32_t dims) noexcept;
  void putClassName(std::string_view name, uint32_t dims) noexcept;
  // The signature id; 0 when writing ran past the buffer, a class had no key, or the
  // signature table had no room.
  uint32_t finish() noexcept;

  // --- Reading ---

  void beginRead(uint32_t id) noexcept;
  // Type codes 4 to 11 for primitive types, class keys for reference types, kVoidEnd at the end
  // of the parameters of a void method, 14 after the result type. An unknown id reads as 14.
  uint32_t nextCode() noexcept;

  // The descriptor with dotted class names: "(I)V", "(Ljava.lang.String;[I)J".
  std::string toJavaString(uint32_t id) noexcept;

 private:
  void putNibble(uint32_t value) noexcept;
  void putKey(uint32_t key) noexcept;
  uint32_t nibbleAt(uint32_t index) const noexcept;
  uint32_t readDigits(uint32_t count) noexcept;
  std::string typeText(uint32_t value) noexcept;

  ClassRegistry* registry_;
  std::array<uint8_t, kBufferBytes> buffer_{};
  uint32_t position_ = 0;      // whole bytes written; while reading a table signature its length
  bool halfByte_ = false;      // a code waits in the low half of the byte at position_
  bool closed_ = false;
  bool failed_ = false;        // past the buffer, or a class without a key
  uint32_t readId_ = 0;
  uint32_t readPosition_ = 0;  // in codes
};
