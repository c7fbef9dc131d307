/*
 * Checks the locale table and the loading of text modules. locale_indexOfLcid maps a language
 * identifier to a table index read with locale_entry, and locale_set publishes that entry's name
 * as microedition.locale. os_getResourceModule picks a module file under /Windows from the user's
 * default language, falling back to the English file and then to built-in texts. It also sets the
 * locale and caches the module, and os_getResourceString looks texts up in it. TextModule::parse
 * reads lines of the form number=text.
 */
#include "host/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "host/properties.h"
#include "host/text_module.h"
#include "platform/oem_info.h"
#include "tests/platform/test_support.h"

using test_support::DebugCapture;
using test_support::TempDeviceDir;
using test_support::writeFile;

namespace {

// Identifiers missing from the table map to the en-US entry. The last loop checks that each
// entry's own identifier leads back to its index.
TEST(Locale, LanguageIdentifiersSelectTheirEntry) {
  struct Case {
    uint32_t lcid;
    const char* name;
  };
  const Case cases[] = {
      {0x0409, "en-US"}, {0x0819, "en-US"}, {0x0000, "en-US"}, {0xFFFF, "en-US"}, {0x0807, "de-DE"},
      {0x1407, "de-DE"}, {0x180C, "fr-FR"}, {0x0416, "pt-PT"}, {0x0816, "pt-PT"}, {0x0419, "ru-RU"},
      {0x040A, "es-ES"}, {0x080A, "es-ES"}, {0x0C0A, "es-ES"}, {0x100A, "es-ES"}, {0x500A, "es-ES"},
      {0x540A, "en-US"}, {0x120A, "en-US"}, {0x1404, "zh-CN"}, {0x0404, "zh-TW"}, {0x040B, "fi_FI"},
      {0x040E, "hu_HU"}, {0x041B, "sk_SK"}, {0x041F, "tr-TR"}, {0x0814, "no-NO"}, {0x081D, "sv-SE"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(locale_entry(locale_indexOfLcid(c.lcid)).name, c.name) << std::hex << c.lcid;
  }
  for (int32_t i = 0; i < kLocaleCount; ++i) EXPECT_EQ(locale_indexOfLcid(locale_entry(i).lcid), i);
}

class TextModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    props_resetForTest();
    locale_resetForTest();
  }
  void TearDown() override {
    platform::setUserDefaultLangIdForTest(std::nullopt);
    locale_resetForTest();
    props_resetForTest();
  }
  void writeModule(const char* name, const char* contents) {
    writeFile(dir.path() + "/Windows/" + name, contents);
  }
  TempDeviceDir dir;
  DebugCapture debug;
};

// Out-of-range indices leave both the current index and the property unchanged.
TEST_F(TextModuleTest, SetIgnoresIndicesOutsideTheTable) {
  locale_set(2);
  EXPECT_STREQ(props_get("microedition.locale"), "de-DE");
  locale_set(23);
  locale_set(-1);
  EXPECT_EQ(locale_currentIndex(), 2);
  EXPECT_STREQ(props_get("microedition.locale"), "de-DE");
}

// Traced from the cases: a readable module for the user's language wins. A missing or unparsable
// one falls back to the English file with one debug message. With neither file present, built-in
// texts are used after one message per file tried. The locale follows the user's language even
// when its texts are not used.
TEST_F(TextModuleTest, UserLanguageModuleElseEnglishElseBuiltIn) {
  struct Case {
    uint16_t langId;
    bool german, english;
    const char* germanContents;
    const char* module;  // file name the texts came from, or "<built-in>"
    const char* locale;
    size_t messages;
  };
  const Case cases[] = {
      {0x0807, true, true, "4012=Installieren\n", "zarn.exe.0407.mui", "de-DE", 0},
      {0x0807, false, true, nullptr, "zarn.exe.0409.mui", "de-DE", 1},
      {0x0409, false, true, nullptr, "zarn.exe.0409.mui", "en-US", 0},
      {0x0807, true, true, "not a text line\n", "zarn.exe.0409.mui", "de-DE", 1},
      {0x0807, false, false, nullptr, "<built-in>", "de-DE", 2},
      {0x0409, false, false, nullptr, "<built-in>", "en-US", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    // Each case gets a fresh directory so module files from earlier cases cannot be found.
    TempDeviceDir fresh;
    // Without this reset, os_getResourceModule would answer the previous case's cached module.
    locale_resetForTest();
    debug.lines().clear();
    platform::setUserDefaultLangIdForTest(c.langId);
    if (c.german) writeFile(fresh.path() + "/Windows/zarn.exe.0407.mui", c.germanContents);
    if (c.english) writeFile(fresh.path() + "/Windows/zarn.exe.0409.mui", "4012=Install\n");
    const TextModule* module = os_getResourceModule();
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->name().find(c.module), std::string::npos) << module->name();
    EXPECT_STREQ(props_get("microedition.locale"), c.locale);
    EXPECT_EQ(debug.lines().size(), c.messages);
    for (const std::string& line : debug.lines()) EXPECT_NE(line.find("text module"), std::string::npos);
    EXPECT_EQ(os_getResourceModule(), module);  // loaded once
  }
}

TEST_F(TextModuleTest, TextsAreFoundByCategoryAndIndexWithoutTheirLastCharacter) {
  writeModule("zarn.exe.0409.mui",
              "# texts\n"
              "4012=Install %1?\n"
              "2001=two\\nlines\\t\\\\\r\n"
              "6000=S\xC3\xA9lection\n"
              "7005=\n"
              "3999=previous category\n");
  platform::setUserDefaultLangIdForTest(0x0409);
  struct Case {
    int32_t category, index;
    std::u16string text;
  };
  const Case cases[] = {
      {4, 12, u"Install %1?"}, {2, 1, u"two\nlines\t\\"}, {6, 0, u"S\u00e9lection"},
      {7, 5, u""},             {5, 1, u"<unknown>"},       {1, 1, u"<unknown>"},
      {4, 13, u"<unknown>"},   {0, 4012, u"<unknown>"}, {3, 999, u"previous category"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os_getResourceString(c.category, c.index), c.text) << c.category << "/" << c.index;
  }
}

// loadString counts the stored end character. 2000 characters fill a 1024-character buffer to
// 1023, ab answers 3, and an absent id answers 0.
TEST(TextModuleFile, LongTextsAreCutToTheReadersBuffer) {
  std::string error;
  std::unique_ptr<TextModule> module =
      TextModule::parse("1=" + std::string(2000, 'a') + "\n2=ab\n", "test", &error);
  ASSERT_NE(module, nullptr) << error;
  char16_t buffer[1024];
  EXPECT_EQ(module->loadString(1, buffer, 1024), 1023);
  EXPECT_EQ(module->loadString(2, buffer, 1024), 3);  // "ab" and the stored end character
  EXPECT_EQ(module->loadString(3, buffer, 1024), 0);
  // A non-numeric or empty id, an id with too many digits, an unknown escape and a cut-off UTF-8
  // sequence each fail the whole parse. The error names the bad line.
  for (const char* bad : {"x=1\n", "=text\n", "12345678901=big\n", "1=bad\\escape\n", "1=\xC3\n"}) {
    error.clear();
    EXPECT_EQ(TextModule::parse(bad, "bad", &error), nullptr) << bad;
    EXPECT_NE(error.find("bad line 1"), std::string::npos) << error;
  }
}

}  // namespace
