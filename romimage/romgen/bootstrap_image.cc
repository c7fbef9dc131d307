/*
 * Builds, in host memory, the small image the loader runs against at build time. First, each
 * BootstrapClass record is filled in, and its object vtable is Class's vtable, so each record is
 * itself a Class instance. Next, a lookup table keys Class and the primitive arrays. The plan's
 * five name tables, that lookup table and an image directory become image blocks.
 * MemoryImage::link then lays those blocks out and resolves their address words. Finally, the
 * name-table and directory addresses are read back for the loader.
 */
#include "romimage/romgen/bootstrap_image.h"

#include <cstring>
#include <map>

#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/image_directory_writer.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"

namespace zarn::romgen {

namespace {

namespace rom = romimage;

// Hidden from every registry but the kernel's own: neither exported nor defined at run time.
constexpr uint32_t kHiddenRecord = rom::ClassFlag::kComplete | rom::ClassFlag::kRomState;
constexpr uint32_t kOutOfMemoryErrorSize = 32;

// Rounds up to a power of two's exponent: 1 gives 0, 2 gives 1, 4 gives 2, 8 gives 3, and 3 gives
// 2.
uint32_t log2Of(uint32_t size) {
  uint32_t log = 0;
  while ((1u << log) < size) ++log;
  return log;
}

}  // namespace

// vtable() is &block[6], so the vtable address points at the word holding the record's own
// address, with the size word in block[5] just below it. The record's own vtable field is set to
// that same address.
void BootstrapClass::init(uint32_t flags, uint32_t instanceSize, uint32_t sizeWord, uint32_t classVtable) {
  record.object.vtable = classVtable;
  record.object.headerWord = rom::romHeaderWord(1);
  record.object.lockWord = rom::kUnnumberedRomLockWord;
  record.flags = flags;
  record.instanceSize = instanceSize;
  block[5] = sizeWord;
  block[6] = address();
  record.vtable = vtable();
}

// The first pass gives each block an offset rounded up to its alignment. For example, at size 10 a
// block with alignment 8 starts at 16.
bool MemoryImage::link(const std::vector<rom::ImageBlock>& blocks, std::string* error) {
  uint32_t size = 0;
  std::vector<uint32_t> offsets;
  for (const rom::ImageBlock& b : blocks) {
    size = (size + b.alignment() - 1) / b.alignment() * b.alignment();
    offsets.push_back(size);
    size += b.size();
  }
  // Storage is in 64-bit words, so base is 8-byte aligned. size/8+1 words always cover size bytes
  // (20 bytes give 3 words, 24 bytes).
  storage_.assign(size / 8 + 1, 0);
  const uint32_t base = rom::addressOf(storage_.data());
  auto* memory = reinterpret_cast<uint8_t*>(storage_.data());
  std::map<std::string, uint32_t> symbols;
  // All labels and symbols are collected before any address word is patched, so a block may refer
  // to a block that follows it. A repeated name keeps the later address.
  for (size_t i = 0; i < blocks.size(); i++) {
    symbols[blocks[i].label()] = base + offsets[i];
    for (const rom::BlockSymbol& s : blocks[i].symbols()) symbols[s.name] = base + offsets[i] + s.offset;
    std::memcpy(memory + offsets[i], blocks[i].bytes().data(), blocks[i].size());
  }
  for (size_t i = 0; i < blocks.size(); i++) {
    for (const auto& [at, target] : blocks[i].addresses()) {
      auto found = symbols.find(target.symbol);
      if (found == symbols.end()) {
        *error = "bootstrap image: undefined symbol " + target.symbol;
        return false;
      }
      // The target's signed offset is added to the symbol's address and stored as a 4-byte word at
      // the block offset plus at.
      const uint32_t value = found->second + static_cast<uint32_t>(target.offset);
      std::memcpy(memory + offsets[i] + at, &value, 4);
    }
  }
  // The sorted symbol map is kept as a vector of pairs.
  symbols_.assign(symbols.begin(), symbols.end());
  return true;
}

// A linear search that answers 0 for a symbol link never saw.
uint32_t MemoryImage::address(const std::string& symbol) const {
  for (const auto& [name, address] : symbols_) {
    if (name == symbol) return address;
  }
  return 0;
}

bool BootstrapImage::build(RomPlan& plan, std::string* error) {
  // vtable() is only the address of block[6], so it can be read before init fills the block.
  const uint32_t classVtable = classClass.vtable();
  classClass.init(kHiddenRecord | rom::ClassFlag::kOrdinary, compiler::kLoadedClassSize, compiler::kLoadedClassSize,
                  classVtable);
  string.init(kHiddenRecord | rom::ClassFlag::kOrdinary, sizeof(rom::RomString), sizeof(rom::RomString), classVtable);
  methodDescriptor.init(kHiddenRecord | rom::ClassFlag::kOrdinary, compiler::kMethodDescriptorSize,
                        compiler::kMethodDescriptorSize, classVtable);
  fieldDescriptor.init(kHiddenRecord | rom::ClassFlag::kOrdinary, compiler::kFieldDescriptorSize,
                       compiler::kFieldDescriptorSize, classVtable);
  classArray.init(kHiddenRecord | rom::ClassFlag::kArray, rom::kArrayInstanceSize, rom::kReferenceArraySizeWord,
                  classVtable);
  // The class-array record's superclass field holds the Class record's address, as each primitive
  // array's holds its primitive's.
  classArray.record.superclass = classClass.address();
  outOfMemoryError.init(kHiddenRecord | rom::ClassFlag::kOrdinary, kOutOfMemoryErrorSize, kOutOfMemoryErrorSize,
                        classVtable);

  const uint16_t javaLang = plan.packages().find("java/lang");
  const uint16_t className = plan.classNames().find("Class");
  // A find result of 0 is taken as a missing name, and the build fails before any record is keyed.
  if (javaLang == 0 || className == 0) {
    *error = "the classes lack java/lang/Class";
    return false;
  }
  rom::ClassLookupTableBuilder lookup("bootstrap_lookup", rom::kRomClassLookupShape);
  classClass.record.classKey = lookup.add(javaLang, className, 0, rom::ImageAddress::absolute(classClass.address()));
  for (uint32_t i = 0; i < std::size(rom::kPrimitiveTypes); i++) {
    const rom::PrimitiveType& p = rom::kPrimitiveTypes[i];
    BootstrapClass& primitive = primitives[i];
    // Primitive records drop kExported and get a size word of 0. Their record vtable, just set by
    // init, is cleared again, and their class key is the type code, not a lookup-table key.
    primitive.init(rom::ClassFlag::kPrimitiveRecord & ~rom::ClassFlag::kExported, p.size, 0, classVtable);
    primitive.record.vtable = 0;
    primitive.record.classKey = p.typeCode;
    BootstrapClass& array = primitiveArrays[i];
    // Element size turns into a shift. For example, an 8-byte type gives log2Of = 3 for the array
    // size word.
    array.init(kHiddenRecord | rom::ClassFlag::kArray, rom::kArrayInstanceSize,
               rom::arraySizeWord(log2Of(p.size), false), classVtable);
    array.record.superclass = primitive.address();
    array.record.classKey = lookup.add(0, p.typeCode, 1, rom::ImageAddress::absolute(array.address()));
  }
  // Lookup errors are checked once, after every add.
  if (!lookup.ok()) {
    *error = lookup.error();
    return false;
  }

  std::vector<rom::ImageBlock> blocks;
  // The block order is fixed: the five name tables, then the lookup table, then the directory. The
  // directory names the lookup table only by its label "bootstrap_lookup", which link resolves.
  for (auto* table :
       {&plan.packages(), &plan.classNames(), &plan.signatures(), &plan.methodNames(), &plan.fieldNames()}) {
    blocks.push_back(table->emit());
  }
  blocks.push_back(lookup.emit());
  blocks.push_back(rom::writeImageDirectory("bootstrap_directory",
                                            {{rom::ImageAddress{"bootstrap_lookup", 0}, rom::ImageAddress::null()}}));
  if (!image_.link(blocks, error)) return false;
  // The name-table addresses come from the symbols link recorded. A table symbol missing from the
  // link would read back as 0.
  names_ = {image_.address(kPackageNamesSymbol), image_.address(kClassNamesSymbol), image_.address(kSignaturesSymbol),
            image_.address(kMethodNamesSymbol), image_.address(kFieldNamesSymbol)};
  directory_ = image_.address("bootstrap_directory");
  return true;
}

}  // namespace zarn::romgen
