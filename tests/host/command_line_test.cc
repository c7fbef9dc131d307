/*
 * Checks how a command line is split into words and how the host options parser consumes its own
 * options. wince_splitCommandLine always puts the program name first and splits at blanks and line
 * feeds, keeping double-quoted words together. wince_commandLineFromArgs must build a line that
 * splits back into the same words. The HostOptionsTest fixture resets the property store and the
 * platform handoff state before each test. It feeds words through os_parseOptions, which answers
 * the words left for the virtual machine and sets heap size, properties and display orientation
 * along the way.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/properties.h"
#include "platform/handoff_recorder.h"

namespace {

using Words = std::vector<std::u16string>;

// Each case pairs a raw line with the words expected, program name included, so even an empty line
// yields the program name alone.
TEST(CommandLine, SplitsAtBlanksAndLineFeedsWithQuotedWords) {
  struct Case {
    std::u16string line;
    Words expected;
  };
  const Case cases[] = {
      {u"a \"b c\" d", {u"zarn.exe", u"a", u"b c", u"d"}},
      {u"a \"b c", {u"zarn.exe", u"a"}},  // no closing quote: the quoted part is dropped
      {u"  a\n\nb  ", {u"zarn.exe", u"a", u"b"}},
      {u"a\tb", {u"zarn.exe", u"a\tb"}},  // a tab is an ordinary character
      {u"\"\" x", {u"zarn.exe", u"", u"x"}},
      {u"", {u"zarn.exe"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wince_splitCommandLine(c.line, kProgramName), c.expected);
  }
}

// The words are named wa, wb and so on up to wy. With a limit of 20 words including the program
// name, the last word kept is ws, the 19th argument.
TEST(CommandLine, KeepsTheProgramNameAndTheFirst19Of25Words) {
  std::u16string line;
  for (int i = 0; i < 25; i++) line += u"w" + std::u16string(1, u'a' + i) + u" ";
  Words words = wince_splitCommandLine(line, kProgramName);
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(words.front(), u"zarn.exe");
  EXPECT_EQ(words[1], u"wa");
  EXPECT_EQ(words.back(), u"ws");
}

TEST(CommandLine, ProcessArgumentsSplitBackToTheSameWords) {
  // argv[0] is replaced by kProgramName. The empty word, the blank and the line feed inside words
  // must survive the round trip. UTF-8 is decoded to UTF-16, and the invalid byte 0xFF becomes
  // U+FFFD.
  const char* argv[] = {"/usr/bin/zarn", "-run", "My Suite", "", "x\ny", "caf\xC3\xA9", "bad\xFF"};
  std::u16string line = wince_commandLineFromArgs(7, argv);
  EXPECT_EQ(wince_splitCommandLine(line, kProgramName),
            (Words{u"zarn.exe", u"-run", u"My Suite", u"", u"x\ny", u"caf\u00e9", u"bad\uFFFD"}));
}

class HostOptionsTest : public ::testing::Test {
 protected:
  // os_heapSize starts at kUnchanged so that a rejected -heapsize value shows up as the value
  // being left alone.
  void SetUp() override {
    props_resetForTest();
    platform::handoffResetForTest();
    os_heapSize = kUnchanged;
  }
  void TearDown() override {
    props_resetForTest();
    os_heapSize = 0;
  }

  // Parses zarn.exe followed by words; answers the words passed on.
  std::vector<std::string> parse(std::vector<std::string> words) {
    // The parser expects argv[0] to be the program name, so it is added here rather than by each
    // test.
    words.insert(words.begin(), "zarn.exe");
    std::vector<char*> vector;
    // These pointers point into the strings of words, which stay alive until parse returns, after
    // the results have been copied.
    for (std::string& w : words) vector.push_back(w.data());
    int32_t count = -1;
    // The answered array comes from the parser and is released here with free, once its strings
    // have been copied into result.
    char** passed = os_parseOptions(static_cast<int32_t>(vector.size()), vector.data(), &count);
    std::vector<std::string> result(passed, passed + count);
    free(passed);
    return result;
  }

  // Maps an absent property to "<null>" so that expectations can compare plain strings.
  static std::string property(const char* key) {
    const char* value = props_get(key);
    return value ? value : "<null>";
  }

  static constexpr uint32_t kUnchanged = 12345;
};

// Traced from the cases: 100 and 2k (2048) are raised to the floor of 307200, and 9M is cut to the
// ceiling of 8388608. K and M are case-insensitive multipliers of 1024 and 1048576. Zero,
// negative, non-numeric, trailing-garbage and overflowing values leave os_heapSize as it was.
TEST_F(HostOptionsTest, HeapSizeIsScaledAndClampedAndBadValuesChangeNothing) {
  struct Case {
    const char* value;
    uint32_t expected;
  };
  const Case cases[] = {
      {"100", 307200},       {"9M", 8388608},      {"512K", 524288},   {"2k", 307200},
      {"1m", 1048576},       {"0", kUnchanged},    {"-5", kUnchanged}, {"abc", kUnchanged},
      {"3000000M", kUnchanged}, {"12x", kUnchanged}, {"99999999999", kUnchanged},
  };
  for (const Case& c : cases) {
    os_heapSize = kUnchanged;
    // Both the option and its value are consumed, whether or not the value is accepted.
    EXPECT_TRUE(parse({"-heapsize", c.value}).empty()) << c.value;
    EXPECT_EQ(os_heapSize, c.expected) << c.value;
  }
}

// -Da=b=c splits at the first '=', so the value keeps the second one. An empty name, an empty
// value, a missing '=' and a bare -D set nothing, yet all five words are consumed.
TEST_F(HostOptionsTest, DefineSetsAPropertyOnlyWithANameAndAValue) {
  EXPECT_TRUE(parse({"-Da=b=c", "-D=x", "-Dy=", "-Dz", "-D"}).empty());
  EXPECT_EQ(property("a"), "b=c");
  EXPECT_EQ(property(""), "<null>");
  EXPECT_EQ(property("y"), "<null>");
  EXPECT_EQ(property("z"), "<null>");
}

// -tck and -autotest both store the following word as TCKRunnerMIDP.URL and select
// com.zarn.ams.TCKRunner as the manager.
TEST_F(HostOptionsTest, TestRunnerOptionsSelectTheRunner) {
  parse({"-tck", "http://h/t"});
  EXPECT_EQ(property("TCKRunnerMIDP.URL"), "http://h/t");
  EXPECT_EQ(property("com.zarn.ams.Main.manager"), "com.zarn.ams.TCKRunner");
  EXPECT_EQ(property("TCKRunnerMIDP.single"), "<null>");

  // Resetting between parses stops properties from the previous option from satisfying the next
  // expectations.
  props_resetForTest();
  parse({"-tck1"});  // last argument: no URL, but still a single test
  EXPECT_EQ(property("TCKRunnerMIDP.single"), "1");
  EXPECT_EQ(property("TCKRunnerMIDP.URL"), "<null>");
  // Without a URL the manager property stays com.zarn.ams.Manager rather than the TCK runner.
  EXPECT_EQ(property("com.zarn.ams.Main.manager"), "com.zarn.ams.Manager");

  props_resetForTest();
  parse({"-autotest", "http://h/a"});
  EXPECT_EQ(property("TCKRunnerMIDP.URL"), "http://h/a");
}

// -heapsize, -orientation and their values are removed, as is -D. Everything else keeps its order,
// including the URL after -ginstall.
TEST_F(HostOptionsTest, OtherArgumentsPassOnInOrder) {
  EXPECT_EQ(parse({"-ginstall", "http://h/a.jad", "-heapsize", "1M", "-Xexcept", "-Dp=q",
                   "-orientation", "90", "last"}),
            (std::vector<std::string>{"-ginstall", "http://h/a.jad", "-Xexcept", "last"}));
  EXPECT_EQ(property("p"), "q");
  // 90 degrees is stored as one quarter turn.
  EXPECT_EQ(platform::handoffDisplayOrientation(), 1);
  EXPECT_EQ(parse({"-heapsize"}), std::vector<std::string>{});  // option without its value
}

TEST_F(HostOptionsTest, OrientationTakesOnlyQuarterTurns) {
  struct Case {
    const char* value;
    int quarterTurns;
  };
  // Starting from 90 degrees each time; a bad value leaves it there.
  const Case cases[] = {{"270", 3}, {"0", 0}, {"45", 1}, {"abc", 1}, {"90x", 1}, {"", 1}};
  // Orientation is put back to one quarter turn before each case, so the expected value shows
  // whether the option changed it.
  for (const Case& c : cases) {
    platform::handoffSetDisplayOrientation(1);
    parse({"-orientation", c.value});
    EXPECT_EQ(platform::handoffDisplayOrientation(), c.quarterTurns) << c.value;
  }
}

// -help prints the usage text to stdout and is itself consumed. Parsing then continues, so -run is
// still passed on.
TEST_F(HostOptionsTest, HelpPrintsTheUsageTextAndGoesOn) {
  testing::internal::CaptureStdout();
  std::vector<std::string> passed = parse({"-help", "-run"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Usage:\n"
            "-tck <url> or -autotest <url>  Start the TCKRunner with the given URL.\n"
            "-tck1 <url>         Same as -tck, but only run 1 test.\n"
            "-D<name>=<value>    Set java system property\n"
            "Other arguments are passed to the VM and AMS. See Zarn Ams doumentation.\n");
  EXPECT_EQ(passed, std::vector<std::string>{"-run"});
}

}  // namespace
