/*
 * Tests the storage backend's file functions against a temporary device directory created for each
 * test, checking results against the host file system. Covered are path conversion and length
 * limits, refusal of paths that leave the device directory, listings, UTF-8 names, rename, reads
 * and open flags, and the storage cap (parsing and accounting). Also covered are truncation, the
 * access mask over the application base directory, existence kinds, attributes, sizes, times and
 * name checks. The FileBackend fixture clears properties and storage counts around each test. Its
 * list helper shows the call order a listing needs: file_listOpen fills two words, file_listNext
 * is repeated until it answers 0 or less, then file_listClose.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/properties.h"
#include "native/storage/file_access.h"
#include "native/storage/file_attributes.h"
#include "native/storage/file_entry.h"
#include "native/storage/file_io.h"
#include "native/storage/file_listing.h"
#include "native/storage/native_path.h"
#include "native/storage/storage_cap.h"
#include "native/storage/volume_space.h"
#include "tests/platform/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDeviceDir;
using test_support::writeFile;
using Text = std::u16string;

// Each byte becomes one unit, so only ASCII input comes out as intended; UTF-8 bytes are not
// decoded.
Text text(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }
int32_t len(const Text& t) { return static_cast<int32_t>(t.size()); }

// A fresh device directory, no properties set and the storage counts unread.
class FileBackend : public ::testing::Test {
 protected:
  // Clears properties and storage counts on construction and again on destruction, so a cap set by
  // one test never counts in another.
  FileBackend() {
    props_resetForTest();
    storage_resetForTest();
  }
  ~FileBackend() override {
    props_resetForTest();
    storage_resetForTest();
  }
  // Maps a device path to its host path by prefixing the device directory; no separators are
  // converted.
  std::string real(std::string_view below) const { return device_.path() + std::string(below); }

  // The handle of the opened file, or -1.
  static int32_t open(const Text& path, int32_t flags) {
    int32_t handle = -1;
    // Any nonzero result from file_open answers -1, whatever handle was written.
    return file_open(path.data(), len(path), flags, &handle) == 0 ? handle : -1;
  }
  static int32_t write(int32_t handle, std::string_view bytes) {
    // Answers file_write's result: the byte count on success, -1 on failure (see the cap tests).
    return file_write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  }
  static int64_t available() {
    // Space left under the cap when one is set; the cap tests read it as what writes may still
    // use.
    Text root = u"/";
    return file_availableSize(root.data(), len(root));
  }
  // Every entry of a listing, with the result that ended it.
  static std::vector<Text> list(const Text& prefix, int32_t bufferUnits, int32_t* end) {
    // file_listOpen fills both words. The first is passed by value to every later call, and the
    // second by pointer, so each file_listNext can advance it.
    int32_t words[2] = {0, 0};
    std::vector<Text> names;
    EXPECT_EQ(file_listOpen(prefix.data(), len(prefix), &words[0], &words[1]), 0);
    // The size passed to file_listNext is in bytes, twice the units: a buffer of 8 units is passed
    // as 16.
    std::vector<char16_t> buffer(bufferUnits);
    int32_t n;
    // A positive result is the length in units of the name written to the buffer; 0 ends the
    // listing and -1 reports an error.
    while ((n = file_listNext(prefix.data(), len(prefix), buffer.data(), bufferUnits * 2, words[0], &words[1])) > 0) {
      names.emplace_back(buffer.data(), n);
    }
    *end = n;
    EXPECT_EQ(file_listClose(words[0], words[1]), 0);
    // Sorted, so the cases can compare names whatever order the host lists them in.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDeviceDir device_;
};

TEST(NativePath, ConvertsSeparatorsAndTakesAtMost258Units) {
  char16_t buffer[kNativePathUnits];
  Text path = u"/Windows/appdb/a";
  // The converted path keeps its length; the answer counts units.
  ASSERT_EQ(file_toNativePath(path.data(), len(path), buffer), len(path));
  // Forward slashes become backslashes.
  EXPECT_EQ(Text(buffer), u"\\Windows\\appdb\\a");
  Text longest(258, u'x');
  // 258 units convert, and the terminating 0 goes at index 258, the last slot of the buffer.
  EXPECT_EQ(file_toNativePath(longest.data(), 258, buffer), 258);
  EXPECT_EQ(buffer[258], 0);
  // One unit more is refused with -1.
  EXPECT_EQ(file_toNativePath(longest.data(), 259, buffer), -1);
}

TEST_F(FileBackend, EachFunctionTakesPathsUpToItsLimitAndRefusesLongerOnes) {
  // Paths are "/" + 200 'd' + "/" + a name, so that no host name exceeds 255 bytes.
  const std::string directory = "/" + std::string(200, 'd');
  fs::create_directories(real(directory));
  // What the case writes on the host before calling the function: nothing, a 3-byte file, or an
  // empty directory.
  enum class Prepare { Nothing, File, Directory };
  struct Case {
    const char* function;
    int32_t longest;
    Prepare prepare;
    std::function<bool(const Text&)> works;
  };
  const Case cases[] = {
      {"open", 258, Prepare::File,
       [](const Text& p) { int32_t h = open(p, kOpenRead); return h >= 0 && file_close(h) == 0; }},
      {"size", 258, Prepare::File, [](const Text& p) { return file_size(p.data(), len(p)) == 3; }},
      {"exists", 258, Prepare::File, [](const Text& p) { return file_exists(p.data(), len(p)) == kKindFile; }},
      {"lastModified", 258, Prepare::File, [](const Text& p) { return file_lastModified(p.data(), len(p)) > 0; }},
      {"mkdir", 258, Prepare::Nothing, [](const Text& p) { return file_mkdir(p.data(), len(p)) == 0; }},
      {"delete", 258, Prepare::File, [](const Text& p) { return file_delete(p.data(), len(p)) == 0; }},
      {"rename", 258, Prepare::File,
       [](const Text& p) {
         // The target differs only in its last unit, so it has the same length as the source.
         Text to = p.substr(0, p.size() - 1) + u'Z';
         return file_rename(p.data(), len(p), to.data(), len(to)) == 0;
       }},
      {"setHidden", 258, Prepare::File, [](const Text& p) { return file_setHidden(p.data(), len(p), 1) == 0; }},
      {"setWritable", 258, Prepare::File, [](const Text& p) { return file_setWritable(p.data(), len(p), 0) == 0; }},
      {"setReadable", 258, Prepare::File, [](const Text& p) { return file_setReadable(p.data(), len(p), 1) == 0; }},
      {"canWrite", 258, Prepare::File, [](const Text& p) { return file_canWrite(p.data(), len(p)) == 0; }},
      {"canRead", 258, Prepare::File, [](const Text& p) { return file_canRead(p.data(), len(p)) == 0; }},
      {"totalSize", 258, Prepare::File, [](const Text& p) { return file_totalSize(p.data(), len(p)) > 0; }},
      {"accessMode", 258, Prepare::File,
       [](const Text& p) { return file_accessMode(p.data(), len(p)) == kAccessReadWrite; }},
      {"listOpen", 258, Prepare::Nothing,
       [](const Text& p) { int32_t w0, w1; return file_listOpen(p.data(), len(p), &w0, &w1) == 0; }},
      // The listing, the free-space query and the directory scan keep room for what
      // the device's search patterns append.
      {"listNext", 257, Prepare::File,
       [](const Text& p) { int32_t end; return list(p, 300, &end) == std::vector<Text>{p} && end == 0; }},
      {"volumeFreeSpace", 257, Prepare::File, [](const Text& p) { return file_volumeFreeSpace(p.data(), len(p)) > 0; }},
      {"availableSize", 257, Prepare::File, [](const Text& p) { return file_availableSize(p.data(), len(p)) > 0; }},
      {"sizeOfDirectory", 256, Prepare::Directory,
       [](const Text& p) { return file_sizeOfDirectory(p.data(), len(p), 1) == 0; }},
      {"checkName", 259, Prepare::Nothing, [](const Text& p) { return file_checkName(p.data(), len(p), 1) == 0; }},
  };
  // Each case uses its own letter so its files never collide with another case's; the rename
  // targets end in Z.
  char letter = 'a';
  for (const Case& c : cases) {
    // Every function must work at its limit and fail one unit above it. For example, at 258 the
    // name is 258 - 202 = 56 units long.
    for (int32_t length : {c.longest, c.longest + 1}) {
      std::string path = directory + "/" + std::string(length - 202, letter);
      // The host file is written directly even for the over-long path, so a failure can only come
      // from the function's own limit.
      if (c.prepare == Prepare::File) writeFile(real(path), "abc");
      if (c.prepare == Prepare::Directory) fs::create_directory(real(path));
      EXPECT_EQ(c.works(text(path)), length == c.longest) << c.function << " with " << length << " units";
    }
    ++letter;
  }
}

TEST_F(FileBackend, PathsThatLeaveTheDeviceDirectoryAreRefused) {
  // The device directory lies inside the test directory, with a file beside it.
  std::string device = real("/device");
  fs::create_directories(device);
  // Points the backend at the inner directory; the file checks at the end show that device paths
  // resolve below it.
  setenv("ZARN_DEVICE_DIR", device.c_str(), 1);
  writeFile(real("/outside.txt"), "secret");
  writeFile(device + "/in", "in");
  writeFile(device + "/outside.txt", "inside");  // where a clamped ".." would land
  const Text paths[] = {
      u"/../outside.txt",
      u"../outside.txt",
      u"/a/../../outside.txt",
      u"\\..\\outside.txt",
      u"/x/./../../outside.txt",
      text(real("/outside.txt")),  // a host path is a device path like any other
      u"/etc/passwd",
      Text(u"/in\0x", 5),  // a 0 unit would cut the host path to "/in"
  };
  for (const Text& p : paths) {
    std::string shown(p.begin(), p.end());
    Text stolen = u"/stolen";
    // Each refused path reads as missing and makes every function fail, writing ones included.
    EXPECT_EQ(file_exists(p.data(), len(p)), kKindMissing) << shown;
    EXPECT_EQ(file_size(p.data(), len(p)), -1) << shown;
    EXPECT_EQ(open(p, kOpenRead), -1) << shown;
    EXPECT_EQ(open(p, kOpenRead | kOpenWrite), -1) << shown;
    EXPECT_EQ(file_mkdir(p.data(), len(p)), -1) << shown;
    EXPECT_EQ(file_delete(p.data(), len(p)), -1) << shown;
    EXPECT_EQ(file_rename(p.data(), len(p), stolen.data(), len(stolen)), -1) << shown;
    EXPECT_EQ(file_lastModified(p.data(), len(p)), -1) << shown;
  }
  // The file beside the device directory is untouched.
  EXPECT_EQ(readFile(real("/outside.txt")), "secret");
  EXPECT_EQ(readFile(device + "/outside.txt"), "inside");
  // The device directory still holds only its two files, so no refused mkdir, open or rename
  // created anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(device), fs::directory_iterator()), 2);
  // A ".." that stays inside the device is accepted: "/x/../in" resolves to "/in" although "/x"
  // does not exist.
  Text inside = u"/x/../in";
  EXPECT_EQ(file_exists(inside.data(), len(inside)), kKindFile);
  // The device's root itself can be neither removed nor moved.
  for (const Text& root : {Text(u"/"), Text(u""), Text(u"/x/..")}) {
    Text to = u"/moved";
    // Deleting or renaming the root fails whether it is given as "/", as an empty path, or as
    // "/x/..".
    EXPECT_EQ(file_delete(root.data(), len(root)), -1);
    EXPECT_EQ(file_rename(root.data(), len(root), to.data(), len(to)), -1);
  }
  EXPECT_TRUE(fs::is_directory(device));
}

TEST_F(FileBackend, ListingGivesTheMatchingEntriesOfOneDirectory) {
  writeFile(real("/dir/abc.txt"), "1");
  writeFile(real("/dir/abd/inner.txt"), "2");
  writeFile(real("/dir/xyz.txt"), "3");
  fs::create_directories(real("/dir/sub"));
  struct Case {
    Text prefix;
    int32_t bufferUnits;
    std::vector<Text> names;
    int32_t end;
  };
  const Case cases[] = {
      {u"dir/ab", 100, {u"dir/abc.txt", u"dir/abd/"}, 0},
      {u"/dir/ab", 100, {u"/dir/abc.txt", u"/dir/abd/"}, 0},
      {u"dir/", 100, {u"dir/abc.txt", u"dir/abd/", u"dir/sub/", u"dir/xyz.txt"}, 0},
      {u"dir/zz", 100, {}, 0},
      {u"dir/ab", 8, {u"dir/abd/"}, 0},  // "dir/abc.txt" does not fit and is passed over
      {u"nodir/a", 100, {}, -1},
  };
  for (const Case& c : cases) {
    int32_t end;
    EXPECT_EQ(list(c.prefix, c.bufferUnits, &end), c.names) << std::string(c.prefix.begin(), c.prefix.end());
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(FileBackend, NamesAreUtf8OnTheHostAndComeBackUnchanged) {
  // The last character lies outside the BMP and takes two UTF-16 units.
  const Text name = u"/d/\u00e9\u20ac\U0001F600";
  fs::create_directories(real("/d"));
  int32_t handle = open(name, kOpenWrite);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(file_close(handle), 0);
  // On the host the name is the UTF-8 encoding of the same three characters.
  EXPECT_TRUE(fs::exists(real("/d/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")));
  int32_t end;
  // The listing turns the host name back into the same units.
  EXPECT_EQ(list(u"/d/", 100, &end), std::vector<Text>{name});
}

TEST_F(FileBackend, RenameOntoAnExistingNameFailsAndTouchesNeither) {
  writeFile(real("/a.txt"), "first");
  writeFile(real("/b.txt"), "second");
  fs::create_directories(real("/dir"));
  // An existing file, a directory given with or without "/", and the source itself are each
  // refused, and nothing on disk changes.
  for (const Text& target : {Text(u"/b.txt"), Text(u"/dir"), Text(u"/dir/"), Text(u"/a.txt")}) {
    Text from = u"/a.txt";
    EXPECT_EQ(file_rename(from.data(), len(from), target.data(), len(target)), -1);
    EXPECT_EQ(readFile(real("/a.txt")), "first");
    EXPECT_EQ(readFile(real("/b.txt")), "second");
    EXPECT_TRUE(fs::is_directory(real("/dir")) && fs::is_empty(real("/dir")));
  }
  Text from = u"/a.txt", to = u"/dir/c.txt";
  // Moving into an existing directory under a new name works and removes the old name.
  EXPECT_EQ(file_rename(from.data(), len(from), to.data(), len(to)), 0);
  EXPECT_EQ(readFile(real("/dir/c.txt")), "first");
  EXPECT_FALSE(fs::exists(real("/a.txt")));
}

TEST_F(FileBackend, ReadsEndWithMinus3AndOpeningFollowsTheFlags) {
  writeFile(real("/three"), "abc");
  writeFile(real("/empty"), "");
  fs::create_directories(real("/dir"));
  int32_t handle = open(u"/three", kOpenRead);
  ASSERT_GE(handle, 0);
  uint8_t buffer[10];
  EXPECT_EQ(file_read(handle, buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, buffer + 3), "abc");
  // A read at the end answers kEndOfFile, not 0.
  EXPECT_EQ(file_read(handle, buffer, 10), kEndOfFile);
  EXPECT_EQ(write(handle, "x"), -1);  // opened for reading only
  EXPECT_EQ(file_close(handle), 0);
  handle = open(u"/empty", kOpenRead);
  // An empty file answers kEndOfFile on its first read.
  EXPECT_EQ(file_read(handle, buffer, 10), kEndOfFile);
  EXPECT_EQ(file_close(handle), 0);

  struct Case {
    const char16_t* path;
    int32_t flags;
    bool opens;
  };
  // Flags 0 open nothing, and a directory cannot be opened. Writing creates a missing file but not
  // a missing parent directory.
  const Case cases[] = {
      {u"/three", 0, false},           {u"/missing", kOpenRead, false},
      {u"/dir", kOpenRead, false},     {u"/dir/", kOpenWrite, false},
      {u"/new", kOpenWrite, true},     {u"/nodir/new", kOpenWrite, false},
      {u"/three", kOpenRead | kOpenWrite, true},
  };
  for (const Case& c : cases) {
    handle = open(c.path, c.flags);
    EXPECT_EQ(handle >= 0, c.opens) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    if (handle >= 0) {
      EXPECT_EQ(file_close(handle), 0);
    }
  }
  EXPECT_EQ(readFile(real("/three")), "abc");  // opening for writing keeps the content
  EXPECT_TRUE(fs::exists(real("/new")));
}

TEST(StorageCap, ParsesBytesKilobytesAndMegabytes) {
  struct Case {
    const char* value;
    int32_t cap;
  };
  const Case cases[] = {
      {"2M", 2097152}, {"1k", 1024},   {"100", 100},  {"2047M", 2047 << 20}, {"0", -1},
      {"-5", -1},      {"12X", -1},    {"4096M", -1}, {"2048M", -1},         {"99999999999", -1},
      {"", -1},        {nullptr, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(storage_parseCap(c.value), c.cap) << (c.value ? c.value : "null");
}

TEST_F(FileBackend, WritesBeyondTheCapFailWithoutChangingTheFile) {
  fs::create_directories(real("/Windows/appdb"));
  props_set("File.maxStorageSize", "100");
  Text root = u"/";
  // The file system has more free space than 100 bytes, so both queries answer the cap.
  EXPECT_EQ(available(), 100);  // the volume has more room than the cap
  EXPECT_EQ(file_totalSize(root.data(), len(root)), 100);

  int32_t handle = open(u"/f", kOpenRead | kOpenWrite);
  ASSERT_GE(handle, 0);
  // A write larger than the whole cap fails outright and writes nothing.
  EXPECT_EQ(write(handle, std::string(101, 'x')), -1);
  EXPECT_EQ(readFile(real("/f")), "");
  EXPECT_EQ(write(handle, std::string(60, 'a')), 60);
  // 60 written plus 41 is 101, one byte over the cap of 100, so nothing of it is written.
  EXPECT_EQ(write(handle, std::string(41, 'b')), -1);
  EXPECT_EQ(readFile(real("/f")), std::string(60, 'a'));
  // 60 + 40 fills the cap exactly, leaving 0 available.
  EXPECT_EQ(write(handle, std::string(40, 'c')), 40);  // the position stayed at 60
  EXPECT_EQ(available(), 0);
  EXPECT_EQ(file_seek(handle, 0), 0);
  EXPECT_EQ(write(handle, std::string(100, 'd')), 100);  // overwriting needs no room
  EXPECT_EQ(readFile(real("/f")), std::string(100, 'd'));
  EXPECT_EQ(file_close(handle), 0);
}

TEST_F(FileBackend, AWriteThatFailsHalfWayLeavesTheFileAndTheCountAsTheyWere) {
  props_set("File.maxStorageSize", "1000");
  writeFile(real("/f"), "0123456789");
  int32_t handle = open(u"/f", kOpenWrite);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(file_seek(handle, 5), 0);
  // The host lets the file grow to 50 bytes only: the write stops after 45 of its 100.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit limited = old;
  limited.rlim_cur = 50;
  setrlimit(RLIMIT_FSIZE, &limited);
  int32_t result = write(handle, std::string(100, 'x'));
  // The old limit is put back at once, before any check can fail and leave it in force.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, -1);
  // The 45 bytes written before the stop are gone: the file keeps its 10 bytes.
  EXPECT_EQ(fs::file_size(real("/f")), 10u);
  // Nothing was counted: the failed write left all 1000 bytes available, and the 10 bytes written
  // on the host were never counted.
  EXPECT_EQ(available(), 1000);
  EXPECT_EQ(write(handle, "ab"), 2);  // at 5, where the failed write began
  EXPECT_EQ(file_close(handle), 0);
  EXPECT_EQ(readFile(real("/f")).substr(0, 7), "01234ab");
}

TEST_F(FileBackend, SeekingPastTheEndGrowsTheFileAndCountsAgainstTheCap) {
  props_set("File.maxStorageSize", "10000");
  int32_t handle = open(u"/f", kOpenRead | kOpenWrite);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(write(handle, "abc"), 3);
  // Seeking from 3 to 1003 grows the file to 1003 bytes, all of them counted against the cap.
  EXPECT_EQ(file_seek(handle, 1003), 0);
  EXPECT_EQ(fs::file_size(real("/f")), 1003u);
  EXPECT_EQ(available(), 10000 - 1003);
  EXPECT_EQ(file_seek(handle, 10001), -1);  // one byte more than the cap holds
  EXPECT_EQ(fs::file_size(real("/f")), 1003u);
  // A negative position is refused, and the position stays where it was.
  EXPECT_EQ(file_seek(handle, -1), -1);
  EXPECT_EQ(write(handle, "z"), 1);  // still at 1003
  std::string contents = readFile(real("/f"));
  // The gap between the first write and the seek target reads back as zero bytes.
  EXPECT_EQ(contents, "abc" + std::string(1000, '\0') + "z");
  // One more byte at 1003 brings the count to 1004.
  EXPECT_EQ(available(), 10000 - 1004);
  EXPECT_EQ(file_close(handle), 0);
}

TEST_F(FileBackend, SpaceComesBackOnTruncateAndDeleteButNeverBeyondTheCap) {
  // Written on the host before the cap was set, so the 500 bytes were never counted.
  writeFile(real("/old"), std::string(500, 'o'));  // stored before counting began
  props_set("File.maxStorageSize", "100");
  int32_t handle = open(u"/f", kOpenWrite);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(write(handle, std::string(80, 'a')), 80);
  // Truncating 80 bytes to 30 gives back 50: 100 - 30 = 70 available.
  EXPECT_EQ(file_truncate(handle, 30), 0);
  EXPECT_EQ(available(), 70);
  EXPECT_EQ(file_close(handle), 0);
  Text f = u"/f", old = u"/old";
  // Deleting /f gives back its 30 bytes, restoring the full 100.
  EXPECT_EQ(file_delete(f.data(), len(f)), 0);
  EXPECT_EQ(available(), 100);
  // Deleting the uncounted 500 bytes would give 600, but availability stays at the cap.
  EXPECT_EQ(file_delete(old.data(), len(old)), 0);
  EXPECT_EQ(available(), 100);
}

TEST_F(FileBackend, TruncateKeepsAPositionInsideAndMovesOneBeyondToTheNewEnd) {
  struct Case {
    int32_t position;
    int32_t length;
    const char* after;  // the file after truncating and writing "X"
  };
  // Position 2 lies inside the new length 5 and stays, giving "01X34". Positions 8 and 5 are not
  // inside it and move to 5, giving "01234X".
  const Case cases[] = {{2, 5, "01X34"}, {8, 5, "01234X"}, {5, 5, "01234X"}};
  for (const Case& c : cases) {
    writeFile(real("/f"), "0123456789");
    int32_t handle = open(u"/f", kOpenRead | kOpenWrite);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(file_seek(handle, c.position), 0);
    EXPECT_EQ(file_truncate(handle, c.length), 0);
    EXPECT_EQ(write(handle, "X"), 1);
    EXPECT_EQ(file_close(handle), 0);
    EXPECT_EQ(readFile(real("/f")), c.after) << c.position << " " << c.length;
  }
}

TEST_F(FileBackend, AccessMaskRefusesTheBaseDirectoryAndEverythingBelowIt) {
  struct Case {
    Text path;
    int32_t mask;
  };
  const Case cases[] = {
      {u"/Windows/appdb/", kAccessNone},
      {u"/Windows/appdb", kAccessNone},
      {u"\\windows\\APPDB\\suite1\\app.jar", kAccessNone},
      {u"/Windows/appdb/_policy.txt", kAccessNone},
      {u"//Windows/./tmp/../appdb/x", kAccessNone},
      {u"/Windows/appdbx/", kAccessReadWrite},
      {u"/Windows/app", kAccessReadWrite},
      {u"/Windows/", kAccessReadWrite},
      {u"/Windows/appdb/../x", kAccessReadWrite},
      {u"/Storage Card/a", kAccessReadWrite},
      {u"/../Windows/appdb/", kAccessNone},    // refused paths get nothing
      {Text(259, u'a'), kAccessNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_accessMode(c.path.data(), len(c.path)), c.mask) << std::string(c.path.begin(), c.path.end());
  }
  // The File.basedir property replaces the default base directory, so the old one becomes
  // read-write.
  props_set("File.basedir", "\\Data\\ams\\");
  Text below = u"/data/AMS/x", beside = u"/Windows/appdb/x";
  EXPECT_EQ(file_accessMode(below.data(), len(below)), kAccessNone);
  EXPECT_EQ(file_accessMode(beside.data(), len(beside)), kAccessReadWrite);
}

TEST_F(FileBackend, ExistsTellsTheKindAndIgnoresATrailingSeparator) {
  writeFile(real("/dir/f.txt"), "x");
  struct Case {
    const char16_t* path;
    int32_t kind;
  };
  const Case cases[] = {
      {u"/dir", kKindDirectory}, {u"/dir/", kKindDirectory},  {u"\\dir\\", kKindDirectory},
      {u"/", kKindDirectory},    {u"/dir/f.txt", kKindFile},  {u"/dir/f.txt/", kKindFile},
      {u"/missing", kKindMissing}, {u"/dir/f.txt/x", kKindMissing},
  };
  for (const Case& c : cases) {
    Text p = c.path;
    EXPECT_EQ(file_exists(p.data(), len(p)), c.kind) << std::string(p.begin(), p.end());
  }
}

TEST_F(FileBackend, HiddenAndReadOnlyAttributesAreSetAndRead) {
  writeFile(real("/f"), "x");
  fs::create_directories(real("/d"));
  for (const Text& p : {Text(u"/f"), Text(u"/d/")}) {
    // isHidden and canWrite answer 0 for yes and -1 for no, the same for a file and for a
    // directory given with a trailing separator.
    EXPECT_EQ(file_isHidden(p.data(), len(p)), -1);
    EXPECT_EQ(file_setHidden(p.data(), len(p), 1), 0);
    EXPECT_EQ(file_isHidden(p.data(), len(p)), 0);
    EXPECT_EQ(file_setHidden(p.data(), len(p), 0), 0);
    EXPECT_EQ(file_isHidden(p.data(), len(p)), -1);
    EXPECT_EQ(file_canWrite(p.data(), len(p)), 0);
    EXPECT_EQ(file_setWritable(p.data(), len(p), 0), 0);
    EXPECT_EQ(file_canWrite(p.data(), len(p)), -1);
    EXPECT_EQ(file_setWritable(p.data(), len(p), 1), 0);
    EXPECT_EQ(file_canWrite(p.data(), len(p)), 0);
  }
  Text missing = u"/missing";
  // On a missing path, every setter and query answers -1.
  EXPECT_EQ(file_setHidden(missing.data(), len(missing), 1), -1);
  EXPECT_EQ(file_setWritable(missing.data(), len(missing), 1), -1);
  EXPECT_EQ(file_canWrite(missing.data(), len(missing)), -1);
  EXPECT_EQ(file_isHidden(missing.data(), len(missing)), -1);
}

TEST_F(FileBackend, SizesAndTimesOfFilesAndDirectories) {
  writeFile(real("/t/a"), "abc");
  writeFile(real("/t/sub/b"), "12345");
  writeFile(real("/t/sub/deep/c"), "1234567");
  fs::create_directories(real("/t/empty"));
  struct Case {
    const char16_t* path;
    int32_t includeSubDirectories;
    int64_t size;
  };
  const Case cases[] = {
      {u"/t", 1, 15}, {u"/t/", 1, 15}, {u"/t", 0, 3}, {u"/t/empty", 1, 0}, {u"/nothing", 1, -1}, {u"/t/a", 1, -1},
  };
  for (const Case& c : cases) {
    Text p = c.path;
    EXPECT_EQ(file_sizeOfDirectory(p.data(), len(p), c.includeSubDirectories), c.size)
        << std::string(p.begin(), p.end()) << " " << c.includeSubDirectories;
  }
  Text a = u"/t/a", dir = u"/t", missing = u"/nothing";
  EXPECT_EQ(file_size(a.data(), len(a)), 3);
  // file_size refuses a directory.
  EXPECT_EQ(file_size(dir.data(), len(dir)), -1);
  // UTIME_OMIT keeps the access time; the modification time becomes 1234567890 s plus 123000000
  // ns.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 123000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, real("/t/a").c_str(), times, 0), 0);
  // 1234567890 s and 123 ms read back as 1234567890123 milliseconds.
  EXPECT_EQ(file_lastModified(a.data(), len(a)), 1234567890123);
  EXPECT_EQ(file_lastModified(missing.data(), len(missing)), -1);
}

TEST(FileCheckName, AcceptsOnlyWhatTheDeviceCanName) {
  struct Case {
    Text name;
    int32_t mode;
    int32_t result;
  };
  const Case cases[] = {
      {u"/Storage Card/a.txt", 1, 0}, {u"C:/a", 1, 0},      {u"a*", kCheckListFilter, 0},
      {u"a*", 1, -1},                 {u"a*", 2, -1},       {u"a\\b", 1, -1},
      {u"ab:c", 1, -1},               {Text(u"a\0b", 3), 1, -1}, {u"", 1, -1},
      {Text(259, u'n'), 1, 0},        {Text(260, u'n'), 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_checkName(c.name.data(), len(c.name), c.mode), c.result)
        << std::string(c.name.begin(), c.name.end()) << " mode " << c.mode;
  }
}

}  // namespace
