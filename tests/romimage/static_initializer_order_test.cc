/*
 * Checks orderStaticInitializers, which takes classes with the indexes of the classes their
 * initialisers need. It returns an order in which each class comes after its needs, or an error
 * with an empty order. Also checks writeStaticInitializerList, which emits initialiser code
 * addresses as a zero-terminated list of 32-bit words resolved at link time.
 */
#include "romimage/builder/static_initializer_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

std::vector<std::string> namesInOrder(const std::vector<InitializationNode>& classes, const InitializationOrder& order) {
  std::vector<std::string> names;
  // order.order holds indexes into classes, not names.
  for (uint32_t i : order.order) names.push_back(classes[i].name);
  return names;
}

TEST(StaticInitializerOrder, EachClassComesAfterWhatItNeedsAndOtherwiseKeepsItsPlace) {
  const std::vector<InitializationNode> classes = {
      {"int", {}},
      {"java/lang/Object", {}},
      {"java/lang/System", {1, 4, 3}},   // its initialiser makes a PrintStream and reads properties
      {"java/util/Hashtable", {1, 3}},   // uses itself and its own statics too
      {"java/io/PrintStream", {1, 5}},
      {"java/io/OutputStream", {1}},
      {"java/lang/String", {1}},
  };
  // Input order is int, Object, System, Hashtable, PrintStream, OutputStream, String. System waits
  // for PrintStream and Hashtable, and PrintStream waits for OutputStream. Hashtable's need of
  // itself is not treated as a cycle, and every other class keeps its relative place.
  InitializationOrder order = orderStaticInitializers(classes);
  ASSERT_TRUE(order.ok()) << order.error;
  EXPECT_EQ(namesInOrder(classes, order),
            (std::vector<std::string>{"int", "java/lang/Object", "java/util/Hashtable", "java/io/OutputStream",
                                      "java/io/PrintStream", "java/lang/System", "java/lang/String"}));
}

TEST(StaticInitializerOrder, ClassesThatNeedEachOtherFailNamingTheCycle) {
  const std::vector<InitializationNode> classes = {
      {"java/lang/Object", {}},
      {"a/Alpha", {0, 2}},
      {"a/Beta", {3}},
      {"a/Gamma", {1}},
      {"a/Delta", {1}},  // waits on the cycle but is no part of it
  };
  // Alpha needs Beta, Beta needs Gamma, and Gamma needs Alpha. Delta only needs Alpha, so it must
  // stay out of the reported path.
  InitializationOrder order = orderStaticInitializers(classes);
  EXPECT_FALSE(order.ok());
  EXPECT_TRUE(order.order.empty());
  EXPECT_NE(order.error.find("a/Alpha -> a/Beta -> a/Gamma -> a/Alpha"), std::string::npos) << order.error;
  EXPECT_EQ(order.error.find("a/Delta"), std::string::npos) << order.error;
}

TEST(StaticInitializerOrder, NeedOfAClassOutsideTheImageFails) {
  // Index 7 is past the end of the one-class list, so the need cannot be resolved.
  InitializationOrder order = orderStaticInitializers({{"a/Alpha", {7}}});
  EXPECT_FALSE(order.ok());
  EXPECT_NE(order.error.find("a/Alpha"), std::string::npos);
}

TEST(StaticInitializerOrder, ListHoldsTheCodeAddressesAndEndsWithZero) {
  LinkedImage image;
  // Entries are symbol plus offset, so defining code at 0x8000 makes them 0x8040 and 0x8080 after
  // linking.
  image.add(writeStaticInitializerList("clinits", {ImageAddress{"code", 0x40}, ImageAddress{"code", 0x80}}));
  image.define("code", 0x8000);
  ASSERT_TRUE(image.link());
  const uint32_t* list = pointerTo<uint32_t>(image.address("clinits"));
  EXPECT_EQ(list[0], 0x8040u);
  EXPECT_EQ(list[1], 0x8080u);
  EXPECT_EQ(list[2], 0u);
}

}  // namespace
}  // namespace zarn::romimage
