/*
 * Builds a block mapping each call site's return offset to the reference slots live there. Each
 * site becomes one entry word whose descriptor holds its slot bitmap inline, as a delta from the
 * previous site's bitmap, or as an index into a shared pool of bitmap words. Every entry is then
 * decoded again with decodeCallSiteEntry and compared with its bitmap. The block is laid out as:
 * the address of the first site, a zero word, the covered length, the entry count, the largest
 * decoded bitmap size in words, then the entries and the pool. Any failure returns the map with
 * error set.
 */
#include "romimage/builder/call_site_map_builder.h"

#include <algorithm>
#include <utility>

#include "romimage/tables/call_site_map.h"

namespace zarn::romimage {

namespace {

using Bitmap = std::vector<uint32_t>;  // 31 slots per word, no trailing zero words

// With 31 slots per word, slot 35 sets bit 4 of word 1.
Bitmap bitmapOf(const std::vector<uint32_t>& slots) {
  Bitmap words;
  for (uint32_t s : slots) {
    uint32_t w = s / kSlotsPerBitmapWord;
    if (words.size() <= w) words.resize(w + 1, 0);
    words[w] |= 1u << (s % kSlotsPerBitmapWord);
  }
  return words;
}

bool slotSet(const Bitmap& bitmap, uint32_t slot) {
  uint32_t w = slot / kSlotsPerBitmapWord;
  return w < bitmap.size() && (bitmap[w] >> (slot % kSlotsPerBitmapWord) & 1) != 0;
}

// Only a bitmap of at most one word with no bit at or above kInlineSlots fits inline. An empty
// bitmap is inline 0.
bool inlineForm(const Bitmap& bitmap, uint32_t* descriptor) {
  if (bitmap.size() > 1 || (!bitmap.empty() && bitmap[0] >= 1u << kInlineSlots)) return false;
  *descriptor = inlineDescriptor(bitmap.empty() ? 0 : bitmap[0]);
  return true;
}

// Compares both bitmaps slot by slot over the longer one. Every difference must lie within
// kDeltaPatternSlots of the first one, which must be below kDeltaSlotLimit. Previous {2} and new
// {2,5,6} give first 5 and pattern 0b11. Equal bitmaps have no difference and fall through to the
// pool.
bool deltaForm(const Bitmap& previous, const Bitmap& bitmap, uint32_t* descriptor) {
  uint32_t slots = static_cast<uint32_t>(std::max(previous.size(), bitmap.size())) * kSlotsPerBitmapWord;
  uint32_t first = UINT32_MAX;
  uint32_t pattern = 0;
  for (uint32_t s = 0; s < slots; ++s) {
    if (slotSet(previous, s) == slotSet(bitmap, s)) continue;
    if (first == UINT32_MAX) first = s;
    if (s >= first + kDeltaPatternSlots) return false;
    pattern |= 1u << (s - first);
  }
  if (first == UINT32_MAX || first >= kDeltaSlotLimit) return false;
  *descriptor = deltaDescriptor(first, pattern);
  return true;
}

// The pool index of the bitmap's words, shared with an equal run already in the pool.
uint32_t poolIndex(std::vector<uint32_t>& pool, const Bitmap& bitmap) {
  // An empty bitmap is stored as one zero word. Every word except the last carries
  // kBitmapContinues, which marks where a run ends.
  std::vector<uint32_t> words = bitmap.empty() ? Bitmap{0} : bitmap;
  for (size_t i = 0; i + 1 < words.size(); ++i) words[i] |= kBitmapContinues;
  // A match may be the tail of a longer run already in the pool; it holds the same words and the
  // same end.
  auto found = std::search(pool.begin(), pool.end(), words.begin(), words.end());
  if (found != pool.end()) return static_cast<uint32_t>(found - pool.begin());
  pool.insert(pool.end(), words.begin(), words.end());
  return static_cast<uint32_t>(pool.size() - words.size());
}

}  // namespace

CallSiteMap writeCallSiteMap(std::string label, const ImageAddress& code, uint32_t codeSize,
                             const std::vector<CallSite>& sites) {
  CallSiteMap result{ImageBlock(std::move(label), 4), {}, std::string()};
  // Writes the message and moves the whole result out, label included.
  auto fail = [&](const std::string& why) {
    result.error = "call-site map " + result.block.label() + ": " + why;
    return std::move(result);
  };

  // Offsets are stored in words from the first site. With no sites, first is codeSize.
  uint32_t first = sites.empty() ? codeSize : sites.front().returnOffset;
  uint32_t covered = codeSize;
  std::vector<uint32_t> entries;
  std::vector<uint32_t> pool;
  std::vector<Bitmap> bitmaps;
  uint32_t deltaChain = 0;
  for (size_t i = 0; i < sites.size(); ++i) {
    const CallSite& site = sites[i];
    std::string where = "site at offset " + std::to_string(site.returnOffset);
    if (i > 0 && site.returnOffset <= sites[i - 1].returnOffset) return fail(where + " does not ascend");
    if (site.returnOffset > codeSize) return fail(where + " lies beyond the code");
    // With first at 8, a site at 20 has word offset 3; a site at 22 fails here.
    if ((site.returnOffset - first) % 4 != 0) return fail(where + " is not word-aligned");
    uint32_t wordOffset = (site.returnOffset - first) / 4;
    if (wordOffset > kCallSiteOffsetMask) return fail(where + " lies beyond the 4 MiB a map covers");
    // A site at the very end of the code extends the covered length by one word.
    if (site.returnOffset == codeSize) covered = codeSize + 4;

    Bitmap bitmap = bitmapOf(site.referenceSlots);
    uint32_t d;
    if (inlineForm(bitmap, &d)) {
      ++result.counts.inlineEntries;
      deltaChain = 0;
    } else if (i > 0 && deltaChain < kMaxDeltaChain && deltaForm(bitmaps.back(), bitmap, &d)) {
      ++result.counts.deltaEntries;
      ++deltaChain;
    } else {
      uint32_t index = poolIndex(pool, bitmap);
      if (index >= kPoolIndexLimit) return fail(where + ": the descriptor pool is full");
      d = poolDescriptor(index);
      ++result.counts.poolEntries;
      deltaChain = 0;
    }
    entries.push_back(callSiteEntry(wordOffset, d));
    bitmaps.push_back(std::move(bitmap));
  }
  result.counts.poolWords = static_cast<uint32_t>(pool.size());

  // Decode every entry as the kernel will: it checks the encoding and gives the buffer
  // size, which counts a word that a delta spills into even when the spilled bits are 0.
  size_t largest = 0;
  for (const Bitmap& bitmap : bitmaps) largest = std::max(largest, bitmap.size());
  // Room for the largest bitmap, plus the words a delta pattern starting just below
  // kDeltaSlotLimit can reach, plus one.
  uint32_t bufferWords = static_cast<uint32_t>(largest) + (kDeltaSlotLimit + kDeltaPatternSlots) / kSlotsPerBitmapWord + 1;
  uint32_t bitmapWords = 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::vector<uint32_t> buffer(bufferWords, 0);
    uint32_t highest = decodeCallSiteEntry(entries.data(), pool.data(), static_cast<uint32_t>(i), buffer.data());
    for (uint32_t k = 0; k < buffer.size(); ++k) {
      uint32_t expected = k < bitmaps[i].size() ? bitmaps[i][k] : 0;
      // Words above highest count as 0, and the continuation flag is ignored in the comparison.
      uint32_t decoded = k <= highest ? buffer[k] & ~kBitmapContinues : 0;
      if (decoded != expected) return fail("site at offset " + std::to_string(sites[i].returnOffset) + " decodes wrongly");
    }
    // This can exceed the bitmap's own size when a delta spills into a zero word.
    bitmapWords = std::max(bitmapWords, highest + 1);
  }

  ImageBlock& block = result.block;
  // The block's base address is the first site, matching the word offsets above.
  block.putAddress(code.plus(static_cast<int32_t>(first)));
  block.put32(0);
  block.put32(covered - first);
  block.put32(static_cast<uint32_t>(entries.size()));
  block.put32(bitmapWords);
  for (uint32_t e : entries) block.put32(e);
  for (uint32_t w : pool) block.put32(w);
  return result;
}

}  // namespace zarn::romimage
