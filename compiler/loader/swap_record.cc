/*
 * Writes a class's constant pool and each method's bytecode, handler words and StackMap units as
 * one little-endian byte record (writeSwap), and rebuilds a ClassData from such a record
 * (readSwap). The order is: pool count, tags, values, wide types, objects length, the file's
 * characters, the String objects, then per method its code length, bytecode, handler words and
 * StackMap units. The reader checks every count against the bytes left before resizing. It also
 * checks the tags, the pool structure, the handler and StackMap tables, and that no bytes are left
 * over, answering null on any failure. The writer answers an empty vector when a method table
 * cannot be counted in 16 bits.
 */
#include "compiler/loader/swap_record.h"

#include <cstring>

#include "compiler/loader/loaded_class.h"

namespace compiler {

namespace {

// Values are written low byte first: u16 keeps the low 16 bits, and s32 of 0x12345678 writes 78 56
// 34 12.
class RecordWriter {
 public:
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void s32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  }
  std::vector<uint8_t> bytes;
};

// Reads the record's numbers; any read past the end makes the reader bad, and reads answer 0.
class RecordReader {
 public:
  RecordReader(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && position_ == length_; }
  // The count is 64-bit, and since position_ never passes length_, comparing it with length_ -
  // position_ cannot overflow. Once the reader goes bad it stays bad, and every later read answers
  // 0.
  bool has(uint64_t count) {
    if (!ok_ || count > length_ - position_) ok_ = false;
    return ok_;
  }
  uint8_t u8() { return has(1) ? bytes_[position_++] : 0; }
  uint16_t u16() {
    if (!has(2)) return 0;
    const uint16_t v = static_cast<uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
    position_ += 2;
    return v;
  }
  uint32_t s32() {
    if (!has(4)) return 0;
    uint32_t v = 0;
    // Rebuilds the little-endian word from its top byte down, matching RecordWriter::s32.
    for (int i = 3; i >= 0; i--) v = v << 8 | bytes_[position_ + i];
    position_ += 4;
    return v;
  }
  // A short read leaves the destination untouched.
  void bytes(uint8_t* to, uint32_t count) {
    if (!has(count)) return;
    std::memcpy(to, bytes_ + position_, count);
    position_ += count;
  }

 private:
  const uint8_t* bytes_;
  uint32_t length_;
  uint32_t position_ = 0;
  bool ok_ = true;
};

// Tag 0 is accepted here, but wellFormedPool allows it only at index 0. kTagResolvedClass is not
// listed because writeSwap stores resolved entries as kTagClass.
bool isRecordTag(uint8_t tag) {
  switch (tag) {
    case 0:  // the unused entry 0
    case kTagUtf8:
    case kTagInteger:
    case kTagFloat:
    case kTagLong:
    case kTagDouble:
    case kTagClass:
    case kTagString:
    case kTagFieldref:
    case kTagMethodref:
    case kTagInterfaceMethodref:
    case kTagNameAndType:
    case kTagSecondSlot:
      return true;
    default:
      return false;
  }
}

bool isMemberRef(uint8_t tag) {
  return tag == kTagFieldref || tag == kTagMethodref || tag == kTagInterfaceMethodref;
}

// The pool as the verifier and the compiler index it: wide pairs, String slots in order,
// member references naming a Class and a NameAndType, field types inside wideTypes.
bool wellFormedPool(const ClassData& d, uint32_t stringCount) {
  uint32_t nextString = 0;
  for (uint32_t i = 0; i < d.count; i++) {
    const uint8_t tag = d.tags[i];
    const uint32_t value = d.values[i];
    // Entry 0, and only entry 0, must carry tag 0.
    if ((i == 0) != (tag == 0)) return false;
    if (tag == kTagLong || tag == kTagDouble) {
      // Each long or double entry must be followed by its second slot.
      if (i + 1 >= d.count || d.tags[i + 1] != kTagSecondSlot) return false;
    } else if (tag == kTagSecondSlot) {
      // Reading i - 1 is within range: index 0 always has tag 0, so a second slot is never first.
      if (d.tags[i - 1] != kTagLong && d.tags[i - 1] != kTagDouble) return false;
    } else if (tag == kTagString) {
      // String entries must hold 0, 1, 2, … in pool order, because each one indexes the objects
      // list that readSwap filled in that order.
      if (value != nextString++) return false;
    } else if (tag == kTagClass) {
      if (value == 0) return false;
    } else if (isMemberRef(tag)) {
      // The value packs the Class index into the high 16 bits and the NameAndType index into the
      // low 16; 0x00050007 names entry 5 and entry 7.
      const uint32_t cls = value >> 16;
      const uint32_t nat = value & 0xffff;
      if (!d.isIndex(cls) || d.tags[cls] != kTagClass) return false;
      if (!d.isIndex(nat) || d.tags[nat] != kTagNameAndType) return false;
      const uint32_t type = d.values[nat] & 0xffff;
      // A field type with bit 15 set is an index into wideTypes held in its low 15 bits; type
      // 0x8002 needs at least three wide types.
      if (tag == kTagFieldref && (type & 0x8000) != 0 && (type & 0x7fff) >= d.wideTypes.size()) return false;
    }
  }
  return nextString == stringCount;
}

bool wellFormedHandlers(const HandlerTable& h, uint32_t codeLength, uint32_t poolCount) {
  // The word count must be one more than a multiple of 4, and the last word must be 0.
  if (h.words.size() % 4 != 1 || h.words.back() != 0) return false;
  for (uint32_t e = 0; e < h.entryCount(); e++) {
    // Every entry needs a non-empty range inside the code, a handler inside the code, and a catch
    // type that is a pool index.
    if (h.startPc(e) >= h.endPc(e) || h.endPc(e) > codeLength || h.handlerPc(e) >= codeLength ||
        h.catchType(e) >= poolCount) {
      return false;
    }
  }
  return true;
}

bool wellFormedStackMap(const StackMapTable& map, uint32_t codeLength) {
  const std::vector<uint16_t>& u = map.units;
  if (u.empty()) return false;
  const uint64_t frames = u[0];
  // Unit 0 holds the frame count, and three header units per frame follow it; 2 frames need at
  // least 7 units.
  if (1 + 3 * frames > u.size()) return false;
  for (uint32_t f = 0; f < frames; f++) {
    if (map.offset(f) >= codeLength) return false;
    for (uint32_t index : {map.localsIndex(f), map.stackIndex(f)}) {
      if (index == 0) continue;
      // A nonzero locals or stack index must point past the frame headers, and the length unit
      // there plus its entries must fit. Index 7 with u[7] == 2 needs at least 10 units.
      if (index < 1 + 3 * frames || index >= u.size() || uint64_t{index} + 1 + u[index] > u.size()) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> writeSwap(const ClassData& data, const std::vector<SwappedMethod>& methods) {
  RecordWriter out;
  out.u16(data.count);
  for (uint32_t i = 0; i < data.count; i++) {
    // A resolved class entry is written as a plain Class entry whose value is its class key, so
    // the record never carries resolution state.
    out.u8(data.tags[i] == kTagResolvedClass ? kTagClass : data.tags[i]);
  }
  for (uint32_t i = 0; i < data.count; i++) {
    out.s32(data.tags[i] == kTagResolvedClass ? data.classKeyAt(i) : data.values[i]);
  }
  out.u16(static_cast<uint32_t>(data.wideTypes.size()));
  for (uint32_t type : data.wideTypes) out.s32(type);
  out.u16(static_cast<uint32_t>(data.objects.size()));
  out.s32(static_cast<uint32_t>(data.file.chars.size()));
  for (char16_t c : data.file.chars) out.u16(c);
  for (uint32_t i = 0; i < data.count; i++) {
    // Writes one object word for each String entry, in pool order. This matches the order readSwap
    // uses to rebuild objects.
    if (data.tags[i] == kTagString) out.s32(data.objects[data.values[i]]);
  }
  for (const SwappedMethod& m : methods) {
    // A method with empty bytecode writes only its zero length and no tables. Any count over
    // 0xffff fails the whole record with an empty vector.
    if (m.bytecode.size() > 0xffff) return {};
    const uint32_t length = static_cast<uint32_t>(m.bytecode.size());
    out.u16(length);
    if (length == 0) continue;
    out.bytes.insert(out.bytes.end(), m.bytecode.begin(), m.bytecode.end());
    const std::vector<uint32_t> noWords;
    const std::vector<uint32_t>& handlers = m.handlers != nullptr ? m.handlers->words : noWords;
    if (handlers.size() > 0xffff) return {};
    out.u16(static_cast<uint32_t>(handlers.size()));
    for (uint32_t w : handlers) out.s32(w);
    const std::vector<uint16_t> noUnits;
    const std::vector<uint16_t>& units = m.stackMap != nullptr ? m.stackMap->units : noUnits;
    if (units.size() > 0xffff) return {};
    out.u16(static_cast<uint32_t>(units.size()));
    for (uint16_t unit : units) out.u16(unit);
  }
  return std::move(out.bytes);
}

std::unique_ptr<ClassData> readSwap(const uint8_t* bytes, uint32_t length, uint32_t methodCount) {
  RecordReader in(bytes, length);
  auto data = std::make_unique<ClassData>();
  ClassData& d = *data;

  d.count = in.u16();
  // Count 0 is rejected, since entry 0 must exist. Each entry takes 5 bytes (a tag and a value
  // word), and this is checked before resizing, so a bogus count cannot allocate past the record.
  if (d.count == 0 || !in.has(uint64_t{d.count} * 5)) return nullptr;
  d.tags.resize(d.count);
  in.bytes(d.tags.data(), d.count);
  d.values.resize(d.count);
  uint32_t stringCount = 0;
  for (uint32_t i = 0; i < d.count; i++) {
    if (!isRecordTag(d.tags[i])) return nullptr;
    if (d.tags[i] == kTagString) stringCount++;
    d.values[i] = in.s32();
  }
  const uint32_t wide = in.u16();
  if (!in.has(uint64_t{wide} * 4)) return nullptr;
  d.wideTypes.resize(wide);
  for (uint32_t& type : d.wideTypes) type = in.s32();
  const uint32_t objectsLength = in.u16();
  const uint32_t charCount = in.s32();
  // objectsLength only sets the reservation and must cover the strings. The objects list receives
  // just the String words, and objectCount equals stringCount.
  if (objectsLength < stringCount || !in.has(uint64_t{charCount} * 2)) return nullptr;
  d.file.chars.resize(charCount);
  for (char16_t& c : d.file.chars) c = in.u16();
  if (!in.has(uint64_t{stringCount} * 4)) return nullptr;
  d.objects.reserve(objectsLength);
  for (uint32_t s = 0; s < stringCount; s++) d.objects.push_back(in.s32());
  d.objectCount = stringCount;
  // Reads past the end answer 0, so the reader's state is checked before the pool's contents are
  // trusted.
  if (!in.ok() || !wellFormedPool(d, stringCount)) return nullptr;

  // The method count comes from the caller, not from the record, and must match the list given to
  // writeSwap. Extra bytes fail atEnd, and too few bytes fail a has check.
  d.file.methods.resize(methodCount);
  for (MethodInfo& m : d.file.methods) {
    const uint32_t codeLength = in.u16();
    if (!in.ok()) return nullptr;
    // A zero length leaves the method without bytecode, handlers or StackMap, as writeSwap wrote
    // nothing more for it.
    if (codeLength == 0) continue;
    if (!in.has(codeLength)) return nullptr;
    m.hasBytecode = true;
    m.bytecode.resize(codeLength);
    in.bytes(m.bytecode.data(), codeLength);
    const uint32_t handlerWords = in.u16();
    if (!in.has(uint64_t{handlerWords} * 4)) return nullptr;
    m.handlers.words.resize(handlerWords);
    for (uint32_t& w : m.handlers.words) w = in.s32();
    // An empty handler table is accepted without checking.
    if (handlerWords != 0 && !wellFormedHandlers(m.handlers, codeLength, d.count)) return nullptr;
    const uint32_t units = in.u16();
    if (!in.has(uint64_t{units} * 2)) return nullptr;
    m.stackMap.units.resize(units);
    for (uint16_t& unit : m.stackMap.units) unit = in.u16();
    m.hasStackMap = units != 0;
    if (m.hasStackMap && !wellFormedStackMap(m.stackMap, codeLength)) return nullptr;
  }
  // Any trailing bytes reject the whole record.
  if (!in.atEnd()) return nullptr;
  return data;
}

}  // namespace compiler
