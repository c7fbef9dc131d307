/*
 * Hashes each property key into one of kSystemPropertyRows rows and writes each non-empty row as
 * an array whose words alternate key and value String addresses. The top-level array, which holds
 * the rows' addresses, comes last, and its address is returned as table. Keys and values are added
 * to the shared RomStringBuilder, so those strings must be emitted after this runs.
 */
#include "romimage/builder/system_property_table_builder.h"

#include <set>
#include <utility>

#include "romimage/layout/image_hash.h"
#include "romimage/tables/system_property_table.h"

namespace zarn::romimage {

namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  // Used only for error text: units at or above 0x80 become '?'.
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void putArrayHeader(ImageBlock& block, const ImageAddress& vtable, RomIdentityHashes& hashes, uint32_t length) {
  block.putAddress(vtable);
  block.put32(hashes.nextHeaderWord());
  block.put32(kUnnumberedRomLockWord);
  block.put32(length);
}

}  // namespace

SystemPropertyTable writeSystemPropertyTable(std::string label, const std::vector<RomProperty>& properties,
                                             RomStringBuilder& strings, const SystemPropertyTableContext& context,
                                             RomIdentityHashes& hashes) {
  SystemPropertyTable result{ImageBlock(std::move(label), 4), ImageAddress::null(), std::string()};
  std::vector<std::vector<const RomProperty*>> rows(kSystemPropertyRows);
  std::set<std::u16string> keys;
  for (const RomProperty& p : properties) {
    // A repeated key stops the function before any byte of the block is written.
    if (!keys.insert(p.key).second) {
      result.error = "system property \"" + narrow(p.key) + "\" is given twice";
      return result;
    }
    uint32_t row = stringHash(p.key.data(), static_cast<uint32_t>(p.key.size())) & (kSystemPropertyRows - 1);
    rows[row].push_back(&p);
  }

  ImageBlock& block = result.block;
  std::vector<ImageAddress> rowAddresses(kSystemPropertyRows, ImageAddress::null());
  for (uint32_t r = 0; r < kSystemPropertyRows; ++r) {
    if (rows[r].empty()) continue;
    rowAddresses[r] = block.here();
    // The length counts words, two per property.
    putArrayHeader(block, context.stringArrayVtable, hashes, static_cast<uint32_t>(2 * rows[r].size()));
    for (const RomProperty* p : rows[r]) {
      // add gives back the existing index for a text already known, so equal keys or values share
      // one String.
      block.putAddress(strings.address(strings.add(p->key)));
      block.putAddress(strings.address(strings.add(p->value)));
    }
  }
  // Rows with no property stay null in the top-level array.
  result.table = block.here();
  putArrayHeader(block, context.stringArrayArrayVtable, hashes, kSystemPropertyRows);
  for (const ImageAddress& row : rowAddresses) block.putAddress(row);
  return result;
}

}  // namespace zarn::romimage
