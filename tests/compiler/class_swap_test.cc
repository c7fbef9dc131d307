// Swapping in a compile session: a class's parsed data written to the swap file, dropped, and
// read back for one phase at a time; damaged records refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/loader/app_class_loader.h"
#include "compiler/loader/swap_record.h"
#include "tests/compiler/fixtures/class_file_fixtures.h"
#include "tests/compiler/fixtures/front/front_session.h"

namespace fronttest {
namespace {

using compiler::ClassData;
using compiler::LoadedClass;
using compiler::MethodDescriptor;

// The swap file in memory.
class MemorySwap final : public compiler::SwapOutput, public compiler::SwapInput {
 public:
  std::vector<uint8_t> bytes;
  uint32_t length() const noexcept override { return static_cast<uint32_t>(bytes.size()); }
  bool append(const uint8_t* data, uint32_t count) noexcept override {
    bytes.insert(bytes.end(), data, data + count);
    return true;
  }
  bool readAt(uint32_t position, uint8_t* data, uint32_t count) noexcept override {
    if (uint64_t{position} + count > bytes.size()) return false;
    std::memcpy(data, bytes.data() + position, count);
    return true;
  }
};

// What a class's data holds for the verifier and the compiler.
struct Snapshot {
  uint32_t count = 0;
  std::vector<uint8_t> tags;
  std::vector<uint32_t> values;
  std::vector<uint32_t> wideTypes;
  std::vector<uint32_t> strings;  // the String objects
  std::u16string chars;
  std::vector<std::vector<uint8_t>> bytecode;
  std::vector<std::vector<uint32_t>> handlers;
  std::vector<std::vector<uint16_t>> stackMaps;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(uint32_t cls) {
  Snapshot s;
  const ClassData& d = *LoadedClass::at(cls).data();
  s.count = d.count;
  s.tags = d.tags;
  s.values = d.values;
  s.wideTypes = d.wideTypes;
  for (uint32_t i = 0; i < d.count; i++) {
    if (d.tags[i] == compiler::kTagString) s.strings.push_back(d.constantWord(i));
  }
  s.chars.assign(d.file.chars.begin(), d.file.chars.end());
  for (uint32_t m = LoadedClass::at(cls).methodList; m != 0; m = MethodDescriptor::at(m).next) {
    const MethodDescriptor& method = MethodDescriptor::at(m);
    auto code = method.bytecodeBytes();
    s.bytecode.emplace_back(code.begin(), code.end());
    s.handlers.push_back(method.handlers() != nullptr ? method.handlers()->words : std::vector<uint32_t>{});
    s.stackMaps.push_back(method.stackMap() != nullptr ? method.stackMap()->units : std::vector<uint16_t>{});
  }
  return s;
}

std::vector<uint8_t> sampleBytes() {
  return std::vector<uint8_t>(std::begin(fixtures::kSampleClass), std::end(fixtures::kSampleClass));
}

// Stands in for the verifier and the compiler, and checks that only the class a phase works
// on has its data in memory.
class SwapWatcher : public compiler::ClassPhases {
 public:
  compiler::AppClassLoader* loader = nullptr;
  std::vector<std::string> faults;
  FakeCompiler compiler;

  std::optional<compiler::LinkError> verifyClass(uint32_t cls) override {
    check(cls, "verify");
    return std::nullopt;
  }
  std::optional<compiler::LinkError> compileClass(uint32_t cls) override {
    check(cls, "compile");
    return compiler.compileClass(cls);
  }

 private:
  void check(uint32_t cls, const char* phase) {
    for (uint32_t other : loader->registry().classes()) {
      if (LoadedClass::at(other).isArray()) continue;
      const bool held = LoadedClass::at(other).data() != nullptr;
      const bool wanted = other == cls;
      if (held != wanted) {
        faults.push_back(std::string(phase) + " " + loader->registry().nameOfKey(compiler::classRecordAt(cls).classKey) +
                         ": data of " + loader->registry().nameOfKey(compiler::classRecordAt(other).classKey) +
                         (held ? " held" : " missing"));
      }
    }
  }
};

class ClassSwapTest : public FrontSession {
 protected:
  void SetUp() override {
    FrontSession::SetUp();
    setup_.internString = [this](std::u16string_view text) {
      interned.emplace_back(text);
      return 0x5000u + static_cast<uint32_t>(interned.size());
    };
  }
  int32_t swapPosition(uint32_t cls) { return static_cast<int32_t>(compiler::classRecordAt(cls).noArgConstructor); }

  std::vector<std::u16string> interned;
  MemorySwap swap;
};

TEST_F(ClassSwapTest, AClassReadBackHasItsDataAgainWithItsClassesUnresolved) {
  begin();
  const uint32_t sample = define("p/Sample", sampleBytes());
  ASSERT_FALSE(LoadedClass::at(sample).hasFailed());
  ClassData& data = *LoadedClass::at(sample).data();
  // #3 names java/lang/Object: resolved, it holds the record in an object slot.
  const uint32_t objectKey = data.classKeyAt(3);
  ASSERT_TRUE(loader.linker().resolveClass(data, 3, false).ok());
  ASSERT_EQ(data.tags[3], compiler::kTagResolvedClass);
  Snapshot expected = snapshotOf(sample);
  expected.tags[3] = compiler::kTagClass;
  expected.values[3] = objectKey;
  ASSERT_FALSE(expected.wideTypes.empty() && expected.strings.empty());
  ASSERT_EQ(expected.strings.size(), 2u);
  ASSERT_TRUE(std::any_of(expected.handlers.begin(), expected.handlers.end(), [](const auto& h) { return !h.empty(); }));
  ASSERT_TRUE(std::any_of(expected.stackMaps.begin(), expected.stackMaps.end(), [](const auto& m) { return !m.empty(); }));

  swap.bytes.assign(7, 0xee);  // records go after what the file holds
  loader.setSwapStreams(&swap, &swap);
  loader.swapOutClass(sample);
  EXPECT_EQ(swapPosition(sample), 7);
  // The record begins with the pool count, the tags (the resolved entry as a Class) and the
  // value words, little-endian.
  const uint8_t* record = swap.bytes.data() + 7;
  EXPECT_EQ(record[0] | record[1] << 8, expected.count);
  EXPECT_EQ(record[2 + 3], compiler::kTagClass);
  uint32_t value3;
  std::memcpy(&value3, record + 2 + expected.count + 4 * 3, 4);
  EXPECT_EQ(value3, objectKey);

  loader.dropClassData(sample);
  EXPECT_EQ(LoadedClass::at(sample).data(), nullptr);
  for (uint32_t m = LoadedClass::at(sample).methodList; m != 0; m = MethodDescriptor::at(m).next) {
    EXPECT_EQ(MethodDescriptor::at(m).bytecode, 0u);
    EXPECT_EQ(MethodDescriptor::at(m).stackMapTable, 0u);
  }

  auto error = loader.swapInClass(sample);
  ASSERT_FALSE(error) << error->message;
  EXPECT_TRUE(snapshotOf(sample) == expected);
  EXPECT_EQ(LoadedClass::at(sample).data()->objectCount, 2u);
  // Resolving again takes a fresh object slot.
  ClassData& again = *LoadedClass::at(sample).data();
  ASSERT_TRUE(loader.linker().resolveClass(again, 3, false).ok());
  EXPECT_EQ(again.classKeyAt(3), objectKey);
}

// A record that cannot be read back as written is refused with java/lang/Error, and the class
// keeps no data.
TEST_F(ClassSwapTest, ADamagedOrMissingRecordIsRefused) {
  struct Case {
    const char* what;
    std::function<void(MemorySwap&, uint32_t)> damage;
  };
  const Case cases[] = {
      {"truncated", [](MemorySwap& s, uint32_t) { s.bytes.resize(s.bytes.size() - 1); }},
      {"cut to its tags", [](MemorySwap& s, uint32_t) { s.bytes.resize(40); }},
      {"a byte changed", [](MemorySwap& s, uint32_t) { s.bytes[s.bytes.size() / 2] ^= 0x40; }},
      {"the pool count changed", [](MemorySwap& s, uint32_t) { s.bytes[0] ^= 0x01; }},
      {"never completely written",
       [](MemorySwap&, uint32_t cls) { compiler::classRecordAt(cls).noArgConstructor = 0xffffffff; }},
  };
  for (const Case& c : cases) {
    begin();
    swap.bytes.clear();
    loader.setSwapStreams(&swap, &swap);
    const uint32_t sample = define("p/Sample", sampleBytes());
    ASSERT_NE(sample, 0u) << c.what;
    ASSERT_EQ(LoadedClass::at(sample).data(), nullptr) << c.what << ": swapped out when defined";
    ASSERT_EQ(swapPosition(sample), 0) << c.what;
    c.damage(swap, sample);
    auto error = loader.swapInClass(sample);
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->errorClass, compiler::kErrorClass) << c.what;
    EXPECT_EQ(error->message, "") << c.what;
    EXPECT_EQ(LoadedClass::at(sample).data(), nullptr) << c.what;
    loader.endSession(false);
  }
}

// The record reader itself, without the CRC check in front of it: every cut record is
// refused, and no changed byte makes it read outside the record or hand out tables that point
// outside themselves.
TEST_F(ClassSwapTest, TheRecordReaderRefusesCutRecordsAndSurvivesChangedBytes) {
  begin();
  const uint32_t sample = define("p/Sample", sampleBytes());
  std::vector<compiler::SwappedMethod> methods;
  uint32_t methodCount = 0;
  for (uint32_t m = LoadedClass::at(sample).methodList; m != 0; m = MethodDescriptor::at(m).next, methodCount++) {
    const MethodDescriptor& method = MethodDescriptor::at(m);
    methods.push_back({method.bytecodeBytes(), method.handlers(), method.stackMap()});
  }
  const std::vector<uint8_t> record = compiler::writeSwap(*LoadedClass::at(sample).data(), methods);
  ASSERT_NE(compiler::readSwap(record.data(), static_cast<uint32_t>(record.size()), methodCount), nullptr);
  EXPECT_EQ(compiler::readSwap(record.data(), static_cast<uint32_t>(record.size()), methodCount + 1), nullptr);

  std::vector<uint8_t> longer = record;
  longer.push_back(0);
  EXPECT_EQ(compiler::readSwap(longer.data(), static_cast<uint32_t>(longer.size()), methodCount), nullptr);
  for (uint32_t cut = 0; cut < record.size(); cut++) {
    ASSERT_EQ(compiler::readSwap(record.data(), cut, methodCount), nullptr) << cut;
  }
  for (size_t at = 0; at < record.size(); at++) {
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xff}}) {
      std::vector<uint8_t> changed = record;
      changed[at] ^= flip;
      auto data = compiler::readSwap(changed.data(), static_cast<uint32_t>(changed.size()), methodCount);
      if (data == nullptr) continue;
      // What was accepted is consistent: every table lies inside itself.
      for (const compiler::MethodInfo& m : data->file.methods) {
        for (uint32_t f = 0; f < m.stackMap.frameCount(); f++) {
          EXPECT_LT(m.stackMap.offset(f), m.bytecode.size()) << at;
          EXPECT_LE(m.stackMap.locals(f).size() + m.stackMap.stack(f).size(), m.stackMap.units.size()) << at;
        }
        for (uint32_t e = 0; e < m.handlers.entryCount(); e++) EXPECT_LE(m.handlers.endPc(e), m.bytecode.size()) << at;
      }
    }
  }
}

// With swapping, each phase has in memory only the class it works on; a class whose record is
// damaged fails its preparation with a warning, and the others link as without swapping.
TEST_F(ClassSwapTest, LinkingWithSwappingHoldsOneClassAtATimeAndFailsOnlyADamagedOne) {
  SwapWatcher watcher;
  watcher.loader = &loader;
  setup_.phases = &watcher;
  begin();
  loader.setSwapStreams(&swap, &swap);
  EXPECT_TRUE(loader.isSwapping());
  const char* names[] = {"p/Base", "q/Sub", "p/Impl", "p/I", "p/J", "p/Wide", "p/Fields", "p/Child", "p/Parent", "p/Grand"};
  for (const char* name : names) define(name);
  const uint32_t sample = define("p/Sample", sampleBytes());
  for (uint32_t cls : loader.registry().classes()) EXPECT_EQ(LoadedClass::at(cls).data(), nullptr);
  // Damage the record of p/Wide: its pool count.
  const uint32_t wide = classNamed("p/Wide");
  swap.bytes[static_cast<uint32_t>(swapPosition(wide)) + 1] ^= 0xff;

  ASSERT_FALSE(loader.linkAll());
  EXPECT_EQ(watcher.faults, std::vector<std::string>{});
  EXPECT_EQ(warnings, std::vector<std::string>{"QELM Warning: prepare p.Wide: "});
  for (const char* name : names) {
    const uint32_t cls = classNamed(name);
    EXPECT_EQ(LoadedClass::at(cls).hasFailed(), cls == wide) << name;
    EXPECT_EQ(LoadedClass::at(cls).data(), nullptr) << name;
    EXPECT_EQ(compiler::classRecordAt(cls).flags & compiler::kClassFinished, cls == wide ? 0u : compiler::kClassFinished) << name;
  }
  EXPECT_NE(std::find(watcher.compiler.compiledClasses.begin(), watcher.compiler.compiledClasses.end(), sample),
            watcher.compiler.compiledClasses.end());
  // The streams are forgotten after linking; the flag stays.
  EXPECT_TRUE(loader.isSwapping());
}

}  // namespace
}  // namespace fronttest
