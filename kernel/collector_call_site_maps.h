#pragma once

// The call-site maps the collector and the compactor read: every registered map of compiled code
// (the ROM image's maps at collector installation, a loaded image's or an in-memory compile's
// map when it is written), kept sorted by code base, and the bitmap of one return address.
//
// Runs on the virtual-machine thread only. The index lives in C++ memory, so registering never
// touches the managed heap.

#include <cstdint>

class CallSiteMaps {
 public:
  // Forgets every map (each boot registers its own).
  static void reset() noexcept;
  // Registers one map (its header address). A map whose code range overlaps a registered one
  // replaces it: the old code is gone.
  static void add(uint32_t header) noexcept;
  // Registers the map at header and every map that follows it through its next offsets.
  static void addChain(uint32_t header) noexcept;
  // Registers every map of the ROM image header's code-map list (none when the word is -1).
  static void addCodeMapList(uint32_t list) noexcept;

  // Word k of the bitmap of the call site at a return address: bits 0-30 are slots
  // 31k .. 31k + 30 (slots 0-5 are r4-r9, slot s >= 6 the stack word at sp + 4 * (s - 6)); bit 31
  // set when another word follows; 0 beyond the bitmap and for an address no map covers.
  static uint32_t lookup(uint32_t returnAddress, uint32_t k) noexcept;
  // True when a registered map has an entry for exactly this return address.
  static bool isCallSite(uint32_t returnAddress) noexcept;
  // True when some registered map covers the address.
  static bool covers(uint32_t returnAddress) noexcept;
};

extern "C" {
// The registration of a written map (the image loader and the code writer).
void CallSiteMap_register(uint32_t map, int32_t contextId) noexcept;
}
