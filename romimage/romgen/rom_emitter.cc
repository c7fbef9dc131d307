/*
 * Turns the build plan and the session's loaded classes, compiled code and build regions into the
 * ROM image as assembler text, plus the C++ layout header. emit drives the work, and mapAddresses
 * must run first. locate turns every raw build address into a symbol and offset, first through the
 * session's symbols and then through those ranges. The parts are built as ImageBlocks: class
 * records with their interface arrays, the property table, strings, code with call-site maps, name
 * tables and the header. errors_ gathers every failure, so one run reports them all before emit
 * gives up. Records, properties and strings draw their header words from the shared hashes_.
 */
#include "romimage/romgen/rom_emitter.h"

#include <algorithm>
#include <cstdio>

#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"
#include "romimage/asm_writer.h"
#include "romimage/builder/call_site_map_builder.h"
#include "romimage/builder/image_directory_writer.h"
#include "romimage/builder/static_initializer_order.h"
#include "romimage/builder/system_property_table_builder.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_directory.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout_header_writer.h"
#include "romimage/romgen/internal_package.h"
#include "romimage/tables/call_site_map.h"

namespace zarn::romgen {

namespace {

namespace rom = romimage;
using compiler::FieldDescriptor;
using compiler::LoadedClass;
using compiler::MethodDescriptor;
using rom::ClassFlag;
using rom::ImageAddress;
using rom::ImageBlock;

// The built-in system properties of the image.
const rom::RomProperty kBuiltInProperties[] = {
    {u"microedition.smartcardslots", u"0C"},
    {u"supports.mixing", u"true"},
    {u"microedition.configuration", u"CLDC-1.1"},
    {u"Ams.local-install-dir", u"/LocalInstall/"},
    {u"microedition.io.file.FileConnection.version", u"1.0"},
    {u"file.separator", u"/"},
    {u"supports.audio.capture", u"false"},
    {u"supports.recording", u"false"},
    {u"microedition.platform", u"Zarn-Velcomp"},
    {u"microedition.encoding", u"ISO-8859-1"},
    {u"supports.video.capture", u"false"},
    {u"File.basedir", u"/Installed/"},
    {u"com.zarn.midp.MIDPToolkit", u"com.zarn.midp.DevSimMidpToolkit"},
    {u"microedition.jtwi.version", u"1.0"},
    {u"microedition.media.version", u"1.1"},
    {u"microedition.pim.version", u"1.0"},
    {u"microedition.profiles", u"MIDP-2.0"},
    {u"microedition.locale", u"en-GB"},
    {u"streamable.contents", u""},
    {u"wireless.messaging.version", u"1.1"},
    {u"Ams.pending-install-dir", u"/PendingInstall/"},
};

// The classes whose layouts C++ code reads, besides every class of the internal package.
constexpr std::string_view kLayoutClasses[] = {"java/lang/String", "java/lang/Class", "java/lang/Throwable",
                                               "java/lang/Thread"};

constexpr uint32_t kMethodAccessMask = 0x1fff;
constexpr uint32_t kFieldAccessMask = 0x00ff;
// Loader flags copied into a method entry beside its access bits.
constexpr uint32_t kMethodKeptFlags = rom::MethodFlag::kHasExceptionTable | rom::MethodFlag::kSplitCode |
                                      rom::MethodFlag::kConstructor | rom::MethodFlag::kHostFunction;
// The kinds a class record takes over from the loader's flags.
constexpr uint32_t kInheritedKinds = ClassFlag::kThrowable | ClassFlag::kFinalizable;
// Interfaces get this size and depth in their records in place of the loader's values.
constexpr uint32_t kInterfaceInstanceSize = 12;
constexpr uint16_t kInterfaceDepth = 1;
// Appended to the assembly to mark the stack as not executable.
constexpr const char* kNoExecutableStack = "\t.section .note.GNU-stack,\"\",%progbits\n";
// A code section is smaller than 512 KiB.
constexpr uint32_t kCodeSectionBytes = rom::kCodeSectionLimit - 4;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// Long and double scalars, whose constants take two words. Arrays and class types never do.
bool isTwoWords(const compiler::FieldType& type) {
  return type.dimensions == 0 && type.className.empty() &&
         (type.code == compiler::kTypeLong || type.code == compiler::kTypeDouble);
}

}  // namespace

RomEmitter::RomEmitter(RomPlan& plan, RomSession& session, uint32_t identity)
    : plan_(plan), session_(session), identity_(identity) {}

// --- Addresses ---

void RomEmitter::mapAddresses() {
  // The ranges locate falls back on after the session's symbols: the four regions, the string
  // objects and each class record.
  for (BuildRegion* r : {&session_.code(), &session_.methodData(), &session_.vtables(), &session_.statics()}) {
    ranges_.push_back({r->base(), r->end() - r->base(), r->symbol()});
  }
  ranges_.push_back({session_.stringObjectsBase(), session_.stringObjectsSize(), kStringsSymbol});
  for (const PlannedClass& c : plan_.classes()) {
    ranges_.push_back({session_.recordOf(c.id), sizeof(rom::ClassRecord), classRecordSymbol(c.name)});
  }
}

ImageAddress RomEmitter::locate(uint32_t address, const std::string& where) {
  // Zero is the null reference, never an error.
  if (address == 0) return ImageAddress::null();
  ImageAddress found;
  if (session_.symbols().locate(address, &found)) return found;
  for (const Range& r : ranges_) {
    // Written as a difference so that start + size cannot overflow.
    if (address >= r.start && address - r.start < r.size) {
      return {r.symbol, static_cast<int32_t>(address - r.start)};
    }
  }
  // The error is kept and null is returned, so emission goes on and finds further errors.
  errors_.push_back(where + " holds " + hex(address) + ", which lies outside the image");
  return ImageAddress::null();
}

ImageAddress RomEmitter::vtableOf(std::string_view className) {
  const PlannedClass* c = plan_.find(className);
  if (c == nullptr) {
    errors_.push_back("the image needs class " + std::string(className));
    return ImageAddress::null();
  }
  const uint32_t vtable = compiler::classRecordAt(session_.recordOf(c->id)).vtable;
  // A zero vtable gives only this error, because locate maps zero to null silently.
  if (vtable == 0) errors_.push_back("class " + std::string(className) + " has no vtable");
  return locate(vtable, "the vtable of " + std::string(className));
}

ImageBlock RomEmitter::regionBlock(BuildRegion& region, uint32_t alignment) {
  ImageBlock block(region.symbol(), alignment);
  block.putBytes(std::string_view(reinterpret_cast<const char*>(region.bytes()), region.used()));
  for (const auto& [at, target] : region.addresses()) {
    // Address words at or past the region's top are dropped.
    if (at >= region.top()) continue;
    block.setAddress(at - region.base(),
                     locate(target, "the word at " + region.symbol() + "+" + std::to_string(at - region.base())));
  }
  return block;
}

// --- Class records ---

ImageBlock RomEmitter::classRecords() {
  ImageBlock block(kClassRecordsSymbol, 4);
  // Set here for putClassRecord, so records must be written through this method.
  classVtable_ = vtableOf("java/lang/Class");
  const ImageAddress classArray = vtableOf("[Ljava/lang/Class;");
  for (const PlannedClass& c : plan_.classes()) {
    // A class with interfaces is preceded by an array object holding the java/lang/Class[] vtable,
    // a header word, a lock word and the length, then one record address per interface.
    if (!c.interfaces.empty()) {
      block.putAddress(classArray);
      block.put32(hashes_.nextHeaderWord());
      block.put32(rom::kUnnumberedRomLockWord);
      block.put32(static_cast<uint32_t>(c.interfaces.size()));
      for (uint32_t id : c.interfaces) block.putAddress({classRecordSymbol(plan_.byId(id).name), 0});
    }
    putClassRecord(block, c);
  }
  return block;
}

void RomEmitter::putClassRecord(ImageBlock& block, const PlannedClass& c) {
  const uint32_t at = block.size();
  const std::string symbol = classRecordSymbol(c.name);
  // Defined at the record itself, so any interface array lies just below the symbol.
  block.defineSymbol(symbol, at, false);
  const rom::ClassRecord& loaded = compiler::classRecordAt(session_.recordOf(c.id));
  const uint32_t exported = c.exported ? ClassFlag::kExported : 0;

  uint32_t flags = 0;
  ImageAddress superclass = ImageAddress::null();
  ImageAddress interfaces = ImageAddress::null();
  uint32_t instanceSize = 0;
  uint16_t depth = 0;
  uint16_t slots = 0;
  ImageAddress vtable = ImageAddress::null();
  ImageAddress constructor = ImageAddress::null();
  ImageAddress initializer = ImageAddress::null();
  switch (c.kind) {
    // Primitive records carry only their flag and size; every address stays null.
    case ClassKind::Primitive:
      flags = ClassFlag::kPrimitiveRecord;
      instanceSize = c.size;
      break;
    case ClassKind::Array:
      flags = (c.publicAccess ? ClassFlag::kPublicArrayAccess : ClassFlag::kArrayAccess) | ClassFlag::kArray |
              ClassFlag::kRomState | ClassFlag::kComplete | exported;
      // An array record's superclass field holds its element class record.
      superclass = {classRecordSymbol(plan_.byId(c.element).name), 0};
      instanceSize = rom::kArrayInstanceSize;
      depth = rom::kArrayDepth;
      slots = loaded.vtableSlotCount;
      vtable = locate(loaded.vtable, "the vtable of " + c.name);
      break;
    case ClassKind::Class: {
      const bool isInterface = (c.file->flags & compiler::kAccInterface) != 0;
      flags = (loaded.flags & ClassFlag::kAccessMask) | ClassFlag::kRomState | ClassFlag::kComplete |
              ClassFlag::kOrdinary | (loaded.flags & kInheritedKinds) | exported;
      if (c.superclass != 0) superclass = {classRecordSymbol(plan_.byId(c.superclass).name), 0};
      // Points back to the array written just before: 16 bytes of header plus 4 per interface, so
      // 2 interfaces give an offset of -24.
      if (!c.interfaces.empty()) interfaces = {symbol, -static_cast<int32_t>(16 + 4 * c.interfaces.size())};
      instanceSize = isInterface ? kInterfaceInstanceSize : loaded.instanceSize;
      depth = isInterface ? kInterfaceDepth : loaded.depth;
      slots = loaded.vtableSlotCount;
      vtable = locate(loaded.vtable, "the vtable of " + c.name);
      constructor = locate(loaded.noArgConstructor, "the constructor of " + c.name);
      initializer = locate(loaded.staticInitializer, "the static initialiser of " + c.name);
      break;
    }
  }

  block.putAddress(classVtable_);
  block.put32(hashes_.nextHeaderWord());
  block.put32(rom::romLockWord(c.id));
  block.put32(flags);
  block.put32(c.key);
  block.putAddress(superclass);
  block.putAddress(interfaces);
  block.put32(instanceSize);
  block.put16(depth);
  block.put16(slots);
  block.putAddress(vtable);
  block.putAddress(constructor);
  block.putAddress(initializer);
  // A zero word between the static initialiser and the member table.
  block.put32(0);
  if (c.kind == ClassKind::Class) {
    putMembers(block, c);
  } else {
    // Takes the place of the two 16-bit member counts, so both read as zero.
    block.put32(0);
  }
}

// The member table: the methods but private ones, sorted by name, then every field in
// declaration order.
void RomEmitter::putMembers(ImageBlock& block, const PlannedClass& c) {
  // index points into both c.methods and c.file->methods; descriptor is the loader's method
  // address.
  struct Method {
    std::string name;
    uint32_t index;
    uint32_t descriptor;
  };
  std::vector<Method> methods;
  uint32_t index = 0;
  // The loader's list is paired with the class file's methods by position, so both must keep
  // declaration order. Unlisted methods are skipped.
  for (uint32_t m = LoadedClass::at(session_.recordOf(c.id)).methodList; m != 0; m = MethodDescriptor::at(m).next) {
    if (index < c.methods.size() && c.methods[index].listed) {
      methods.push_back({c.file->methods[index].name, index, m});
    }
    index++;
  }
  // A length mismatch means the pairing by position does not hold.
  if (index != c.methods.size())
    errors_.push_back("class " + c.name + ": the loader's methods differ from the class file's");
  // The sort is stable, so overloads sharing a name keep their list order.
  std::stable_sort(methods.begin(), methods.end(), [](const Method& a, const Method& b) { return a.name < b.name; });
  std::vector<uint32_t> fields;
  for (uint32_t f = LoadedClass::at(session_.recordOf(c.id)).fieldList; f != 0; f = FieldDescriptor::at(f).next) {
    fields.push_back(f);
  }
  if (fields.size() != c.fields.size())
    errors_.push_back("class " + c.name + ": the loader's fields differ from the class file's");

  // Both counts are stored in 16 bits.
  block.put16(static_cast<uint16_t>(methods.size()));
  block.put16(static_cast<uint16_t>(fields.size()));
  for (const Method& entry : methods) {
    const MethodDescriptor& m = MethodDescriptor::at(entry.descriptor);
    const PlannedMethod& planned = c.methods[entry.index];
    const std::string where = "method " + c.name + "." + entry.name;
    if (m.name != planned.nameId) errors_.push_back(where + ": the loader gave another name id than the plan");
    const bool hasCode = (m.flags & (compiler::kAccNative | compiler::kAccAbstract)) == 0;
    block.put32((m.flags & kMethodAccessMask) | (m.flags & kMethodKeptFlags) |
                (planned.exported ? rom::MethodFlag::kExported : 0));
    block.put16(planned.nameId);
    block.put16(planned.signatureId);
    // Abstract methods get no code address; native ones are still located.
    block.putAddress((m.flags & compiler::kAccAbstract) ? ImageAddress::null()
                                                        : locate(m.code, "the code of " + where));
    // A negative slot means the method has no vtable entry.
    block.put16(m.slot >= 0 ? static_cast<uint16_t>(m.slot) : rom::kNoVtableSlot);
    // Methods without code store 0 here.
    block.put16(hasCode ? m.localsOrCodeSize : 0);
  }
  // Fields are paired by position too, stopping at the shorter list.
  for (uint32_t i = 0; i < fields.size() && i < c.fields.size(); i++) {
    const FieldDescriptor& f = FieldDescriptor::at(fields[i]);
    const PlannedField& planned = c.fields[i];
    const compiler::FieldInfo& info = c.file->fields[i];
    const bool constant = (info.flags & compiler::kFieldConstant) != 0;
    block.put32((info.flags & kFieldAccessMask) | (constant ? rom::FieldFlag::kConstant : 0) |
                (planned.exported ? rom::FieldFlag::kExported : 0));
    block.put16(planned.nameId);
    block.put16(static_cast<uint16_t>(planned.typeKey));
    // stringConstant is 1-based, with 0 meaning none. The entry holds the interned string's
    // address.
    if (constant && planned.stringConstant != 0) {
      block.putAddress(plan_.strings().address(planned.stringConstant - 1));
      block.put32(0);
    } else if (constant && isTwoWords(info.type)) {
      // The two words go in as constant[1], then constant[0].
      block.put32(info.constant[1]);
      block.put32(info.constant[0]);
    } else if (constant) {
      block.put32(info.constant[0]);
      block.put32(0);
    } else if (info.flags & compiler::kAccStatic) {
      // A static's offset is a build address in the statics region, so it is written as a
      // relocation.
      block.putAddress(locate(f.offset, "the static " + c.name + "." + info.name));
      block.put32(0);
    } else {
      // Instance fields keep their byte offset.
      block.put32(f.offset);
      block.put32(0);
    }
  }
}

// --- Code ---

// The code, cut into sections smaller than 512 KiB, and the call-site map of each section.
std::vector<ImageBlock> RomEmitter::codeSections(std::vector<ImageAddress>* maps,
                                                 std::vector<std::pair<uint32_t, uint32_t>>* bounds) {
  BuildRegion& code = session_.code();
  // Section offsets count from this point, kFirstMethodOffset bytes before the code region's base.
  const uint32_t imageBase = code.base() - rom::kFirstMethodOffset;  // where the image would start
  const uint32_t end = code.top();
  // Cuts the range from imageBase to top in steps of kCodeSectionBytes. With S for that step and
  // an end 1.5 S past imageBase, the bounds are {0, S} and {S, 1.5 S}.
  for (uint32_t start = imageBase; start < end; start += kCodeSectionBytes) {
    bounds->push_back({start - imageBase, std::min(start + kCodeSectionBytes, end) - imageBase});
  }
  // Without code, one section reaches up to the first method.
  if (bounds->empty()) bounds->push_back({0, rom::kFirstMethodOffset});

  std::vector<RecordedCallSite> sites = session_.codeWriter().callSites();
  std::stable_sort(sites.begin(), sites.end(), [](const RecordedCallSite& a, const RecordedCallSite& b) {
    return a.returnAddress < b.returnAddress;
  });
  std::vector<std::vector<rom::CallSite>> perSection(bounds->size());
  for (size_t i = 0; i < sites.size(); i++) {
    const RecordedCallSite& s = sites[i];
    // Of several sites at one return address only the last is kept, and differing bitmaps are
    // reported.
    if (i + 1 < sites.size() && sites[i + 1].returnAddress == s.returnAddress) {
      if (sites[i + 1].bitmap != s.bitmap) errors_.push_back("two call sites at " + hex(s.returnAddress) + " differ");
      continue;
    }
    const uint32_t offset = s.returnAddress - imageBase;
    size_t k = 0;
    while (k + 1 < bounds->size() && offset - 4 >= (*bounds)[k].second) k++;
    // Site offsets are relative to the start of their section.
    rom::CallSite site{offset - (*bounds)[k].first, {}};
    for (uint32_t w = 0; w < s.bitmap.size(); w++) {
      for (uint32_t b = 0; b < rom::kSlotsPerBitmapWord; b++) {
        // Bit b of word w stands for slot w * kSlotsPerBitmapWord + b.
        if (s.bitmap[w] >> b & 1) site.referenceSlots.push_back(w * rom::kSlotsPerBitmapWord + b);
      }
    }
    perSection[k].push_back(std::move(site));
  }

  std::vector<ImageBlock> blocks;
  for (size_t k = 0; k < bounds->size(); k++) {
    // Sections without call sites get no map, so maps can be shorter than bounds.
    if (perSection[k].empty()) continue;
    const auto [first, last] = (*bounds)[k];
    rom::CallSiteMap map =
        rom::writeCallSiteMap(std::string(kCallSiteMapSymbol) + std::to_string(k),
                              {kImageSymbol, static_cast<int32_t>(first)}, last - first, perSection[k]);
    if (!map.ok()) errors_.push_back(map.error);
    // Kept even when the map failed; the recorded error stops emit later.
    maps->push_back(map.block.addressAt(0));
    blocks.push_back(std::move(map.block));
  }
  return blocks;
}

ImageBlock RomEmitter::staticInitializers() {
  std::vector<ImageAddress> initializers;
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind != ClassKind::Class) continue;
    // In plan order, this takes only ordinary classes that have an initialiser.
    const uint32_t code = compiler::classRecordAt(session_.recordOf(c.id)).staticInitializer;
    if (code != 0) initializers.push_back(locate(code, "the static initialiser of " + c.name));
  }
  return rom::writeStaticInitializerList(kStaticInitializersSymbol, initializers);
}

// --- The layout header ---

std::string RomEmitter::layoutHeader() {
  std::vector<rom::ClassLayout> layouts;
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind != ClassKind::Class) continue;
    // Internal classes are those whose source name the package mapping changes.
    const bool internal = imageClassName(c.sourceName) != c.sourceName;
    if (!internal &&
        std::find(std::begin(kLayoutClasses), std::end(kLayoutClasses), c.name) == std::end(kLayoutClasses)) {
      continue;
    }
    const rom::ClassRecord& record = compiler::classRecordAt(session_.recordOf(c.id));
    rom::ClassLayout layout{c.name, record.instanceSize, {}};
    uint32_t i = 0;
    // Loader fields are paired with the class file's fields by position. Constants have no storage
    // and are left out.
    for (uint32_t f = LoadedClass::at(session_.recordOf(c.id)).fieldList; f != 0;
         f = FieldDescriptor::at(f).next, i++) {
      const compiler::FieldInfo& info = c.file->fields[i];
      if (info.flags & compiler::kFieldConstant) continue;
      const bool isStatic = (info.flags & compiler::kAccStatic) != 0;
      const uint32_t offset = FieldDescriptor::at(f).offset;
      // Static offsets become relative to the statics region, which the kStaticsSymbol label
      // starts.
      layout.fields.push_back({info.name, isStatic, isStatic ? offset - session_.statics().base() : offset});
    }
    layouts.push_back(std::move(layout));
  }
  rom::LayoutHeader header = rom::writeLayoutHeader(layouts);
  // On error the text is still returned, and the recorded error stops emit.
  if (!header.ok()) errors_.push_back(header.error);
  return header.text;
}

// --- The image ---

bool RomEmitter::emit(RomOutputs* out) {
  // Must run before any call to locate.
  mapAddresses();
  // The class registry makes the records of classes defined at run time as instances of
  // java/lang/Class; they must hold the loader's words.
  if (const PlannedClass* c = plan_.find("java/lang/Class")) {
    const uint32_t size = compiler::classRecordAt(session_.recordOf(c->id)).instanceSize;
    // This only warns, and the image is still built.
    if (size < compiler::kLoadedClassSize) {
      warnings_.push_back("java/lang/Class instances are " + std::to_string(size) +
                          " bytes; classes defined at run time need " + std::to_string(compiler::kLoadedClassSize));
    }
  }
  const uint32_t classCount = static_cast<uint32_t>(plan_.classes().size());

  ImageBlock records = classRecords();
  rom::SystemPropertyTable properties = rom::writeSystemPropertyTable(
      kPropertyTableSymbol, std::vector<rom::RomProperty>(std::begin(kBuiltInProperties), std::end(kBuiltInProperties)),
      plan_.strings(), {vtableOf("[Ljava/lang/String;"), vtableOf("[[Ljava/lang/String;")}, hashes_);
  if (!properties.ok()) errors_.push_back(properties.error);
  const uint32_t stringCount = plan_.strings().count();
  rom::RomStringBlocks strings =
      plan_.strings().emit({vtableOf("java/lang/String"), vtableOf("[Ljava/lang/String;"), classCount + 1}, hashes_);

  std::vector<ImageAddress> maps;
  std::vector<std::pair<uint32_t, uint32_t>> bounds;
  std::vector<ImageBlock> mapBlocks = codeSections(&maps, &bounds);
  ImageBlock code = regionBlock(session_.code(), 4);
  ImageBlock methodData = regionBlock(session_.methodData(), 8);
  ImageBlock vtables = regionBlock(session_.vtables(), 8);
  ImageBlock initializers = staticInitializers();

  std::vector<rom::CodeSectionBounds> sections;
  for (const auto& [first, last] : bounds) {
    sections.push_back({{kImageSymbol, static_cast<int32_t>(first)}, {kImageSymbol, static_cast<int32_t>(last)}});
  }
  ImageBlock sectionList = rom::writeCodeSectionList(kCodeSectionListSymbol, sections);
  ImageBlock mapList = rom::writeCodeMapList(kCodeMapListSymbol, maps);

  const RomLayoutWriter& statics = session_.layoutWriter();
  rom::RomImageHeaderFields fields;
  fields.staticAreaStart = {kStaticsSymbol, 0};
  fields.staticAreaEnd = {kStaticsSymbol, static_cast<int32_t>(statics.staticEnd())};
  fields.referenceStaticsEnd = {kStaticsSymbol, static_cast<int32_t>(statics.referenceEnd())};
  fields.codeSectionList = sectionList.addressAt(0);
  fields.codeSectionCount = static_cast<uint32_t>(sections.size());
  fields.internTable = strings.internTable.addressAt(0);
  fields.romImageId = identity_;
  fields.romObjectCount = classCount + stringCount + 1;
  fields.systemPropertyTable = properties.table;
  // Left unset when no section has a map.
  if (!maps.empty()) fields.codeMapList = mapList.addressAt(0);
  ImageBlock header = rom::writeRomImageHeader(kImageSymbol, kHeaderSymbol, fields);
  header.setGlobal(true);

  std::vector<ImageBlock> names;
  for (auto* table :
       {&plan_.packages(), &plan_.classNames(), &plan_.signatures(), &plan_.methodNames(), &plan_.fieldNames()}) {
    // A table error is recorded, but the block is still built so later errors are found too.
    if (!table->ok()) errors_.push_back(table->error());
    names.push_back(table->emit());
    names.back().setGlobal(true);
  }
  ImageBlock directory =
      rom::writeImageDirectory(kImageDirectorySymbol, {{{kLookupTableSymbol, 0}, initializers.addressAt(0)}});
  directory.setGlobal(true);
  ImageBlock mainClass(kMainClassSymbol, 1);
  mainClass.setGlobal(true);
  mainClass.putBytes(plan_.mainClassName());
  mainClass.put8(0);

  out->layoutHeader = layoutHeader();
  // Checked only once every part is built, so all errors show in one run. The layout header is set
  // even on failure.
  if (!errors_.empty()) return false;

  std::vector<ImageBlock>& blocks = out->blocks;
  // The order of pushes here is the order of the blocks in the image section.
  blocks.push_back(std::move(header));
  blocks.push_back(std::move(code));
  for (ImageBlock& b : mapBlocks) blocks.push_back(std::move(b));
  for (ImageBlock* b : {&methodData, &vtables, &strings.strings, &records, &properties.block})
    blocks.push_back(std::move(*b));
  for (ImageBlock& b : names) blocks.push_back(std::move(b));
  blocks.push_back(plan_.lookup().emit());
  for (ImageBlock* b : {&directory, &initializers, &strings.characters, &strings.internTable})
    blocks.push_back(std::move(*b));
  if (!maps.empty()) blocks.push_back(std::move(mapList));
  blocks.push_back(std::move(sectionList));
  blocks.push_back(std::move(mainClass));
  out->staticBytes = statics.staticEnd();

  rom::AsmWriter asm_;
  asm_.section(kImageSection, "ax");
  asm_.align(8);
  for (const ImageBlock& b : blocks) asm_.block(b);
  // The statics take no bytes in the file, only reserved space in a no-bits section.
  asm_.section(kStaticsSection, "aw", rom::SectionKind::NoBits);
  asm_.align(8);
  asm_.label(kStaticsSymbol);
  asm_.space(out->staticBytes);
  // The assembler's errors are the only ones found after the check above.
  if (!asm_.ok()) {
    errors_.push_back(asm_.error());
    return false;
  }
  // The image asks for no executable stack.
  out->assembly = asm_.text() + kNoExecutableStack;
  return true;
}

}  // namespace zarn::romgen
