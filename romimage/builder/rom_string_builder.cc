/*
 * Keeps one entry per distinct text, indexed in the order texts are first added; an index alone
 * fixes the String object's address, so addresses can be handed out before emit. emit packs the
 * characters into a shared pool, links the strings into intern chains by stringHash, and writes
 * one object per text followed by the intern table's array of chain heads. Each object and the
 * intern table takes its identity-hash word from the shared RomIdentityHashes in that order.
 */
#include "romimage/builder/rom_string_builder.h"

#include <algorithm>
#include <utility>

#include "romimage/layout/image_hash.h"
#include "romimage/layout/rom_string.h"
#include "romimage/tables/intern_table.h"

namespace zarn::romimage {

RomStringBuilder::RomStringBuilder(std::string label) : label_(std::move(label)) {}

uint32_t RomStringBuilder::add(std::u16string_view text) {
  std::u16string key(text);
  auto found = indices_.find(key);
  if (found != indices_.end()) return found->second;
  uint32_t index = count();
  texts_.push_back(key);
  indices_.emplace(std::move(key), index);
  return index;
}

ImageAddress RomStringBuilder::address(uint32_t index) const {
  // This address is correct only while emit writes the objects in index order, which it does.
  return {label_, static_cast<int32_t>(sizeof(RomString) * index)};
}

ImageAddress RomStringBuilder::internTableAddress() const { return {label_ + "_intern", 0}; }

// Places every text in the pool, longest first, reusing the units of a text already placed
// that contains it; answers the unit position of each string.
std::vector<uint32_t> RomStringBuilder::packCharacters(std::u16string* pool) const {
  std::vector<uint32_t> order(count());
  for (uint32_t i = 0; i < count(); ++i) order[i] = i;
  // Longest first, so a shorter text can be found inside one already placed. The sort is stable,
  // so texts of equal length keep the order in which they were added. For example, "abc" is placed
  // at 0, and "bc" is then found at 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return texts_[a].size() > texts_[b].size(); });
  std::vector<uint32_t> positions(count(), 0);
  for (uint32_t i : order) {
    const std::u16string& text = texts_[i];
    // An empty text adds nothing and keeps position 0.
    if (text.empty()) continue;
    // The search covers the whole pool, so a text can also match across the join of two texts
    // placed one after the other.
    size_t at = pool->find(text);
    if (at == std::u16string::npos) {
      at = pool->size();
      *pool += text;
    }
    positions[i] = static_cast<uint32_t>(at);
  }
  return positions;
}

RomStringBlocks RomStringBuilder::emit(const RomStringContext& context, RomIdentityHashes& hashes) const {
  RomStringBlocks blocks{ImageBlock(label_, 4), ImageBlock(label_ + "_chars", 2),
                         ImageBlock(label_ + "_intern", 4)};
  std::u16string pool;
  std::vector<uint32_t> positions = packCharacters(&pool);
  for (char16_t unit : pool) blocks.characters.put16(unit);

  // Chains keep the order in which the texts were added.
  std::vector<uint32_t> heads(kInternTableChains, UINT32_MAX);
  std::vector<uint32_t> next(count(), UINT32_MAX);
  std::vector<uint32_t> tails(kInternTableChains, UINT32_MAX);
  // Each text is appended at the tail of its chain through tails and next, which keeps the order
  // in which the texts were added.
  for (uint32_t i = 0; i < count(); ++i) {
    const std::u16string& text = texts_[i];
    uint32_t chain = stringHash(text.data(), static_cast<uint32_t>(text.size())) & (kInternTableChains - 1);
    if (heads[chain] == UINT32_MAX) {
      heads[chain] = i;
    } else {
      next[tails[chain]] = i;
    }
    tails[chain] = i;
  }

  ImageAddress characters = blocks.characters.addressAt(0);
  for (uint32_t i = 0; i < count(); ++i) {
    ImageBlock& s = blocks.strings;
    s.putAddress(context.stringVtable);
    s.put32(hashes.nextHeaderWord());
    // With 3 strings and firstObjectNumber 100, index 0 gets 102 and index 2 gets 100.
    s.put32(romLockWord(context.firstObjectNumber + count() - 1 - i));
    s.put32(0);
    // Pool positions count 16-bit units, so the byte offset is twice the position.
    s.putAddress(characters.plus(static_cast<int32_t>(2 * positions[i])));
    s.put32(static_cast<uint32_t>(texts_[i].size()));
    s.putAddress(next[i] == UINT32_MAX ? ImageAddress::null() : address(next[i]));
    s.put8(1);
    s.put8(1);
    s.put16(0);
  }

  ImageBlock& table = blocks.internTable;
  // The intern table is laid out as an array object: a vtable, a hash word, an unnumbered lock
  // word, its length kInternTableChains, then each chain's head or null.
  table.putAddress(context.stringArrayVtable);
  table.put32(hashes.nextHeaderWord());
  table.put32(kUnnumberedRomLockWord);
  table.put32(kInternTableChains);
  for (uint32_t head : heads) table.putAddress(head == UINT32_MAX ? ImageAddress::null() : address(head));
  return blocks;
}

}  // namespace zarn::romimage
