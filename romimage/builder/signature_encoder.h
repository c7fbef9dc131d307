#pragma once

// Turns Java descriptors into signature ids: "(ILjava/lang/String;)V" for a method, or one
// field type such as "[Ljava/lang/Object;". Object, String, int[], byte[] and char[] have
// codes of their own; every other reference type is written with its class key.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "romimage/builder/name_table_builder.h"
#include "romimage/tables/signature.h"

namespace zarn::romimage {

// The class key of a reference type given by its descriptor ("Ljava/util/Vector;",
// "[[I", "[Ljava/lang/String;"); 0 when the type has none.
using ClassKeyResolver = std::function<uint32_t(std::string_view typeDescriptor)>;

class SignatureEncoder {
 public:
  SignatureEncoder(NameTableBuilder& signatures, ClassKeyResolver keyOf);

  // Packs the codes of a descriptor; false (see error()) when it is malformed or names a
  // type without a key.
  bool pack(std::string_view descriptor, SignaturePacker* packed);
  // The inline id, or the id of the packed codes in the signature table; 0 on failure.
  uint16_t idOf(std::string_view descriptor);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool putType(std::string_view descriptor, size_t* at, SignaturePacker* packed);
  bool fail(std::string_view descriptor, const char* why);

  NameTableBuilder& signatures_;
  ClassKeyResolver keyOf_;
  std::string error_;
};

}  // namespace zarn::romimage
