#pragma once

// Builds the built-in system property table: its 16 rows hold the keys whose
// java/lang/String.hashCode() & 15 is the row number, each row a java/lang/String[] of
// alternating keys and values in the order given. Keys and values are ROM strings.

#include <string>
#include <vector>

#include "romimage/builder/rom_string_builder.h"
#include "romimage/image_block.h"
#include "romimage/layout/object_header.h"

namespace zarn::romimage {

struct RomProperty {
  std::u16string key;
  std::u16string value;
};

struct SystemPropertyTableContext {
  ImageAddress stringArrayVtable;        // vtable of java/lang/String[], for the rows
  ImageAddress stringArrayArrayVtable;   // vtable of java/lang/String[][], for the table
};

struct SystemPropertyTable {
  ImageBlock block;     // the rows, then the table
  ImageAddress table;   // for the header's property-table word
  std::string error;
  bool ok() const { return error.empty(); }
};

// Adds the keys and values to the ROM strings. A key given twice fails.
SystemPropertyTable writeSystemPropertyTable(std::string label, const std::vector<RomProperty>& properties,
                                             RomStringBuilder& strings, const SystemPropertyTableContext& context,
                                             RomIdentityHashes& hashes);

}  // namespace zarn::romimage
