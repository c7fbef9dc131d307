#pragma once

// What a compile, an image write or an image load fails with: the throwable the managed
// caller receives (class in slash form; classes the runtime names without a package have no
// slash), its message and, for the two exceptions that carry one, their code.

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/loader/link_errors.h"

namespace compiler {

inline constexpr std::string_view kCodeMemoryErrorClass = "CodeMemoryError";
inline constexpr std::string_view kImageFormatExceptionClass = "ImageFormatException";
inline constexpr std::string_view kSuiteCompileExceptionClass = "SuiteCompileException";
inline constexpr std::string_view kIOExceptionClass = "java/io/IOException";
inline constexpr std::string_view kEOFExceptionClass = "java/io/EOFException";

inline constexpr std::string_view kBranchTooFar = "Offset of branch instruction too large";
inline constexpr std::string_view kCorruptImage = "Corrupt compiled image";

// SuiteCompileException codes.
inline constexpr int32_t kNoClassesOrCancelled = 0;
inline constexpr int32_t kImageMissing = 2;
inline constexpr int32_t kImageOfAnotherRom = 3;

// ImageFormatException codes.
inline constexpr int32_t kBadMagic = 1;
inline constexpr int32_t kOtherRomImage = 2;
inline constexpr int32_t kOtherVariant = 3;
// The image's name tables would give ids of names that this run added since start to other
// names (a suite was compiled into memory before the image was loaded): a launch builds the
// image again, as for a missing one.
inline constexpr int32_t kNamesInUse = 4;

struct CompileFailure {
  std::string errorClass;
  std::string message;
  int32_t code = 0;

  bool is(std::string_view cls) const { return errorClass == cls; }
  // Heap exhaustion proper (a CodeMemoryError is not retried).
  bool isHeapExhaustion() const { return errorClass == kOutOfMemoryErrorClass; }

  static CompileFailure codeMemory(std::string_view message = "") {
    return {std::string(kCodeMemoryErrorClass), std::string(message), 0};
  }
  static CompileFailure imageFormat(int32_t code) {
    return {std::string(kImageFormatExceptionClass), "", code};
  }
  static CompileFailure suiteCompile(int32_t code) {
    return {std::string(kSuiteCompileExceptionClass), "", code};
  }
  static CompileFailure io(std::string_view message) {
    return {std::string(kIOExceptionClass), std::string(message), 0};
  }
  static CompileFailure corrupt() { return io(kCorruptImage); }
  static CompileFailure endOfFile() { return {std::string(kEOFExceptionClass), "", 0}; }
  static CompileFailure error(std::string_view message) {
    return {std::string(kErrorClass), std::string(message), 0};
  }
  static CompileFailure outOfMemory() { return {std::string(kOutOfMemoryErrorClass), "", 0}; }
  static CompileFailure fromLinkError(const LinkError& error) {
    return {error.errorClass, error.message, 0};
  }
};

}  // namespace compiler
