#include "compiler/loader/class_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/fixtures/front/front_session.h"

namespace fronttest {
namespace {

using compiler::kNoSlot;
using rom::VtableView;

class ClassLayoutTest : public FrontSession {
 protected:
  uint32_t offsetOf(std::string_view cls, std::string_view name) {
    return FieldDescriptor::at(field(classNamed(cls), name)).offset;
  }
  int32_t slotOf(std::string_view cls, std::string_view name) {
    return MethodDescriptor::at(method(classNamed(cls), name)).slot;
  }
  uint32_t codeOf(std::string_view cls, std::string_view name) {
    return MethodDescriptor::at(method(classNamed(cls), name)).code;
  }
  // The interfaces of a class's interface-table chain, in chain order, each with the code
  // addresses of its implementations.
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> chainOf(uint32_t cls) {
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> chain;
    for (uint32_t e = VtableView(compiler::classRecordAt(cls).vtable).firstInterfaceEntry(); e != 0;
         e = rom::load32(e + 4)) {
      uint32_t interface = rom::load32(e);
      std::vector<uint32_t> code;
      for (uint32_t k = 0; k < compiler::classRecordAt(interface).vtableSlotCount; k++) {
        code.push_back(rom::load32(e + 8 + 4 * k));
      }
      chain.emplace_back(interface, code);
    }
    return chain;
  }
};

TEST_F(ClassLayoutTest, FieldsTakeOffsetsRoundedToTheirSizeAndStaticsTheClassAreas) {
  defineAndLink({"p/Fields", "p/Wide"});

  struct Case {
    const char* cls;
    const char* field;
    uint32_t offset;
  };
  const Case instanceFields[] = {
      {"p/Fields", "b1", 12}, {"p/Fields", "i", 16}, {"p/Fields", "b2", 20},
      {"p/Wide", "x", 21},    {"p/Wide", "l", 24},   {"p/Wide", "d", 32},
      {"p/Wide", "r", 40},    {"p/Wide", "s", 44},
  };
  for (const Case& c : instanceFields) {
    EXPECT_EQ(offsetOf(c.cls, c.field), c.offset) << c.cls << "." << c.field;
  }
  EXPECT_EQ(compiler::classRecordAt(classNamed("p/Fields")).instanceSize, 21u);
  EXPECT_EQ(compiler::classRecordAt(classNamed("p/Wide")).instanceSize, 46u);

  // Primitive statics share one area (int, long at 8, byte; 17 bytes rounded to 20), the
  // reference statics follow in an area of their own; the constant gets no address.
  const uint32_t area = offsetOf("p/Fields", "s1");
  EXPECT_TRUE(writer.holds(area));
  const Case statics[] = {{"p/Fields", "s2", 8}, {"p/Fields", "s4", 16},
                          {"p/Fields", "s3", 20}, {"p/Fields", "s5", 24}};
  for (const Case& c : statics) EXPECT_EQ(offsetOf(c.cls, c.field) - area, c.offset) << c.field;
  EXPECT_EQ(offsetOf("p/Fields", "K"), 0u);
}

TEST_F(ClassLayoutTest, MethodsTakeInheritedOrNewSlots) {
  defineAndLink({"p/Base", "q/Sub"});
  const uint32_t dispatch = compiler::kMethodVirtualDispatch;

  struct Case {
    const char* cls;
    const char* method;
    int32_t slot;
    bool dispatched;  // reached through the vtable: overridden in the session
  };
  const Case cases[] = {
      {"p/Base", "hashCode", 0, true},   // java/lang/Object's slot, no new one
      {"p/Base", "run", 3, false},
      {"p/Base", "pkg", 4, false},       // not visible from q: Sub's pkg is a new method
      {"p/Base", "prot", 5, true},
      {"p/Base", "priv", kNoSlot, false},
      {"p/Base", "fin", kNoSlot, false},
      {"p/Base", "stat", kNoSlot, false},
      {"p/Base", "<init>", kNoSlot, false},
      {"q/Sub", "hashCode", 0, false},
      {"q/Sub", "toString", 2, false},
      {"q/Sub", "prot", 5, false},
      {"q/Sub", "pkg", 6, false},
  };
  for (const Case& c : cases) {
    const MethodDescriptor& m = MethodDescriptor::at(method(classNamed(c.cls), c.method));
    EXPECT_EQ(m.slot, c.slot) << c.cls << "." << c.method;
    EXPECT_EQ((m.flags & dispatch) != 0, c.dispatched) << c.cls << "." << c.method;
  }
  EXPECT_EQ(compiler::classRecordAt(classNamed("p/Base")).vtableSlotCount, 6);
  EXPECT_EQ(compiler::classRecordAt(classNamed("q/Sub")).vtableSlotCount, 7);
}

TEST_F(ClassLayoutTest, VtableBlockHoldsReferenceOffsetsDisplaySizeAndFinalOverriders) {
  defineAndLink({"p/Base", "q/Sub"});
  const uint32_t base = classNamed("p/Base");
  const uint32_t sub = classNamed("q/Sub");
  const uint32_t v = compiler::classRecordAt(sub).vtable;
  ASSERT_NE(v, 0u);
  VtableView view(v);

  EXPECT_EQ(view.classRecord(), sub);
  EXPECT_EQ(view.sizeWord(), 20u);
  EXPECT_EQ(view.firstInterfaceEntry(), 0u);
  EXPECT_EQ(view.ancestor(1), base);
  EXPECT_EQ(view.ancestor(2), sub);
  EXPECT_EQ(view.ancestor(3), 0u);
  EXPECT_EQ(view.ancestor(4), 0u);
  // Sub's own reference field, then Base's, ended by -2n.
  ASSERT_EQ(view.referenceOffsetCount(), 2u);
  EXPECT_EQ(view.referenceOffset(0), 12);
  EXPECT_EQ(view.referenceOffset(1), 16);
  EXPECT_EQ(view.referenceOffset(2), -4);

  struct Slot {
    uint32_t code;
    bool relocatable;  // compiled in this session
  };
  const Slot slots[] = {
      {codeOf("q/Sub", "hashCode"), true}, {kEqualsCode, false},
      {codeOf("q/Sub", "toString"), true}, {codeOf("p/Base", "run"), true},
      {codeOf("p/Base", "pkg"), true},     {codeOf("q/Sub", "prot"), true},
      {codeOf("q/Sub", "pkg"), true},
  };
  for (uint32_t k = 0; k < std::size(slots); k++) {
    EXPECT_EQ(view.slot(k), slots[k].code) << "slot " << k;
    EXPECT_EQ(writer.relocatable[v + 8 + 4 * k], slots[k].relocatable) << "slot " << k;
  }
}

TEST_F(ClassLayoutTest, OnlyArraysAndInstantiableConcreteClassesGetVtables) {
  begin();
  for (const char* name : {"p/Base", "p/Hidden", "p/Shape", "p/I", "p/D1", "p/D2", "p/D3",
                           "p/D4", "p/D5", "p/D6"}) {
    define(name);
  }
  ClassRegistry& registry = loader.registry();
  const uint32_t baseArray = registry.findClass(registry.arrayKeyOf(registry.keyOfName("p/Base", false)));
  ASSERT_NE(baseArray, 0u);
  ASSERT_FALSE(loader.linkAll());

  struct Case {
    const char* cls;
    bool vtable;
  };
  const Case cases[] = {{"p/Base", true},   {"p/Hidden", false},  // only a private constructor
                        {"p/Shape", false}, {"p/I", false},      {"p/D6", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(compiler::classRecordAt(classNamed(c.cls)).vtable != 0, c.vtable) << c.cls;
  }

  // An array dispatches like java/lang/Object; its display is empty.
  VtableView array(compiler::classRecordAt(baseArray).vtable);
  EXPECT_EQ(array.sizeWord(), rom::kReferenceArraySizeWord);
  EXPECT_EQ(array.classRecord(), baseArray);
  for (uint32_t depth = 1; depth <= 4; depth++) EXPECT_EQ(array.ancestor(depth), 0u);
  EXPECT_EQ(array.slot(0), kHashCodeCode);
  EXPECT_EQ(array.slot(1), kEqualsCode);
  EXPECT_EQ(array.slot(2), kToStringCode);

  // A class at depth 6 has only its ancestors at depths 4 to 1 in its display; one at
  // depth 2 has itself at 2 and nothing deeper.
  struct Display {
    const char* cls;
    const char* ancestors[4];  // depths 1 to 4
  };
  const Display displays[] = {{"p/D6", {"p/D1", "p/D2", "p/D3", "p/D4"}},
                              {"p/D2", {"p/D1", "p/D2", nullptr, nullptr}}};
  for (const Display& d : displays) {
    VtableView view(compiler::classRecordAt(classNamed(d.cls)).vtable);
    for (uint32_t depth = 1; depth <= 4; depth++) {
      const char* expected = d.ancestors[depth - 1];
      EXPECT_EQ(view.ancestor(depth), expected ? classNamed(expected) : 0u) << d.cls << " " << depth;
    }
  }
}

TEST_F(ClassLayoutTest, InterfaceTablesListEachInterfaceOfTheClosureOnce) {
  defineAndLink({"p/I", "p/J", "p/Impl", "p/SubImpl", "p/Bad"});
  const uint32_t i = classNamed("p/I");
  const uint32_t j = classNamed("p/J");
  EXPECT_EQ(slotOf("p/I", "i"), 0);
  EXPECT_EQ(slotOf("p/J", "j"), 0);
  EXPECT_NE(MethodDescriptor::at(method(i, "i")).flags & compiler::kMethodVirtualDispatch, 0u);

  using Chain = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
  const uint32_t implI = codeOf("p/Impl", "i");
  const uint32_t implJ = codeOf("p/Impl", "j");
  struct Case {
    const char* cls;
    Chain chain;
  };
  const Case cases[] = {
      // J, then the interface it extends.
      {"p/Impl", {{j, {implJ}}, {i, {implI}}}},
      // I listed again by the subclass comes first and is not repeated under J.
      {"p/SubImpl", {{i, {implI}}, {j, {implJ}}}},
      // Implemented only by a package-private method: the trap stub.
      {"p/Bad", {{i, {kErrorStub}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(chainOf(classNamed(c.cls)), c.chain) << c.cls;
}

}  // namespace
}  // namespace fronttest
