#include "compiler/loader/member_lookup.h"

#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"
#include "romimage/layout/image_memory.h"

namespace compiler {

namespace {

using zarn::romimage::ClassRecord;
using zarn::romimage::FieldEntry;
using zarn::romimage::MethodEntry;

bool isLongOrDouble(uint32_t type) { return type == kTypeLong || type == kTypeDouble; }

}  // namespace

uint32_t superclassOf(uint32_t classRecord) {
  const ClassRecord& c = classRecordAt(classRecord);
  if (c.flags & (kClassArray | zarn::romimage::ClassFlag::kPrimitive)) return 0;
  // While a class is being defined its superclass is still a key in the vtable word, and the
  // superclass word is 0.
  return c.superclass;
}

uint32_t interfaceCountOf(uint32_t classRecord) {
  return zarn::romimage::interfaceCount(&classRecordAt(classRecord));
}

uint32_t interfaceOf(uint32_t classRecord, uint32_t index) {
  return zarn::romimage::interfaceAt(&classRecordAt(classRecord), index);
}

MemberAnswer MemberLookup::findMethod(uint32_t classRecord, uint16_t name,
                                      uint16_t signature) noexcept {
  const ClassRecord& c = classRecordAt(classRecord);
  if (isDefinedAtRunTime(classRecord)) {
    for (uint32_t m = LoadedClass::at(classRecord).methodList; m != 0;
         m = MethodDescriptor::at(m).next) {
      const MethodDescriptor& method = MethodDescriptor::at(m);
      if (method.name == name && method.signature == signature) return {m, false};
    }
    return {};
  }
  const MethodEntry* entries = zarn::romimage::methodEntries(&c);
  for (uint32_t i = 0; i < c.methodCount; i++) {
    if (entries[i].nameId == name && entries[i].signatureId == signature) {
      uint32_t wrapped = wrapRomMethod(classRecord, zarn::romimage::addressOf(&entries[i]));
      return {wrapped, wrapped == 0};
    }
  }
  return {};
}

MemberAnswer MemberLookup::findField(uint32_t classRecord, uint16_t name, uint32_t type) noexcept {
  const ClassRecord& c = classRecordAt(classRecord);
  if (isDefinedAtRunTime(classRecord)) {
    if (name == 0 || type == 0) return {};
    for (uint32_t f = LoadedClass::at(classRecord).fieldList; f != 0;
         f = FieldDescriptor::at(f).next) {
      const FieldDescriptor& field = FieldDescriptor::at(f);
      if (field.name == name && field.type == type) return {f, false};
    }
    return {};
  }
  const FieldEntry* entries = zarn::romimage::fieldEntries(&c);
  for (uint32_t i = 0; i < c.fieldCount; i++) {
    const FieldEntry& e = entries[i];
    if (e.nameId != name || e.typeKey != type) continue;
    uint32_t wrapped = heap_.newFieldDescriptor(classRecord);
    if (wrapped == 0) return {0, true};
    FieldDescriptor& f = FieldDescriptor::at(wrapped);
    f.flags = e.flags;
    f.name = e.nameId;
    f.type = e.typeKey;
    if (e.flags & kFieldConstant) {
      if (isLongOrDouble(e.typeKey)) {
        f.constant[0] = e.highValue;
        f.constant[1] = e.value;
      } else {
        f.constant[0] = e.value;
      }
    } else {
      f.offset = e.value;
    }
    return {wrapped, false};
  }
  return {};
}

MemberAnswer MemberLookup::findMethodBySlot(uint32_t classRecord, int32_t slot) noexcept {
  for (uint32_t c = classRecord; c != 0; c = superclassOf(c)) {
    if (isDefinedAtRunTime(c)) {
      for (uint32_t m = LoadedClass::at(c).methodList; m != 0; m = MethodDescriptor::at(m).next) {
        if (MethodDescriptor::at(m).slot == slot) return {m, false};
      }
      continue;
    }
    const ClassRecord& record = classRecordAt(c);
    const MethodEntry* entries = zarn::romimage::methodEntries(&record);
    for (uint32_t i = 0; i < record.methodCount; i++) {
      if (static_cast<int16_t>(entries[i].vtableSlot) == slot) {
        uint32_t wrapped = wrapRomMethod(c, zarn::romimage::addressOf(&entries[i]));
        return {wrapped, wrapped == 0};
      }
    }
  }
  return {};
}

uint32_t MemberLookup::wrapRomMethod(uint32_t classRecord, uint32_t entryAddress) noexcept {
  const MethodEntry& e = *zarn::romimage::pointerTo<MethodEntry>(entryAddress);
  uint32_t wrapped = heap_.newMethodDescriptor(classRecord);
  if (wrapped == 0) return 0;
  MethodDescriptor& m = MethodDescriptor::at(wrapped);
  m.flags = e.flags;
  m.name = e.nameId;
  m.signature = e.signatureId;
  m.code = e.code;
  m.slot = static_cast<int16_t>(e.vtableSlot);
  m.localsOrCodeSize = e.codeSize;
  return wrapped;
}

bool referenceFieldOffsets(uint32_t classRecord, std::vector<uint16_t>& offsets) {
  for (uint32_t c = classRecord; c != 0 && classRecordAt(c).depth > 0; c = superclassOf(c)) {
    auto add = [&](uint32_t offset) {
      if (offset > 0x7fff) return false;
      offsets.push_back(static_cast<uint16_t>(offset));
      return true;
    };
    if (isDefinedAtRunTime(c)) {
      for (uint32_t f = LoadedClass::at(c).fieldList; f != 0; f = FieldDescriptor::at(f).next) {
        const FieldDescriptor& field = FieldDescriptor::at(f);
        if (field.isStatic() || field.type < 16) continue;
        if (!add(field.offset)) return false;
      }
      continue;
    }
    const ClassRecord& record = classRecordAt(c);
    const FieldEntry* entries = zarn::romimage::fieldEntries(&record);
    for (uint32_t i = 0; i < record.fieldCount; i++) {
      if ((entries[i].flags & kAccStatic) || entries[i].typeKey < 16) continue;
      if (!add(entries[i].value)) return false;
    }
  }
  return true;
}

}  // namespace compiler
