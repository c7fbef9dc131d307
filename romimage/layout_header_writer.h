#pragma once

// Writes the C++ header of the managed layouts that C++ code reads: per class its instance
// size, the byte offsets of its instance fields and the static-area offsets of its static
// fields, as constants in namespace zarn::layout, one nested namespace per package:
//   zarn::layout::java::lang::String::instanceSize
//   zarn::layout::java::lang::String::field::count
//   zarn::layout::java::lang::Thread::statics::activeCount
// Names that are not C++ identifiers are spelled with _xHH escapes; C++ keywords get a
// trailing '_'.

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::romimage {

struct FieldLayout {
  std::string name;
  bool isStatic;
  uint32_t offset;  // byte offset in the object, or of the static from the static area start
};

struct ClassLayout {
  std::string name;  // slash form: "java/lang/String"
  uint32_t instanceSize;
  std::vector<FieldLayout> fields;
};

struct LayoutHeader {
  std::string text;
  std::string error;
  bool ok() const { return error.empty(); }
};

LayoutHeader writeLayoutHeader(const std::vector<ClassLayout>& classes);

}  // namespace zarn::romimage
