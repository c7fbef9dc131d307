/*
 * Checks writeLayoutHeader, which renders class layouts as C++ header text. Each slash-separated
 * package becomes a namespace under zarn::layout, and each class becomes a struct holding
 * instanceSize and nested field and statics structs of uint32_t offset constants. The tests look
 * for exact text fragments, check that identifiers clashing with C++ keywords, with the nested
 * struct names, or containing '$' are renamed, and check that the output is the same on every
 * call. They also check that duplicate classes, colliding field names and an empty class name make
 * the result not ok.
 */
#include "romimage/layout_header_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zarn::romimage {
namespace {

// Each ClassLayout is a slash-separated name, an instance size, and fields given as name, static
// flag and offset. A field with the flag set lands in statics, the rest in field.
const std::vector<ClassLayout> kClasses = {
    {"java/lang/String", 30, {{"value", false, 12}, {"offset", false, 16}, {"count", false, 20}}},
    {"java/lang/Thread", 40, {{"priority", false, 16}, {"activeCount", true, 0x24}}},
    {"MainTask", 24, {{"exitCode", false, 12}, {"delete", false, 16}, {"field", true, 8}, {"a$b", false, 20}}},
};

TEST(LayoutHeaderWriter, WritesOffsetsAndStaticsPerClass) {
  LayoutHeader header = writeLayoutHeader(kClasses);
  ASSERT_TRUE(header.ok()) << header.error;
  const std::string& t = header.text;
  // find only checks that each fragment appears somewhere, so the order of classes within the text
  // is not tested.
  EXPECT_NE(t.find("#pragma once\n"), std::string::npos);
  EXPECT_NE(t.find("namespace zarn::layout::java::lang {\n"
                   "struct String {\n"
                   "  static constexpr uint32_t instanceSize = 30;\n"
                   "  struct field {\n"
                   "    static constexpr uint32_t value = 12;\n"
                   "    static constexpr uint32_t offset = 16;\n"
                   "    static constexpr uint32_t count = 20;\n"
                   "  };\n"
                   "};\n"),
            std::string::npos)
      << t;
  // The static offset 0x24 is printed in decimal, as 36.
  EXPECT_NE(t.find("  struct statics {\n"
                   "    static constexpr uint32_t activeCount = 36;\n"
                   "  };\n"),
            std::string::npos)
      << t;
  // No package: directly in zarn::layout; keywords and reserved names get '_', '$' an escape.
  EXPECT_NE(t.find("namespace zarn::layout {\nstruct MainTask {\n"), std::string::npos) << t;
  // "delete" is a C++ keyword, so it gets a trailing '_'.
  EXPECT_NE(t.find("    static constexpr uint32_t delete_ = 16;\n"), std::string::npos);
  // "field" would clash with the nested struct of the same name, so it too gets '_'.
  EXPECT_NE(t.find("    static constexpr uint32_t field_ = 8;\n"), std::string::npos);
  // '$' becomes "_x" followed by its two hex digits, 24.
  EXPECT_NE(t.find("    static constexpr uint32_t a_x24b = 20;\n"), std::string::npos);
  // A second call on the same input must give byte-identical text.
  EXPECT_EQ(writeLayoutHeader(kClasses).text, t);

  // The ctest script compiles the header written here.
  if (const char* dir = std::getenv("ZARN_ROMIMAGE_OUT_DIR")) {
    // Written only when the environment variable is set, so a plain run leaves no file behind.
    std::ofstream(std::string(dir) + "/layout.h") << t;
  }
}

TEST(LayoutHeaderWriter, DuplicateOrCollidingNamesFail) {
  struct Case {
    std::vector<ClassLayout> classes;
  };
  // First case: the same class twice. Second: "x$" escapes to "x_x24", the name of the other
  // field. Third: a package with an empty class name.
  const std::vector<Case> cases = {
      {{{"a/B", 12, {}}, {"a/B", 12, {}}}},
      {{{"a/B", 16, {{"x$", false, 12}, {"x_x24", false, 13}}}}},
      {{{"a/", 12, {}}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(writeLayoutHeader(c.classes).ok());
}

}  // namespace
}  // namespace zarn::romimage
