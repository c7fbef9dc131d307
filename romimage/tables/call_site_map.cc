/*
 * Reads call-site maps in place. decode clears the caller's buffer, binary-searches the entry of a
 * return address and XORs that entry's bitmap in. It walks back over delta entries until a pool or
 * inline entry ends the chain of toggles, and callSiteBitmapWord then hands out the result word by
 * word.
 */
#include "romimage/tables/call_site_map.h"

#include "romimage/layout/image_memory.h"

namespace zarn::romimage {

uint32_t findCallSiteEntry(const uint32_t* entries, uint32_t n, uint32_t t) {
  uint32_t lo = 0;
  uint32_t hi = n;
  while (lo < hi) {
    // lo moves to mid, not mid + 1, so the lo == mid test is what ends the search: for offsets 0,
    // 4, 9 and t = 6 it settles on entry 1, and a t below every offset yields 0.
    uint32_t mid = (lo + hi) / 2;
    uint32_t offset = entries[mid] & kCallSiteOffsetMask;
    if (offset < t) {
      if (lo == mid) return mid;
      lo = mid;
    } else if (offset == t) {
      return mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

uint32_t decodeCallSiteEntry(const uint32_t* entries, const uint32_t* pool, uint32_t index,
                             uint32_t* buffer) {
  uint32_t highest = 0;
  for (uint32_t e = index;; --e) {
    uint32_t d = entries[e] >> kCallSiteOffsetBits;
    if (d & 1) {
      uint32_t word;
      uint32_t w = 0;
      const uint32_t* p = pool + (d >> 1);
      do {
        word = *p++;
        buffer[w] ^= word;
        if (w > highest) highest = w;
        ++w;
      } while (word & kBitmapContinues);
      return highest;
    }
    if ((d & 3) == 0) {
      buffer[0] ^= d >> 2;
      return highest;
    }
    uint32_t s = d >> 6;
    uint32_t v = (d >> 1) & 0x1f;
    uint32_t w = s / kSlotsPerBitmapWord;
    uint32_t b = s % kSlotsPerBitmapWord;
    buffer[w] ^= v << b;
    // A pattern at b = 29 puts its low two bits in bits 29 and 30, and v >> 2 puts the rest in
    // bits 0 to 2 of the next word.
    if (b > kSlotsPerBitmapWord - kDeltaPatternSlots) {
      buffer[w + 1] ^= v >> (kSlotsPerBitmapWord - b);
      if (w + 1 > highest) highest = w + 1;
    }
    if (w > highest) highest = w;
    // The first entry of a map is never a delta; stop there should one claim to be.
    if (e == 0) return highest;
  }
}

uint32_t callSiteBitmapWord(const uint32_t* buffer, uint32_t highest, uint32_t k) {
  // Bit 31 of a buffer word can hold copied pool continuation bits or a spilled delta bit, so both
  // branches overwrite it.
  if (k < highest) return buffer[k] | kBitmapContinues;
  if (k == highest) return buffer[k] & ~kBitmapContinues;
  return 0;
}

CallSiteMapView::CallSiteMapView(uint32_t header) : address_(header) {}

const CallSiteMapHeader* CallSiteMapView::header() const { return pointerTo<CallSiteMapHeader>(address_); }
uint32_t CallSiteMapView::codeBase() const { return header()->codeBase; }
uint32_t CallSiteMapView::codeEnd() const { return header()->codeBase + header()->codeLength; }
uint32_t CallSiteMapView::entryCount() const { return header()->entryCount; }
uint32_t CallSiteMapView::bitmapWords() const { return header()->bitmapWords; }

uint32_t CallSiteMapView::next() const {
  uint32_t offset = header()->nextOffset;
  return offset == 0 ? 0 : address_ + offset;
}

const uint32_t* CallSiteMapView::entries() const {
  return pointerTo<uint32_t>(address_ + sizeof(CallSiteMapHeader));
}

const uint32_t* CallSiteMapView::pool() const { return entries() + entryCount(); }

uint32_t CallSiteMapView::decode(uint32_t returnAddress, uint32_t* buffer, uint32_t previousHighest) const {
  // Only words the previous decode could have written need clearing, because the new bitmap is
  // XORed in.
  for (uint32_t k = 0; k <= previousHighest; ++k) buffer[k] = 0;
  uint32_t n = entryCount();
  if (n == 0) return 0;
  // A return address 0x18 bytes past the base gives word offset t = 6.
  uint32_t t = (returnAddress - codeBase()) >> 2;
  return decodeCallSiteEntry(entries(), pool(), findCallSiteEntry(entries(), n, t), buffer);
}

}  // namespace zarn::romimage
