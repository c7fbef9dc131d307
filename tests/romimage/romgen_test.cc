// romgen runs the kernel's loader and compiler: its tests exist where those are built.
#if defined(ZARN_ROMGEN)

#include "romimage/romgen/romgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "romimage/layout/class_record.h"
#include "romimage/layout/image_directory.h"
#include "romimage/layout/image_hash.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"
#include "romimage/romgen/rom_symbols.h"
#include "romimage/tables/class_lookup_table.h"
#include "romimage/tables/intern_table.h"
#include "romimage/tables/name_table.h"
#include "romimage/tables/signature.h"
#include "romimage/tables/system_property_table.h"
#include "tests/romimage/fixtures/romgen/romgen_fixtures.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

using romgen::ClassFileInput;
using romgen::RomgenResult;

// Each fixture class becomes an input whose two name fields are both the class name. Sorting by
// name makes the input order independent of the order of the sets.
std::vector<ClassFileInput> classesOf(std::initializer_list<std::span<const romgen_fixtures::ClassFile>> sets) {
  std::vector<ClassFileInput> classes;
  for (auto set : sets) {
    for (const auto& c : set) classes.push_back({c.name, c.name, std::vector<uint8_t>(c.bytes, c.bytes + c.size)});
  }
  std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return classes;
}

// The main class is given explicitly in dotted form, "p.Main".
RomgenResult build(std::vector<ClassFileInput> classes) {
  romgen::RomgenOptions options;
  options.mainClass = "p.Main";
  options.mainClassGiven = true;
  return romgen::buildRomImage(std::move(classes), options);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The image built from the fixture library, linked in memory: the symbols the program would
// bind (kernel routines, natives) stand at addresses of their own.
class RomgenImage : public ::testing::Test {
 protected:
  // Built once and shared by every test in the suite, since building the image is the slow part.
  static void SetUpTestSuite() {
    result_ = std::make_unique<RomgenResult>(build(classesOf({romgen_fixtures::kLib})));
    ASSERT_TRUE(result_->ok()) << joined(result_->errors);
    image_ = std::make_unique<LinkedImage>();
    // Stands in for the static area. One spare word keeps it non-empty when staticBytes is 0.
    statics_.assign(result_->staticBytes / 4 + 1, 0);
    std::set<std::string> defined;
    for (const ImageBlock& b : result_->blocks) {
      image_->add(b);
      defined.insert(b.label());
      for (const BlockSymbol& s : b.symbols()) defined.insert(s.name);
    }
    image_->define(romgen::kStaticsSymbol, addressOf(statics_.data()));
    defined.insert(romgen::kStaticsSymbol);
    // Every symbol the blocks refer to but do not define gets a distinct address 0x40 apart from
    // 0xe0000000. Without these, link would fail on the first undefined target.
    uint32_t next = 0xe0000000;
    for (const ImageBlock& b : result_->blocks) {
      for (const auto& [at, target] : b.addresses()) {
        // insert(...).second is true only for a new symbol, so each gets exactly one address even
        // when referenced many times.
        if (!target.isAbsolute() && defined.insert(target.symbol).second) {
          image_->define(target.symbol, next);
          next += 0x40;
        }
      }
    }
    ASSERT_TRUE(image_->link());
  }
  static void TearDownTestSuite() {
    image_.reset();
    result_.reset();
  }

  static uint32_t at(const std::string& symbol) { return image_->address(symbol); }
  static const RomImageHeader& header() { return *pointerTo<RomImageHeader>(at(romgen::kHeaderSymbol)); }
  // Returns kNoName when the name is not in the table.
  static uint16_t idIn(const char* table, std::string_view name) {
    return NameTableView(at(table)).find(reinterpret_cast<const uint8_t*>(name.data()),
                                         static_cast<uint32_t>(name.size()));
  }
  // The record of a class by package and class name, through the class lookup table.
  static const ClassRecord* record(std::string_view package, std::string_view name) {
    // Classes without a package are looked up with package id 0 and 0 dimensions.
    const uint16_t p = package.empty() ? 0 : idIn(romgen::kPackageNamesSymbol, package);
    const uint16_t c = idIn(romgen::kClassNamesSymbol, name);
    // Record 0 of the image directory holds this image's class lookup table.
    const uint32_t lookup = imageDirectoryRecord(at(romgen::kImageDirectorySymbol), 0)->classLookupTable;
    const ClassLookupEntry* entry = ClassLookupTableView(lookup).find(classTripleHash(p, c), p, c, 0);
    return entry == nullptr ? nullptr : pointerTo<ClassRecord>(entry->classRecord);
  }
  static const MethodEntry* method(const ClassRecord* c, std::string_view name) {
    const uint16_t id = idIn(romgen::kMethodNamesSymbol, name);
    // Linear search by name id, which gives the first method of that name.
    for (uint32_t i = 0; i < c->methodCount; i++) {
      if (methodEntries(c)[i].nameId == id) return &methodEntries(c)[i];
    }
    return nullptr;
  }

  static std::unique_ptr<RomgenResult> result_;
  static std::unique_ptr<LinkedImage> image_;
  static std::vector<uint32_t> statics_;
};

std::unique_ptr<RomgenResult> RomgenImage::result_;
std::unique_ptr<LinkedImage> RomgenImage::image_;
std::vector<uint32_t> RomgenImage::statics_;

TEST_F(RomgenImage, NamesTheInternalPackagesClassesWithoutAPackage) {
  // The internal package name is not stored, because its classes are keyed with package 0.
  EXPECT_EQ(idIn(romgen::kPackageNamesSymbol, "zarn/nopkg"), kNoName);
  EXPECT_NE(idIn(romgen::kPackageNamesSymbol, "java/lang"), kNoName);
  const ClassRecord* task = record("", "MainTask");
  ASSERT_NE(task, nullptr);

  // Its field "next" has the class's own key as type; the signature of current() names it.
  const FieldEntry* next = nullptr;
  for (uint32_t i = 0; i < task->fieldCount; i++) {
    if (fieldEntries(task)[i].nameId == idIn(romgen::kFieldNamesSymbol, "next")) next = &fieldEntries(task)[i];
  }
  ASSERT_NE(next, nullptr);
  // A field typed by its own class carries that class's key.
  EXPECT_EQ(next->typeKey, task->classKey);
  const MethodEntry* current = method(task, "current");
  ASSERT_NE(current, nullptr);
  const uint8_t* codes = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(NameTableView(at(romgen::kSignaturesSymbol)).name(current->signatureId, &codes, &length));
  SignatureReader reader(codes, length);
  // The first element read from current()'s signature is a class key equal to MainTask's key.
  const SignatureElement result = reader.next();
  EXPECT_EQ(result.code, TypeCode::ClassKey);
  EXPECT_EQ(result.classKey, task->classKey);

  // A String constant equal to the package's name keeps its text; the layout header names
  // the class without a package.
  const std::u16string text = u"zarn/nopkg/MainTask";
  // The text is stored as written even though the package is dropped from the class's naming.
  EXPECT_NE(InternTableView(header().internTable).find(text.data(), static_cast<uint32_t>(text.size())), 0u);
  EXPECT_NE(result_->layoutHeader.find("namespace zarn::layout {\nstruct MainTask {"), std::string::npos);
  // No trace of the internal package name appears anywhere in the header.
  EXPECT_EQ(result_->layoutHeader.find("nopkg"), std::string::npos);
}

TEST_F(RomgenImage, WritesRecordsWithTheirKeysVtablesAndMemberTables) {
  struct Case {
    const char* package;
    const char* name;
    bool exported;
    bool hasVtable;
  };
  const Case cases[] = {
      {"java/lang", "Object", true, true}, {"java/lang", "String", true, true}, {"java/lang", "Class", true, true},
      {"p", "Uses", true, true},           {"", "MainTask", false, true},
      {"p", "Natives", true, true},
  };
  const ClassRecord* classClass = record("java/lang", "Class");
  ASSERT_NE(classClass, nullptr);
  for (const Case& c : cases) {
    const ClassRecord* r = record(c.package, c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ((r->flags & ClassFlag::kExported) != 0, c.exported) << c.name;
    EXPECT_EQ(r->flags & (ClassFlag::kRomState | ClassFlag::kComplete | ClassFlag::kOrdinary),
              ClassFlag::kRomState | ClassFlag::kComplete | ClassFlag::kOrdinary)
        << c.name;
    // Every class record is an object whose vtable is java/lang/Class's vtable.
    EXPECT_EQ(r->object.vtable, classClass->vtable) << c.name;
    // Records are numbered ROM objects, so their lock words have the low bit of romLockWord set.
    EXPECT_EQ(r->object.lockWord & 1, 1u) << c.name;
    EXPECT_EQ(r->vtable != 0, c.hasVtable) << c.name;
    if (r->vtable != 0) {
      // Each vtable points back to its own record.
      EXPECT_EQ(VtableView(r->vtable).classRecord(), addressOf(r)) << c.name;
    }
  }

  // Public and protected members of an exported class are exported; private ones not listed.
  const ClassRecord* uses = record("p", "Uses");
  ASSERT_NE(method(uses, "hook"), nullptr);
  EXPECT_NE(method(uses, "hook")->flags & MethodFlag::kExported, 0u);
  // Private members are left out of the method table.
  EXPECT_EQ(method(uses, "hidden"), nullptr);
  const MethodEntry* name = method(record("", "MainTask"), "name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->flags & MethodFlag::kExported, 0u);
  EXPECT_NE(name->code, 0u);

  // A native is bound to its C function by name, a relocation the program's link resolves.
  const MethodEntry* missing = method(record("p", "Natives"), "missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(missing->flags & MethodFlag::kHostFunction, 0u);
  // The entry holds the address LinkedImage gave "Natives_missing" in SetUpTestSuite.
  EXPECT_EQ(missing->code, at("Natives_missing"));
}

TEST_F(RomgenImage, RunsStaticInitialisersAfterTheClassesTheyUse) {
  const ClassRecord* task = record("", "MainTask");
  const ClassRecord* uses = record("p", "Uses");
  ASSERT_TRUE(task != nullptr && uses != nullptr);
  // Named later, MainTask still comes first: Uses's initialiser reads its static.
  EXPECT_LT(task->object.lockWord, uses->object.lockWord);
  std::vector<uint32_t> list;
  // The initialiser list is a run of words ending at the first 0.
  for (uint32_t a = imageDirectoryRecord(at(romgen::kImageDirectorySymbol), 0)->staticInitializerList; load32(a) != 0;
       a += 4) {
    list.push_back(load32(a));
  }
  auto position = [&](const ClassRecord* c) {
    // Yields list.size() for an initialiser not in the list, which the last check rules out for
    // Uses.
    return std::find(list.begin(), list.end(), c->staticInitializer) - list.begin();
  };
  ASSERT_NE(task->staticInitializer, 0u);
  ASSERT_NE(uses->staticInitializer, 0u);
  EXPECT_LT(position(task), position(uses));
  EXPECT_LT(position(uses), static_cast<ptrdiff_t>(list.size()));
}

TEST_F(RomgenImage, FillsTheHeaderAndTheBuiltInProperties) {
  const RomImageHeader& h = header();
  EXPECT_EQ(h.romImageId, result_->identity);
  EXPECT_EQ(h.imageStart, at(romgen::kImageSymbol));
  EXPECT_EQ(h.staticAreaStart, addressOf(statics_.data()));
  EXPECT_EQ(h.referenceStaticsStart, h.staticAreaStart);
  EXPECT_LE(h.referenceStaticsEnd, h.staticAreaEnd);
  // The sentinel size word sits at a fixed offset from the header symbol.
  EXPECT_EQ(load32(at(romgen::kHeaderSymbol) + kFreeListSentinelSizeOffset), kFreeListSentinelSize);
  // The main class is stored as a zero-terminated name with slashes, "p/Main", though it was given
  // as "p.Main".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytesAt(at(romgen::kMainClassSymbol)))), "p/Main");

  struct Case {
    std::u16string key;
    std::u16string value;
  };
  // An empty value is still stored, so find returns a nonzero address for it.
  const Case cases[] = {{u"microedition.platform", u"Zarn-Velcomp"}, {u"streamable.contents", u""}};
  for (const Case& c : cases) {
    const uint32_t value =
        SystemPropertyTableView(h.systemPropertyTable).find(c.key.data(), static_cast<uint32_t>(c.key.size()));
    ASSERT_NE(value, 0u);
    EXPECT_TRUE(StringView(value).equals(c.value.data(), static_cast<uint32_t>(c.value.size())));
  }
}

TEST(Romgen, SameClassesGiveTheSameImageAndAChangedClassAnotherIdentity) {
  const RomgenResult first = build(classesOf({romgen_fixtures::kLib}));
  const RomgenResult again = build(classesOf({romgen_fixtures::kLib}));
  ASSERT_TRUE(first.ok() && again.ok()) << joined(first.errors);
  // Two builds from the same inputs must give identical assembly text and layout header.
  EXPECT_EQ(first.assembly, again.assembly);
  EXPECT_EQ(first.layoutHeader, again.layoutHeader);

  // MainTask's initialiser stores 3 (iconst_3, putstatic); make it store 4.
  std::vector<ClassFileInput> changed = classesOf({romgen_fixtures::kLib});
  auto task =
      std::find_if(changed.begin(), changed.end(), [](const auto& c) { return c.name == "zarn/nopkg/MainTask"; });
  // JVM opcodes iconst_3 and putstatic. std::search finds the first such pair, and the next line
  // turns iconst_3 into iconst_4 (0x07).
  const uint8_t store3[] = {0x06, 0xb3};
  auto code = std::search(task->bytes.begin(), task->bytes.end(), std::begin(store3), std::end(store3));
  ASSERT_NE(code, task->bytes.end());
  *code = 0x07;
  const RomgenResult other = build(std::move(changed));
  ASSERT_TRUE(other.ok()) << joined(other.errors);
  // A one-byte change in a class file changes both the image identity and the assembly.
  EXPECT_NE(other.identity, first.identity);
  EXPECT_NE(other.assembly, first.assembly);
}

TEST(Romgen, RefusesInitialisersThatNeedEachOtherNamingThem) {
  const RomgenResult result = build(classesOf({romgen_fixtures::kLib, romgen_fixtures::kCycle}));
  ASSERT_FALSE(result.ok());
  const std::string errors = joined(result.errors);
  // The error names both classes of the cycle.
  EXPECT_NE(errors.find("p/CycleA"), std::string::npos) << errors;
  EXPECT_NE(errors.find("p/CycleB"), std::string::npos) << errors;
}

}  // namespace
}  // namespace zarn::romimage

#endif  // ZARN_ROMGEN
