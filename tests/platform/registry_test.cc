/*
 * Checks Registry, which keeps keys and typed values in a text file. Values round-trip through the
 * file in insertion order, and names and keys match without regard to case. Reads notice edits
 * made on disk, and a bad, unreadable or unwritable file gives one debug line instead of a crash.
 * Each fixture points ZARN_DEVICE_DIR at a fresh directory and captures debug output; file() is
 * the registry path inside it, which is also where the machine root lives.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/test_support.h"

using namespace platform;
using test_support::DebugCapture;
using test_support::readFile;
using test_support::TempDeviceDir;
using test_support::writeFile;

namespace {

// The trailing backslash is accepted; lookups below use the key both with and without it.
constexpr std::string_view kKey = "SOFTWARE\\Test\\Key\\";

class RegistryTest : public ::testing::Test {
 protected:
  std::string file() const { return dir.path() + "/registry"; }
  TempDeviceDir dir;
  DebugCapture debug;
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveTheFileInInsertionOrder) {
  // The \x escapes put raw UTF-16 units into the literal: a surrogate pair and a lone surrogate.
  // Both must survive the file unchanged, along with the tab, newline and backslash.
  const std::u16string awkward = u"tab\there\nnew \\ line \u00e9\u20ac \xD83D\xDE00 lone \xD800 end";
  {
    Registry registry(file());
    ASSERT_EQ(registry.createKey(kKey), RegistryOpen::Created);
    ASSERT_TRUE(registry.setString(kKey, u"First", u"one"));
    ASSERT_TRUE(registry.setDword(kKey, u"Second", 0xFFFFFFFF));
    const uint8_t bytes[] = {0x00, 0x7F, 0xFF};
    ASSERT_TRUE(registry.setBinary(kKey, u"Third", bytes));
    ASSERT_TRUE(registry.setString(kKey, u"Fourth", awkward));
    // Setting an existing name (any case) replaces the value in its place.
    ASSERT_TRUE(registry.setString(kKey, u"FIRST", u"uno"));
  }
  // A new Registry on the same path can only know what the first one wrote to the file.
  Registry reread(file());
  // Lowercase and without the trailing backslash, the key still matches the one created.
  EXPECT_EQ(reread.createKey("software\\test\\key"), RegistryOpen::OpenedExisting);
  RegistryValue v;
  ASSERT_EQ(reread.enumValue(kKey, 0, v), RegistryStatus::Ok);
  // The replaced value keeps index 0 but takes the newer spelling of its name.
  EXPECT_EQ(v.name, u"FIRST");
  EXPECT_EQ(v.text, u"uno");
  ASSERT_EQ(reread.enumValue(kKey, 1, v), RegistryStatus::Ok);
  EXPECT_EQ(v.type, RegistryType::Dword);
  EXPECT_EQ(v.dword, 0xFFFFFFFFu);
  ASSERT_EQ(reread.enumValue(kKey, 2, v), RegistryStatus::Ok);
  EXPECT_EQ(v.type, RegistryType::Binary);
  EXPECT_EQ(v.bytes, (std::vector<uint8_t>{0x00, 0x7F, 0xFF}));
  ASSERT_EQ(reread.enumValue(kKey, 3, v), RegistryStatus::Ok);
  EXPECT_EQ(v.text, awkward);
  // One past the last value answers NoMoreItems, while an unknown key answers NotFound.
  EXPECT_EQ(reread.enumValue(kKey, 4, v), RegistryStatus::NoMoreItems);
  EXPECT_EQ(reread.enumValue("SOFTWARE\\Other", 0, v), RegistryStatus::NotFound);
  EXPECT_TRUE(debug.lines().empty());
  // Writes go through a temporary file that is renamed: nothing else is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(RegistryTest, GetStringReportsTheBufferItNeedsAndTheWrongType) {
  Registry registry(file());
  ASSERT_TRUE(registry.setString(kKey, u"Name", u"abcd"));
  ASSERT_TRUE(registry.setDword(kKey, u"Number", 5));
  char16_t buffer[8];
  size_t needed = 0;
  // needed counts the terminator: "abcd" takes 5 units, so a buffer of 4 is too small and 5 fits.
  EXPECT_EQ(registry.getString(kKey, u"Name", buffer, 4, &needed), RegistryStatus::InsufficientBuffer);
  EXPECT_EQ(needed, 5u);
  ASSERT_EQ(registry.getString(kKey, u"name", buffer, 5), RegistryStatus::Ok);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  // A value of another type gives WrongType rather than being converted.
  EXPECT_EQ(registry.getString(kKey, u"Number", buffer, 8), RegistryStatus::WrongType);
  EXPECT_EQ(registry.getString(kKey, u"Missing", buffer, 8), RegistryStatus::NotFound);
}

TEST_F(RegistryTest, ReadsAHandWrittenFileAndNoticesLaterEdits) {
  // The file is a "zarn-registry 1" header followed by tab-separated key and value lines. The
  // doubled backslash in the file stands for one backslash, and the text is read as UTF-8 into
  // UTF-16.
  writeFile(file(), "zarn-registry 1\nkey\tSOFTWARE\\Test\\Key\\\nsz\tName\tcaf\xC3\xA9 \\\\x\n");
  Registry registry(file());
  char16_t buffer[16];
  ASSERT_EQ(registry.getString(kKey, u"Name", buffer, 16), RegistryStatus::Ok);
  EXPECT_EQ(std::u16string(buffer), u"caf\u00e9 \\x");
  // The object is not reopened, yet the next read sees the new contents; the key line there also
  // lacks the trailing backslash.
  writeFile(file(), "zarn-registry 1\nkey\tSOFTWARE\\Test\\Key\nsz\tName\tchanged on disk\n");
  ASSERT_EQ(registry.getString(kKey, u"Name", buffer, 16), RegistryStatus::Ok);
  EXPECT_EQ(std::u16string(buffer), u"changed on disk");
}

TEST_F(RegistryTest, BadFileIsReportedInOneLineTreatedAsEmptyAndNeverOverwritten) {
  struct Case {
    const char* contents;
    const char* reason;
  };
  const Case cases[] = {
      {"", "empty"},
      {"not a registry\n", "does not begin with"},
      {"zarn-registry 1\nsz\tName\tvalue\n", "line 2: value before any key"},
      {"zarn-registry 1\nkey\tA\nsz\tName\n", "line 3: bad value record"},
      {"zarn-registry 1\nkey\tA\nsz\tName\tbad \\q escape\n", "line 3: bad string data"},
      {"zarn-registry 1\nkey\tA\nsz\tName\t\xC3\n", "line 3: bad string data"},
      {"zarn-registry 1\nkey\tA\ndword\tN\t4294967296\n", "line 3: bad dword data"},
      {"zarn-registry 1\nkey\tA\nbinary\tB\tabc\n", "line 3: bad binary data"},
      {"zarn-registry 1\nkey\tA\nqword\tQ\t1\n", "line 3: unknown record type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    writeFile(file(), c.contents);
    debug.lines().clear();
    // Each case is loaded by a fresh object, so each one is reported on its own.
    Registry registry(file());
    EXPECT_FALSE(registry.keyExists("A"));
    // Writes fail too while the file is bad, and the file keeps its contents, as the last check
    // shows.
    EXPECT_EQ(registry.createKey("A"), RegistryOpen::Failed);
    EXPECT_FALSE(registry.setString("A", u"Name", u"x"));
    ASSERT_FALSE(debug.lines().empty());
    EXPECT_NE(debug.lines()[0].find(file()), std::string::npos);
    EXPECT_NE(debug.lines()[0].find(c.reason), std::string::npos) << debug.lines()[0];
    EXPECT_NE(debug.lines()[0].find("treated as empty"), std::string::npos);
    // Every logged message is a single line.
    for (const std::string& line : debug.lines()) EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(readFile(file()), c.contents);
  }
}

TEST_F(RegistryTest, UnreadableOrUnwritableFileGivesAMessageNotACrash) {
  // A directory at the file's path cannot be read as a file.
  std::filesystem::create_directory(file());  // a directory where the file should be
  Registry unreadable(file());
  EXPECT_FALSE(unreadable.keyExists(kKey));
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_NE(debug.lines()[0].find("unreadable"), std::string::npos) << debug.lines()[0];

  debug.lines().clear();
  writeFile(dir.path() + "/blocker", "a file, not a directory");
  // The parent of this path is a regular file, so the registry file can never be written.
  Registry unwritable(dir.path() + "/blocker/registry");
  EXPECT_EQ(unwritable.createKey(kKey), RegistryOpen::Failed);
  EXPECT_FALSE(unwritable.keyExists(kKey));
  // The failed create is logged once. The keyExists call that follows adds no line and finds no
  // key in memory either.
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_NE(debug.lines()[0].find("cannot write registry file"), std::string::npos) << debug.lines()[0];
}

TEST_F(RegistryTest, TheMachineRootLivesInTheDeviceDirectory) {
  // The machine root's file is "registry" in the device directory, which the fixture has pointed
  // at its temporary directory.
  Registry& machine = Registry::forRoot(RegistryRoot::LocalMachine);
  EXPECT_EQ(machine.filePath(), file());
  ASSERT_TRUE(machine.setString(kKey, u"Name", u"v"));
  EXPECT_TRUE(std::filesystem::is_regular_file(file()));
}

}  // namespace
