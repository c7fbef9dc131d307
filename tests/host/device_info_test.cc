/*
 * Checks how device and registry settings become properties. It covers the typed getters that read
 * deviceinfo.* properties with bounds and defaults, and os_loadRegistryProperties copying string
 * values from the properties key. It also covers os_loadDeviceInfo and os_regGetString reading the
 * device and font keys, and os_loadOemInfo setting microedition.platform. Each test writes values
 * through the local machine Registry, runs a loader, then reads the property store. The fixture
 * resets properties around each test, works in a temporary device directory and captures debug
 * output.
 */
#include "host/device_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/properties.h"
#include "platform/oem_info.h"
#include "tests/platform/test_support.h"

using platform::Registry;
using platform::RegistryRoot;
using test_support::DebugCapture;
using test_support::TempDeviceDir;
using test_support::writeFile;

namespace {

// Shows a null value as "<null>" so it can be compared and streamed.
std::string str(const char* s) { return s ? s : "<null>"; }

class DeviceInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { props_resetForTest(); }
  void TearDown() override { props_resetForTest(); }
  Registry& registry() { return Registry::forRoot(RegistryRoot::LocalMachine); }
  TempDeviceDir dir;
  DebugCapture debug;
};

// A null value leaves the property absent so the default is exercised. Traced from the cases: font
// size accepts 10 to 72 and gives 14 otherwise, reading only the leading digits of 20pt.
// supportsoftkey turns negatives into 0, and a Java font size of 0 or empty becomes 13.
TEST_F(DeviceInfoTest, GettersApplyTheirBoundsAndDefaults) {
  struct Case {
    const char* key;
    const char* value;  // null: absent
    int32_t (*getter)();
    int32_t expected;
  };
  // Captureless lambdas convert to the plain function pointer in Case while fixing the argument
  // that props_javaFontSize takes.
  auto small = [] { return props_javaFontSize(8); };
  auto medium = [] { return props_javaFontSize(12); };
  auto large = [] { return props_javaFontSize(16); };
  const Case cases[] = {
      {"deviceinfo.supportsoftkey", nullptr, props_supportSoftKey, 0},
      {"deviceinfo.supportsoftkey", "2", props_supportSoftKey, 2},
      {"deviceinfo.supportsoftkey", "-3", props_supportSoftKey, 0},
      {"deviceinfo.font.size", nullptr, props_fontSize, 14},
      {"deviceinfo.font.size", "9", props_fontSize, 14},
      {"deviceinfo.font.size", "10", props_fontSize, 10},
      {"deviceinfo.font.size", "72", props_fontSize, 72},
      {"deviceinfo.font.size", "73", props_fontSize, 14},
      {"deviceinfo.font.size", "99999999999", props_fontSize, 14},
      {"deviceinfo.font.size", "20pt", props_fontSize, 20},
      {"deviceinfo.font.style", "3", props_fontStyle, 0},
      {"deviceinfo.font.style", "4", props_fontStyle, 4},
      {"deviceinfo.font.face", "32", props_fontFace, 32},
      {"deviceinfo.font.face", "16", props_fontFace, 0},
      {"deviceinfo.javafont.sizesmall", "0", small, 13},
      {"deviceinfo.javafont.sizesmall", "1", small, 1},
      {"deviceinfo.javafont.sizemedium", "72", medium, 72},
      {"deviceinfo.javafont.sizelarge", "", large, 13},
      {"deviceinfo.javafont.sizelarge", "30", large, 30},
  };
  for (const Case& c : cases) {
    props_resetForTest();
    if (c.value) props_set(c.key, c.value);
    EXPECT_EQ(c.getter(), c.expected) << c.key << "=" << str(c.value);
  }
}

// Only the exact string Opera, case included, makes props_isDefaultBrowserIE false. An absent or
// empty value also counts as IE.
TEST_F(DeviceInfoTest, OnlyOperaIsNotTheDefaultBrowser) {
  struct Case {
    const char* value;
    bool ie;
  };
  const Case cases[] = {{nullptr, true}, {"", true}, {"Opera", false}, {"opera", true}, {"IE", true}};
  for (const Case& c : cases) {
    props_resetForTest();
    if (c.value) props_set("deviceinfo.defaultbrowser", c.value);
    EXPECT_EQ(props_isDefaultBrowserIE(), c.ie) << str(c.value);
  }
}

// Values of 127 characters are kept and values of 128 are dropped. Numbers and binary values are
// skipped, and the unnamed default value and a 256-character name are ignored. Names and values
// come out as UTF-8, with an embedded NUL written as the two bytes C0 80.
TEST_F(DeviceInfoTest, RegistryPropertiesTakeOnlyStringsThatFitTheBuffers) {
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"File.rootdir", u"/"));
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"long.127", std::u16string(127, u'x')));
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"long.128", std::u16string(128, u'x')));
  ASSERT_TRUE(registry().setDword(kPropertiesKey, u"a.number", 7));
  const uint8_t bytes[] = {'h', 'i', 0};
  ASSERT_TRUE(registry().setBinary(kPropertiesKey, u"a.blob", bytes));
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"", u"default value"));
  ASSERT_TRUE(registry().setString(kPropertiesKey, std::u16string(256, u'n'), u"name too long"));
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"caf\u00e9", std::u16string_view(u"\u20ac\u0000!", 3)));
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"dup", u"old"));
  ASSERT_TRUE(registry().setString(kPropertiesKey, u"later", u"v"));

  // Answers 1 when the registry could be read, however many individual values were skipped.
  EXPECT_EQ(os_loadRegistryProperties(), 1);
  EXPECT_EQ(str(props_get("File.rootdir")), "/");
  EXPECT_EQ(str(props_get("long.127")), std::string(127, 'x'));
  EXPECT_EQ(str(props_get("long.128")), "<null>");
  EXPECT_EQ(str(props_get("a.number")), "<null>");
  EXPECT_EQ(str(props_get("a.blob")), "<null>");
  EXPECT_EQ(str(props_get("")), "<null>");
  EXPECT_EQ(str(props_get(std::string(256, 'n').c_str())), "<null>");
  EXPECT_EQ(str(props_get("caf\xC3\xA9")), "\xE2\x82\xAC\xC0\x80!");  // modified UTF-8
  EXPECT_EQ(str(props_get("later")), "v");
}

TEST_F(DeviceInfoTest, RegistryPropertiesNeedAnExistingKeyAndAReadableFile) {
  // With no registry at all, the key is created and the load still succeeds.
  EXPECT_EQ(os_loadRegistryProperties(), 1);  // creates the key, reads nothing
  EXPECT_TRUE(registry().keyExists(kPropertiesKey));

  // An unreadable registry file makes the load answer 0 and leaves File.rootdir at its /Windows/
  // default. It also logs that the file was treated as empty.
  writeFile(dir.path() + "/registry", "garbage\n");
  props_resetForTest();
  EXPECT_EQ(os_loadRegistryProperties(), 0);
  EXPECT_EQ(str(props_get("File.rootdir")), "/Windows/");
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_NE(debug.lines()[0].find("treated as empty"), std::string::npos);
}

// As the expectations show, value names become lower-case deviceinfo.* properties with blanks
// removed, so Dest Net GUID becomes deviceinfo.destnetguid. Each character must fit one byte: é
// becomes the single byte E9, while a value containing € is skipped.
TEST_F(DeviceInfoTest, DeviceInfoCopiesThePresentValuesThatHaveOneByteCharacters) {
  ASSERT_TRUE(registry().setString(kDeviceInfoKey, u"Default Browser", u"Opera"));
  ASSERT_TRUE(registry().setString(kDeviceInfoKey, u"Name", u"Caf\u00e9 phone"));
  ASSERT_TRUE(registry().setString(kDeviceInfoKey, u"Operator", u"\u20ac-net"));  // no one-byte form
  ASSERT_TRUE(registry().setDword(kDeviceInfoKey, u"Resolution", 240));         // not a string
  ASSERT_TRUE(registry().setString(kDeviceFontKey, u"Size", u"9"));
  ASSERT_TRUE(registry().setString(kDeviceJavaFontKey, u"Size Large", u"20"));
  // Longer than the first buffer of 1000 characters: read after the buffer grows.
  ASSERT_TRUE(registry().setString(kDeviceInfoKey, u"Dest Net GUID", std::u16string(5000, u'g')));

  os_loadDeviceInfo();
  EXPECT_FALSE(props_isDefaultBrowserIE());
  EXPECT_EQ(str(props_get("deviceinfo.name")), "Caf\xE9 phone");  // one byte per character
  EXPECT_EQ(str(props_get("deviceinfo.operator")), "<null>");
  EXPECT_EQ(str(props_get("deviceinfo.resolution")), "<null>");
  EXPECT_EQ(str(props_get("deviceinfo.supportsoftkey")), "<null>");
  // Size 9 is below the accepted range, so the getter gives 14.
  EXPECT_EQ(props_fontSize(), 14);
  EXPECT_EQ(props_javaFontSize(16), 20);
  EXPECT_EQ(str(props_get("deviceinfo.destnetguid")), std::string(5000, 'g'));

  // The value name matches here regardless of case, and the answer is a heap string the caller
  // frees. A missing key answers null.
  char* direct = os_regGetString(RegistryRoot::LocalMachine, kDeviceFontKey, u"size");
  EXPECT_EQ(str(direct), "9");
  std::free(direct);
  EXPECT_EQ(os_regGetString(RegistryRoot::LocalMachine, "SOFTWARE\\Nothing", u"Size"), nullptr);
}

// A 99-character OEM string is taken but a 100-character one is not. A missing string, or one with
// a character wider than one byte, leaves microedition.platform unset. os_loadOemInfo answers true
// only when the property was set.
TEST_F(DeviceInfoTest, OemInformationBecomesThePlatformWhenItHasOneByteCharacters) {
  struct Case {
    std::optional<std::u16string> oem;
    const char* platform;
  };
  const Case cases[] = {
      {u"Bench Phone 1", "Bench Phone 1"},
      {std::nullopt, "<null>"},
      {u"\u20ac phone", "<null>"},
      {std::u16string(99, u'o'), "ooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"},
      {std::u16string(100, u'o'), "<null>"},
  };
  for (const Case& c : cases) {
    props_resetForTest();
    platform::setOemInfoForTest(c.oem, !c.oem);
    EXPECT_EQ(os_loadOemInfo(), c.oem && std::string(c.platform) != "<null>");
    EXPECT_EQ(str(props_get("microedition.platform")), c.platform);
  }
  // Clears the test OEM value so that later tests do not see it.
  platform::setOemInfoForTest(std::nullopt);
}

// The flag starts at 0 and is set back to 0, so later tests see the starting value.
TEST_F(DeviceInfoTest, PredefinedDestinationNetworkWord) {
  EXPECT_EQ(net_getUsePreDestNetwork(), 0);
  net_setUsePreDestNetwork(1);
  EXPECT_EQ(net_getUsePreDestNetwork(), 1);
  net_setUsePreDestNetwork(0);
}

}  // namespace
