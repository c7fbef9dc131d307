/*
 * Checks the property table's defaults, its copying and overwrite rules, the storage directories
 * built from the root property, trailing-slash handling and the supported feature ids. SetUp and
 * TearDown reset the table, and TearDown also frees the storage directories, so each test sees
 * only the defaults.
 */
#include "host/properties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/storage_dirs.h"

namespace {

// Maps null to the text <null>, so missing values compare as strings.
std::string str(const char* s) { return s ? s : "<null>"; }

class PropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override { props_resetForTest(); }
  void TearDown() override {
    os_freeStorageDirs();
    props_resetForTest();
  }
};

TEST_F(PropertiesTest, DefaultsAnswerBeforeAnySet) {
  struct Case {
    const char* key;
    const char* value;
  };
  // The last two cases show that keys are case-sensitive and that an unset key without a default
  // answers null.
  const Case cases[] = {
      {"file.separator", "\\"},
      {"vm.buildID", "20081016.2.1"},
      {"File.basedir", "/Windows/appdb/"},
      {"File.rootdir", "/Windows/"},
      {"File.localroots", "/"},
      {"com.zarn.imagebufferlimit", "4M"},
      {"fileconn.dir.memorycard.name", "MemoryCard"},
      {"fileconn.dir.memorycard", "file:///Storage Card/"},
      {"file.rootdir", "<null>"},  // keys compare exactly
      {"Ams.local-install-dir", "<null>"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(props_get(c.key)), c.value) << c.key;
  EXPECT_EQ(str(os_getBaseDir()), "/Windows/appdb/");
}

// props_set stores its own copy, so later changes to the caller's buffer do not show. A later set
// replaces an earlier one, the empty string is kept as a value, and a null key or value is refused
// with null.
TEST_F(PropertiesTest, NewestValueWinsAndTheStoredCopyIsIndependent) {
  char value[] = "first";
  const char* stored = props_set("a.key", value);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, value);
  std::strcpy(value, "xxxxx");
  EXPECT_EQ(str(props_get("a.key")), "first");
  props_set("a.key", "second");
  EXPECT_EQ(str(props_get("a.key")), "second");
  props_set("File.basedir", "/elsewhere/");
  EXPECT_EQ(str(os_getBaseDir()), "/elsewhere/");
  props_set("empty", "");
  EXPECT_EQ(str(props_get("empty")), "");
  EXPECT_EQ(props_set(nullptr, "v"), nullptr);
  EXPECT_EQ(props_set("k", nullptr), nullptr);
  EXPECT_EQ(props_get(nullptr), nullptr);
}

// Each case sets some of the three properties, builds the directories and checks four properties
// and the host's copies; for instance both / and no root lead to the default root, and an empty
// root becomes /.
TEST_F(PropertiesTest, StorageDirectoriesFollowTheRootAndKeepWhatIsSet) {
  struct Case {
    const char* rootdir;  // null: the default
    const char* basedir;
    const char* localInstall;
    const char* root, *base, *local, *pending;  // properties afterwards
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "/Windows/", "/Windows/appdb/", "/Windows/LocalInstall/",
       "/Windows/PendingInstall/"},
      {"/", nullptr, nullptr, "/Windows/", "/Windows/appdb/", "/Windows/LocalInstall/",
       "/Windows/PendingInstall/"},
      {"/Data", "/Installed/", nullptr, "/Data/", "/Data/appdb/", "/Data/LocalInstall/", "/Data/PendingInstall/"},
      {"\\Data\\", "/Other", "/Mine/", "\\Data\\", "/Other", "/Mine/", "\\Data\\PendingInstall/"},
      {"", nullptr, nullptr, "/", "/Windows/appdb/", "/LocalInstall/", "/PendingInstall/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.rootdir));
    props_resetForTest();
    if (c.rootdir) props_set("File.rootdir", c.rootdir);
    if (c.basedir) props_set("File.basedir", c.basedir);
    if (c.localInstall) props_set("Ams.local-install-dir", c.localInstall);
    os_initStorageDirs();
    EXPECT_EQ(str(props_get("File.rootdir")), c.root);
    EXPECT_EQ(str(props_get("File.basedir")), c.base);
    EXPECT_EQ(str(props_get("Ams.local-install-dir")), c.local);
    EXPECT_EQ(str(props_get("Ams.pending-install-dir")), c.pending);
    // The host's copies all end in a separator.
    StorageDirs dirs = os_getStorageDirs();
    EXPECT_EQ(str(dirs.root), c.root);
    // The host's base always ends in a separator, so one is added to the expected value when it
    // lacks one, as with /Other.
    std::string base = c.base;
    if (base.back() != '/' && base.back() != '\\') base += '/';
    EXPECT_EQ(str(dirs.base), base);
    EXPECT_EQ(str(dirs.localInstall), c.local);
    EXPECT_EQ(str(dirs.pendingInstall), c.pending);
  }
  // After freeing, the root pointer reads null.
  os_freeStorageDirs();
  EXPECT_EQ(os_getStorageDirs().root, nullptr);
}

TEST_F(PropertiesTest, WithTrailingSlash) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Null and empty both give /, and an existing trailing slash or backslash is kept.
  const Case cases[] = {{nullptr, "/"}, {"", "/"}, {"/a/", "/a/"}, {"\\a\\", "\\a\\"}, {"/a", "/a/"}};
  for (const Case& c : cases) {
    char* result = os_withTrailingSlash(c.in ? strdup(c.in) : nullptr);
    EXPECT_EQ(str(result), c.out);
    std::free(result);
  }
}

TEST_F(PropertiesTest, OnlyFeaturesOneAndSixAreSupported) {
  // Ids from -1 to 20 are checked, and only 1 and 6 answer true.
  for (int id = -1; id <= 20; ++id) EXPECT_EQ(os_isFeatureSupported(id), id == 1 || id == 6) << id;
}

}  // namespace
