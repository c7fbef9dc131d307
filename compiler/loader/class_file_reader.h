#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/loader/class_file_data.h"
#include "compiler/loader/class_file_stream.h"
#include "compiler/loader/link_errors.h"

namespace compiler {

// Reads one class file (major versions 45 to 48, with CLDC StackMap attributes) into a
// ClassFileData, checking the format on the way. Every name and descriptor of the constant
// pool is checked and decoded: class names and field descriptors into FieldTypes, method
// descriptors into MethodSignatures, String constants into the class's character pool.
class ClassFileReader {
 public:
  explicit ClassFileReader(LinkErrors& errors) noexcept : errors_(errors) {}

  // Reads the class file that is being defined as className (internal form) into data,
  // which must be fresh. Returns the error when the file is refused:
  //   java/lang/Error "class format error in " + class, for any violation of the format;
  //   java/lang/NoClassDefFoundError "class not found: " + class (+ used-in), when
  //     this_class names another class;
  //   java/lang/Error "verify error in " + class, when a ConstantValue names no constant;
  //   java/lang/OutOfMemoryError when memory runs out.
  // The class is the error context while reading; the context is cleared after a
  // successful read and stays set after a failure. A refused file leaves data partly
  // filled (flags stays 0 when it failed before this_class).
  std::optional<LinkError> readClass(ClassFileBytes& bytes, std::string_view className,
                                     ClassFileData& data) noexcept;

 private:
  LinkErrors& errors_;
};

}  // namespace compiler
