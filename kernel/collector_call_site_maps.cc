/*
 * Keeps every registered call-site map in a C++ vector sorted by code base, and decodes the bitmap
 * of one return address into a shared buffer. add removes any map whose code range overlaps the
 * new one, so the ranges never overlap and find can stop at the first map that ends above an
 * address. lookup decodes through a one-address cache, so reading words 0, 1, 2 and so on of the
 * same return address decodes only once.
 */
#include "kernel/collector_call_site_maps.h"

#include <algorithm>
#include <vector>

#include "romimage/layout/rom_image_header.h"
#include "romimage/tables/call_site_map.h"

using zarn::romimage::CallSiteMapView;

namespace {

struct MapIndex {
  uint32_t base;
  uint32_t end;
  uint32_t header;
};

struct MapRegistry {
  std::vector<MapIndex> maps;  // ascending code base (unsigned)
  std::vector<uint32_t> buffer{0};
  uint32_t lastAddress = 0xffffffff;
  uint32_t highest = 0;
  bool lastCovered = false;
};

MapRegistry& registry() {
  static MapRegistry r;
  return r;
}

// The maps are sorted and disjoint, so the first one ending above the address is the only
// candidate: the address lies either in it or in the gap before it.
const MapIndex* find(uint32_t address) {
  const MapRegistry& r = registry();
  for (const MapIndex& m : r.maps) {
    if (m.end > address) return m.base <= address ? &m : nullptr;
  }
  return nullptr;
}

void decode(uint32_t returnAddress) {
  MapRegistry& r = registry();
  // Same return address as the last call: the buffer still holds its bitmap.
  if (returnAddress == r.lastAddress) return;
  r.lastAddress = returnAddress;
  // Clears only the words the previous decode could have written, 0 through highest.
  for (uint32_t k = 0; k <= r.highest; ++k) r.buffer[k] = 0;
  r.highest = 0;
  const MapIndex* m = find(returnAddress);
  r.lastCovered = m != nullptr;
  if (m != nullptr) r.highest = CallSiteMapView(m->header).decode(returnAddress, r.buffer.data(), 0);
}

}  // namespace

void CallSiteMaps::reset() noexcept {
  MapRegistry& r = registry();
  r.maps.clear();
  std::fill(r.buffer.begin(), r.buffer.end(), 0);
  r.lastAddress = 0xffffffff;
  r.highest = 0;
}

void CallSiteMaps::add(uint32_t header) noexcept {
  if (header == 0) return;
  MapRegistry& r = registry();
  const CallSiteMapView view(header);
  const MapIndex index{view.codeBase(), view.codeEnd(), header};
  // Overlapping maps describe code that is gone; removing them keeps the ranges disjoint for find.
  std::erase_if(r.maps, [&](const MapIndex& m) { return m.base < index.end && index.base < m.end; });
  // Inserting before the first map with an equal or higher base keeps the vector in ascending
  // order.
  const auto at = std::find_if(r.maps.begin(), r.maps.end(), [&](const MapIndex& m) { return m.base >= index.base; });
  r.maps.insert(at, index);
  // Room for the largest bitmap plus the spill word of a delta at a word's end.
  if (r.buffer.size() < view.bitmapWords() + 2) r.buffer.resize(view.bitmapWords() + 2, 0);
  // The new map may change the bitmap of the cached address, so the next lookup decodes again.
  r.lastAddress = 0xffffffff;
}

void CallSiteMaps::addChain(uint32_t header) noexcept {
  while (header != 0) {
    add(header);
    const uint32_t next = CallSiteMapView(header).next();
    header = next;
  }
}

void CallSiteMaps::addCodeMapList(uint32_t list) noexcept {
  if (list == 0 || list == zarn::romimage::kNoCodeMapList) return;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(list));
  for (uint32_t i = 0; i < words[0]; ++i) addChain(words[1 + i]);
}

uint32_t CallSiteMaps::lookup(uint32_t returnAddress, uint32_t k) noexcept {
  decode(returnAddress);
  const MapRegistry& r = registry();
  if (k > r.highest) return 0;
  const uint32_t word = r.buffer[k] & ~zarn::romimage::kBitmapContinues;
  // The stored continue bits are replaced: every word before the highest gets bit 31, and the
  // highest does not. With highest 1, k 0 answers with bit 31 set, k 1 without it, and k 2 answers
  // 0.
  return k < r.highest ? word | zarn::romimage::kBitmapContinues : word;
}

bool CallSiteMaps::covers(uint32_t returnAddress) noexcept { return find(returnAddress) != nullptr; }

bool CallSiteMaps::isCallSite(uint32_t returnAddress) noexcept {
  const MapIndex* m = find(returnAddress);
  if (m == nullptr) return false;
  const CallSiteMapView view(m->header);
  if (view.entryCount() == 0) return false;
  // Entry offsets count words from the code base: a return address 0x40 bytes above it gives t 16.
  const uint32_t t = (returnAddress - view.codeBase()) >> 2;
  const uint32_t e = zarn::romimage::findCallSiteEntry(view.entries(), view.entryCount(), t);
  // The entry found may hold another offset, so only an exact match counts as a call site.
  return (view.entries()[e] & zarn::romimage::kCallSiteOffsetMask) == t;
}

extern "C" void CallSiteMap_register(uint32_t map, int32_t) noexcept { CallSiteMaps::add(map); }
