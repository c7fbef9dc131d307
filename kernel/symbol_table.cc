/*
 * Looks up and interns names across three parts: the image table read in place through
 * NameTableView, an optional secondary table from a loaded image, and a run-time part whose
 * buckets are byte chains in C++ vectors. lookup hashes the name once and tries the image part,
 * then an unmerged secondary part, then the run-time part, which probes buckets linearly and
 * appends when create is set. A run-time id packs bit 15, the bucket and the name's 1-based
 * position, so chains only grow at their end and rollbackTo only truncates them. writeImage writes
 * the run-time part in image format so that attachSecondary can adopt it again as the run-time
 * part with the same ids.
 */
#include "kernel/symbol_table.h"

#include <algorithm>
#include <cstring>

#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/tables/name_table.h"

using zarn::romimage::decodeNameLength;
using zarn::romimage::encodeNameLength;
using zarn::romimage::NameTableHeader;
using zarn::romimage::NameTableView;

namespace {

// File-scope tables reached only through the static accessors below; createMemberTables fills them
// with init.
SymbolTable gMethodNames;
SymbolTable gFieldNames;
SymbolTable gSignatures;

// Room for the longest length a name can take (5 groups of 7 bits), its bytes and the new
// terminator.
constexpr uint32_t kLengthBytesMax = 5;

// Walks a chain to the name at position (from 1); false when the chain ends first.
bool chainName(const uint8_t* chain, uint32_t position, const uint8_t** bytes, uint32_t* length) {
  const uint8_t* p = chain;
  // Positions count from 1, so position 0 walks the whole chain and answers false. Example: for
  // the chain "a","bc", position 2 skips "a" and answers the two bytes of "bc".
  for (uint32_t at = 1; *p != 0; ++at) {
    uint32_t nameLength;
    p += decodeNameLength(p, &nameLength);
    if (at == position) {
      *bytes = p;
      *length = nameLength;
      return true;
    }
    p += nameLength;
  }
  return false;
}

}  // namespace

void SymbolTable::init(uint32_t header) noexcept {
  std::lock_guard lock(mutex_);
  header_ = header;
  // Header 0 gives shape 0, so both masks become 0 and the run-time part stays disabled. Otherwise
  // the low nibble is log2 of the bucket count and the high nibble the position bits: 0x46 gives
  // 64 buckets, 4 position bits and masks 63 and 15.
  const uint8_t runtimeShape = header == 0 ? 0 : zarn::romimage::pointerTo<NameTableHeader>(header)->runtimeShape;
  runtimeLog2Buckets_ = runtimeShape & 0xf;
  runtimePositionBits_ = runtimeShape >> 4;
  runtimeBucketMask_ = (1u << runtimeLog2Buckets_) - 1;
  runtimePositionMask_ = (1u << runtimePositionBits_) - 1;
  runtimeBuckets_.clear();
  runtimeByteTotal_ = 0;
  runtimeNameCount_ = 0;
  secondary_.reset();
  secondaryMerged_ = false;
}

void SymbolTable::createMemberTables(const RomNameTables& rom) noexcept {
  gMethodNames.init(rom.methodNames);
  gFieldNames.init(rom.fieldNames);
  gSignatures.init(rom.signatures);
}

SymbolTable& SymbolTable::methodNameTable() noexcept { return gMethodNames; }
SymbolTable& SymbolTable::fieldNameTable() noexcept { return gFieldNames; }
SymbolTable& SymbolTable::signatureTable() noexcept { return gSignatures; }

uint16_t SymbolTable::lookup(const uint8_t* bytes, uint32_t length, bool create) noexcept {
  std::lock_guard lock(mutex_);
  return lookupLocked(bytes, length, create);
}

uint16_t SymbolTable::lookup(std::string_view name, bool create) noexcept {
  return lookup(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), create);
}

// Takes no lock and reads only the image part; the length comes from strlen, so a name holding a
// zero byte cannot be found here.
uint16_t SymbolTable::lookupCString(const char* name) const noexcept {
  if (header_ == 0 || name == nullptr) return kNoName;
  return NameTableView(header_).find(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name)));
}

uint16_t SymbolTable::lookupLocked(const uint8_t* bytes, uint32_t length, bool create) noexcept {
  if (header_ == 0) return kNoName;
  const uint32_t hash = zarn::romimage::nameHash(bytes, length);
  const uint16_t id = NameTableView(header_).findHashed(hash, bytes, length);
  if (id != kNoName) return id;
  // An unmerged secondary part answers alone: the run-time part is neither searched nor extended
  // then. Once merged, its names are in runtimeBuckets_ and lookupRuntimePart finds them.
  if (secondary_ != nullptr && !secondaryMerged_) {
    const uint16_t secondaryId = NameTableView(secondary_->header_).findHashed(hash, bytes, length);
    // Image-format ids of the secondary get bit 15; nameLocked strips it again before asking the
    // secondary.
    return secondaryId == kNoName ? kNoName : static_cast<uint16_t>(secondaryId | kAddedIdBit);
  }
  return lookupRuntimePart(hash, bytes, length, create);
}

uint16_t SymbolTable::lookupRuntimePart(uint32_t hash, const uint8_t* bytes, uint32_t length,
                                        bool create) noexcept {
  // No position bits means no run-time part at all, so nothing can be found or created.
  if (runtimePositionMask_ == 0) return kNoName;
  const uint32_t first = hash & runtimeBucketMask_;
  uint32_t k = first;
  uint32_t position = 0;
  uint32_t terminator = 0;
  if (!runtimeBuckets_.empty()) {
    // Linear probing: a bucket holding runtimePositionMask_ names is full, and its overflow goes
    // to the next bucket. The loop stops at the first bucket with room, keeping its name count and
    // terminator offset for an insertion; all buckets full answers kNoName.
    for (;;) {
      const std::vector<uint8_t>& chain = runtimeBuckets_[k];
      position = 0;
      terminator = 0;
      if (!chain.empty()) {
        const uint8_t* base = chain.data();
        const uint8_t* p = base;
        while (*p != 0) {
          uint32_t nameLength;
          p += decodeNameLength(p, &nameLength);
          ++position;
          if (nameLength == length && std::memcmp(p, bytes, length) == 0) {
            // Example: bucket 3, 4 position bits and position 2 give 0x8000 | 0x30 | 2 = 0x8032.
            return static_cast<uint16_t>(kAddedIdBit | k << runtimePositionBits_ | position);
          }
          p += nameLength;
        }
        // The offset of the zero byte, where a new name's length is written over it.
        terminator = static_cast<uint32_t>(p - base);
      }
      if (position < runtimePositionMask_) break;
      k = (k + 1) & runtimeBucketMask_;
      if (k == first) return kNoName;
    }
  }
  if (!create) return kNoName;

  // Buckets are allocated at the first insertion, so an unused table costs nothing.
  if (runtimeBuckets_.empty()) runtimeBuckets_.resize(size_t{1} << runtimeLog2Buckets_);
  std::vector<uint8_t>& chain = runtimeBuckets_[k];
  // Grows to the largest room a name can need, writes it, then trims to the real end plus the new
  // terminator; for an empty bucket terminator is 0, so the chain starts at offset 0.
  chain.resize(terminator + kLengthBytesMax + length + 1);
  uint8_t* at = chain.data() + terminator;
  at += encodeNameLength(length, at);
  std::memcpy(at, bytes, length);
  at += length;
  *at = 0;
  const uint32_t newTerminator = static_cast<uint32_t>(at - chain.data());
  chain.resize(newTerminator + 1);
  // While a mark is held, an insertion from a thread other than the mark's owner records its chain
  // end, which rollbackTo keeps. A default id means no mark was ever taken.
  if (markOwner_ != std::thread::id() && std::this_thread::get_id() != markOwner_) {
    if (keptEnds_.size() <= k) keptEnds_.resize(k + 1, 0);
    keptEnds_[k] = newTerminator;
  }
  // Counts the length bytes and name bytes only; writeImage reserves the terminators separately,
  // one per bucket.
  runtimeByteTotal_ += newTerminator - terminator;
  ++runtimeNameCount_;
  return static_cast<uint16_t>(kAddedIdBit | k << runtimePositionBits_ | (position + 1));
}

bool SymbolTable::imageName(uint16_t id, const uint8_t** bytes, uint32_t* length) const noexcept {
  return header_ != 0 && NameTableView(header_).name(id, bytes, length);
}

bool SymbolTable::runtimeName(uint16_t id, const uint8_t** bytes, uint32_t* length) const noexcept {
  if (runtimeBuckets_.empty()) return false;
  // The bucket mask drops bit 15 after the shift; position 0 is never handed out, so it is
  // rejected.
  const uint32_t k = (id >> runtimePositionBits_) & runtimeBucketMask_;
  const uint32_t position = id & runtimePositionMask_;
  const std::vector<uint8_t>& chain = runtimeBuckets_[k];
  if (position == 0 || chain.empty()) return false;
  return chainName(chain.data(), position, bytes, length);
}

bool SymbolTable::nameLocked(uint16_t id, const uint8_t** bytes, uint32_t* length) const noexcept {
  // Bit 15 clear means the image part. With it set, the id goes to an unmerged secondary with the
  // bit cleared, else to the run-time chains, which hold a merged secondary's names under the same
  // ids.
  if ((id & kAddedIdBit) == 0) return imageName(id, bytes, length);
  if (secondary_ != nullptr && !secondaryMerged_) {
    return secondary_->imageName(static_cast<uint16_t>(id & ~kAddedIdBit), bytes, length);
  }
  return runtimeName(id, bytes, length);
}

int32_t SymbolTable::nameBytes(uint16_t id, uint8_t* buffer, uint32_t capacity) const noexcept {
  std::lock_guard lock(mutex_);
  const uint8_t* bytes;
  uint32_t length;
  if (!nameLocked(id, &bytes, &length)) return -1;
  // The length is answered even when the buffer is missing or too small, so a caller can ask again
  // with that capacity.
  if (buffer != nullptr && capacity >= length) std::memcpy(buffer, bytes, length);
  return static_cast<int32_t>(length);
}

std::optional<std::string> SymbolTable::nameOf(uint16_t id) const noexcept {
  std::lock_guard lock(mutex_);
  const uint8_t* bytes;
  uint32_t length;
  if (!nameLocked(id, &bytes, &length)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

namespace {

// The chains of an image name table of the run-time part's form, each with its terminator (an
// empty vector for an empty bucket), and their name and byte counts.
struct ImageChains {
  // Each chain keeps its terminator, matching runtimeBuckets_, so the vector can be moved in as it
  // stands.
  std::vector<std::vector<uint8_t>> chains;
  uint32_t names = 0;
  uint32_t bytes = 0;
  bool empty = true;
};

ImageChains chainsOf(uint32_t header) {
  ImageChains out;
  const auto* table = zarn::romimage::pointerTo<NameTableHeader>(header);
  // The bucket count comes from the image shape byte, not the run-time shape.
  const uint32_t bucketCount = 1u << (table->shape & 0xf);
  out.chains.resize(bucketCount);
  for (uint32_t k = 0; k < bucketCount; ++k) {
    const uint32_t chain = zarn::romimage::load32(header + zarn::romimage::kNameTableBucketsOffset + 4 * k);
    if (chain == 0) continue;
    const uint8_t* start = zarn::romimage::bytesAt(chain);
    const uint8_t* p = start;
    while (*p != 0) {
      uint32_t nameLength;
      p += decodeNameLength(p, &nameLength);
      p += nameLength;
      ++out.names;
    }
    // A bucket holding only its terminator stays an empty vector, the run-time part's form for an
    // empty bucket.
    if (p == start) continue;
    out.empty = false;
    out.chains[k].assign(start, p + 1);
    out.bytes += static_cast<uint32_t>(p - start);
  }
  return out;
}

}  // namespace

bool SymbolTable::canAttach(uint32_t header) const noexcept {
  std::lock_guard lock(mutex_);
  // A disabled or empty run-time part hands out no ids that could clash, so any table fits.
  if (runtimePositionMask_ == 0 || runtimeNameCount_ == 0) return true;
  const auto* table = zarn::romimage::pointerTo<NameTableHeader>(header);
  // The same shape makes bucket counts and id layouts agree, which keeps image.chains[k] in range
  // below.
  if (table->shape != zarn::romimage::nameTableShapeByte(runtimePositionBits_, runtimeLog2Buckets_) ||
      table->marker != 0) {
    return false;
  }
  // Every name added in this run must keep its id: each run-time chain (without its
  // terminator) begins the image's chain of the same bucket.
  const ImageChains image = chainsOf(header);
  for (size_t k = 0; k < runtimeBuckets_.size(); ++k) {
    const std::vector<uint8_t>& chain = runtimeBuckets_[k];
    if (chain.size() <= 1) continue;
    const std::vector<uint8_t>& other = image.chains[k];
    // Compared without the terminator. Example: run-time chain 1,'a',0 against image chain
    // 1,'a',2,'b','c',0 matches its first two bytes, so "a" keeps position 1.
    if (other.size() < chain.size() || !std::equal(chain.begin(), chain.end() - 1, other.begin())) return false;
  }
  return true;
}

void SymbolTable::attachSecondary(uint32_t header) noexcept {
  std::lock_guard lock(mutex_);
  secondary_ = std::make_unique<SymbolTable>(header);
  secondaryMerged_ = false;
  // A loaded image's table is a run-time part as writeImage wrote it: bucket k of the image is
  // bucket k of the run-time part, so its names keep their ids as run-time names. It becomes
  // the run-time part, and names added later follow its names in their chains with ids of
  // their own. (A table of another shape stays a frozen secondary part.) The image loader
  // checks first (canAttach) that the names added in this run begin the image's chains.
  const auto* table = zarn::romimage::pointerTo<NameTableHeader>(header);
  ImageChains image = chainsOf(header);
  const bool sameShape = table->shape == zarn::romimage::nameTableShapeByte(runtimePositionBits_, runtimeLog2Buckets_) &&
                         table->marker == 0;
  // A differently shaped nonempty table stays an unmerged secondary, and the run-time part is left
  // as it was. An empty image table merges whatever its shape and leaves the run-time part empty.
  if (runtimePositionMask_ == 0 || (!image.empty && !sameShape)) return;
  runtimeBuckets_.clear();
  if (!image.empty) runtimeBuckets_ = std::move(image.chains);
  runtimeByteTotal_ = image.bytes;
  runtimeNameCount_ = image.names;
  secondaryMerged_ = true;
}

SymbolTable::RuntimeMark SymbolTable::runtimeMark() const noexcept {
  std::lock_guard lock(mutex_);
  RuntimeMark mark;
  mark.chainEnds.reserve(runtimeBuckets_.size());
  for (const std::vector<uint8_t>& chain : runtimeBuckets_) {
    // Stores size minus 1, the terminator's offset; 0 stands for an empty bucket.
    mark.chainEnds.push_back(chain.empty() ? 0 : static_cast<uint32_t>(chain.size() - 1));
  }
  mark.byteTotal = runtimeByteTotal_;
  mark.nameCount = runtimeNameCount_;
  // Mutable fields let a const method set the owner; a new mark replaces the owner and forgets the
  // kept ends of the last one.
  markOwner_ = std::this_thread::get_id();
  keptEnds_.clear();
  return mark;
}

void SymbolTable::rollbackTo(const RuntimeMark& mark) noexcept {
  std::lock_guard lock(mutex_);
  bool keptOthers = false;
  for (size_t k = 0; k < runtimeBuckets_.size(); k++) {
    std::vector<uint8_t>& chain = runtimeBuckets_[k];
    uint32_t end = k < mark.chainEnds.size() ? mark.chainEnds[k] : 0;
    // The larger end wins, so a name another thread added stays together with every name before it
    // in that chain. Example: mark end 4, the owner adds up to 9, another thread up to 14: the
    // chain keeps all 14 bytes.
    if (k < keptEnds_.size() && keptEnds_[k] > end) {
      end = keptEnds_[k];
      keptOthers = true;
    }
    if (end == 0) {
      chain.clear();
    } else if (end < chain.size()) {
      // Cutting at the old terminator offset and writing a zero there restores a well-formed
      // chain.
      chain.resize(end + 1);
      chain[end] = 0;
    }
  }
  keptEnds_.clear();
  if (!keptOthers) {
    // Buckets that did not exist at the mark are dropped as a whole, back to lazy allocation.
    if (mark.chainEnds.empty()) runtimeBuckets_.clear();
    runtimeByteTotal_ = mark.byteTotal;
    runtimeNameCount_ = mark.nameCount;
    return;
  }
  // Counted anew: what stayed is not what the mark saw.
  runtimeByteTotal_ = 0;
  runtimeNameCount_ = 0;
  for (const std::vector<uint8_t>& chain : runtimeBuckets_) {
    if (chain.empty()) continue;
    const uint8_t* p = chain.data();
    while (*p != 0) {
      uint32_t nameLength;
      p += decodeNameLength(p, &nameLength);
      p += nameLength;
      ++runtimeNameCount_;
    }
    runtimeByteTotal_ += static_cast<uint32_t>(p - chain.data());
  }
}

void SymbolTable::detachSecondary(uint32_t header) noexcept {
  std::lock_guard lock(mutex_);
  if (secondary_ != nullptr && secondary_->header_ == header) {
    // Merged names stay in the run-time part: ids handed out meanwhile keep their names.
    secondary_.reset();
    secondaryMerged_ = false;
  }
}

void SymbolTable::clearRuntimePart() noexcept {
  std::lock_guard lock(mutex_);
  runtimeBuckets_.clear();
  // Also frees the bucket vector's storage, not only its contents.
  runtimeBuckets_.shrink_to_fit();
  runtimeByteTotal_ = 0;
  runtimeNameCount_ = 0;
  secondary_.reset();
  secondaryMerged_ = false;
}

uint32_t SymbolTable::writeImage(ImageTableWriter& writer) const noexcept {
  std::lock_guard lock(mutex_);
  if (runtimeBuckets_.empty()) {
    // A table of one empty bucket.
    return writer.allocate(8);
  }
  const uint32_t n = 1u << runtimeLog2Buckets_;
  // Header, n bucket addresses, then the chains packed; n bytes cover one terminator per bucket,
  // which runtimeByteTotal_ leaves out.
  const uint32_t table = writer.allocate(zarn::romimage::kNameTableBucketsOffset + 4 * n + n + runtimeByteTotal_);
  if (table == 0) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(table));
  // Only byte 0 is written; the zero fill leaves the other header bytes 0, so the marker that
  // attachSecondary checks reads 0 and the attached copy's own run-time part stays disabled.
  bytes[0] = zarn::romimage::nameTableShapeByte(runtimePositionBits_, runtimeLog2Buckets_);
  uint32_t chains = table + zarn::romimage::kNameTableBucketsOffset + 4 * n;
  for (uint32_t k = 0; k < n; ++k) {
    const std::vector<uint8_t>& chain = runtimeBuckets_[k];
    // An empty bucket keeps address 0 from the zero fill, which chainsOf skips.
    if (chain.empty()) continue;
    // Stored through putAddress so that the chain address is relocated when the image is loaded.
    writer.putAddress(table + zarn::romimage::kNameTableBucketsOffset + 4 * k, chains);
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(chains)), chain.data(), chain.size());
    chains += static_cast<uint32_t>(chain.size());
  }
  return table;
}

uint32_t SymbolTable::runtimeNameCount() const noexcept {
  std::lock_guard lock(mutex_);
  return runtimeNameCount_;
}

uint32_t SymbolTable::runtimeByteTotal() const noexcept {
  std::lock_guard lock(mutex_);
  return runtimeByteTotal_;
}
