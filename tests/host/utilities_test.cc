/*
 * Covers the host's small utilities: UTF-16 conversions to Latin-1, single bytes and modified
 * UTF-8, ASCII widening, CRC-32, console and fatal-error output captured through DebugCapture,
 * assertions, the host clock under shifted tick and wall-clock offsets, browser and phone
 * hand-offs seen through the platform recorder, screen rotation, the menu toggle and the
 * instruction-cache flush. Each fixture resets the global state it touches in both SetUp and
 * TearDown, because clock offsets, properties and the hand-off record outlive a single test.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console.h"
#include "host/crc32.h"
#include "host/fatal_error.h"
#include "host/handoff.h"
#include "host/host_clock.h"
#include "host/instruction_cache.h"
#include "host/properties.h"
#include "host/text_convert.h"
#include "platform/clock.h"
#include "platform/handoff_recorder.h"
#include "tests/platform/test_support.h"

using test_support::DebugCapture;

namespace {

// Copies exactly n bytes, embedded zeros included.
std::string bytes(const char* buffer, size_t n) { return std::string(buffer, n); }

// Per the table, a character above 0xFF and an embedded zero both become '?'. Size 0 writes
// nothing and answers the size needed, 3 for two characters plus terminator. A nonzero size that
// is too small writes what fits plus a terminator and answers -1.
TEST(TextConvert, Latin1ReplacesWhatItCannotHoldAndReportsTruncation) {
  struct Case {
    std::u16string text;
    int32_t size;
    std::string written;  // including the terminator
    int32_t answer;
  };
  const Case cases[] = {
      {u"\u00e9\u20ac", 3, std::string("\xE9?\0", 3), 3},
      {u"\u00e9\u20ac", 2, std::string("\xE9\0", 2), -1},
      {u"\u00e9\u20ac", 1, std::string("\0", 1), -1},
      {u"\u00e9\u20ac", 0, "", 3},
      {std::u16string(u"a\0b", 3), 8, std::string("a?b\0", 4), 4},
      {u"", 1, std::string("\0", 1), 1},
  };
  for (const Case& c : cases) {
    char buffer[8];
    // Filling with Z lets the check after each case catch any byte written past the expected
    // output.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(text_utf16ToLatin1(c.text.data(), static_cast<int32_t>(c.text.size()), buffer, c.size), c.answer);
    EXPECT_EQ(bytes(buffer, c.written.size()), c.written);
    EXPECT_EQ(buffer[c.written.size()], 'Z');  // nothing beyond
  }
}

// Conversion stops at the first zero byte, and bytes above 0x7F keep their value. The buffer size
// is in bytes, so 5 bytes cannot hold three units and the call answers -1, while a null buffer
// only counts.
TEST(TextConvert, AsciiWidensUpToTheFirstZeroAndChecksTheBuffer) {
  struct Case {
    std::string text;
    int32_t bufferBytes;
    int32_t answer;
    std::u16string written;
  };
  const Case cases[] = {
      {"abc", 6, 3, u"abc"},
      {std::string("ab\0c", 4), 4, 2, u"ab"},
      {"\xFF\x80", 4, 2, u"\u00ff\u0080"},
      {"abc", 5, -1, u""},
      {"", 0, 0, u""},
  };
  for (const Case& c : cases) {
    char16_t buffer[8] = {};
    EXPECT_EQ(text_asciiToUtf16(c.text.data(), static_cast<int32_t>(c.text.size()), buffer, c.bufferBytes),
              c.answer);
    EXPECT_EQ(std::u16string(buffer), c.written);
  }
  EXPECT_EQ(text_asciiToUtf16("abcd", 3, nullptr, 0), 3);  // counting only
}

// The answer counts the terminator, and a zero unit takes two bytes. A three-byte character in 3
// bytes leaves no room for the terminator, so only the terminator is written; a too-small buffer
// keeps what fully fits, such as the A before that character.
TEST(TextConvert, ModifiedUtf8WithItsSizeAnswers) {
  struct Case {
    std::u16string text;
    int32_t size;
    std::string written;  // including the terminator
    int32_t answer;
  };
  const Case cases[] = {
      {std::u16string(1, u'\0'), 8, std::string("\xC0\x80\0", 3), 3},
      {u"\u20ac", 8, std::string("\xE2\x82\xAC\0", 4), 4},
      {u"\u20ac", 4, std::string("\xE2\x82\xAC\0", 4), 4},
      {u"\u20ac", 3, std::string("\0", 1), -1},  // no room for the terminator
      {u"A\u20ac", 4, std::string("A\0", 2), -1},
      {u"\u007f\u0080\u07ff\u0800", 16, std::string("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\0", 9), 9},
      {u"\U0001F600", 16, std::string("\xED\xA0\xBD\xED\xB8\x80\0", 7), 7},  // surrogates one by one
      {u"", 1, std::string("\0", 1), 1},
      {u"a", 0, "", -1},
  };
  for (const Case& c : cases) {
    const int32_t count = static_cast<int32_t>(c.text.size());
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(text_utf16ToUtf8(c.text.data(), count, buffer, c.size), c.answer);
    EXPECT_EQ(bytes(buffer, c.written.size()), c.written);
    // Whenever conversion succeeds, a null buffer with size 0 must report the same size.
    if (c.answer > 0) {
      EXPECT_EQ(text_utf16ToUtf8(c.text.data(), count, nullptr, 0), c.answer);
    }
  }
  char* utf8 = os_wideToUtf8(u"caf\u00e9");
  EXPECT_STREQ(utf8, "caf\xC3\xA9");
  std::free(utf8);
}

// Characters up to 0xFF become one byte each, followed by a terminator; a wider character, or no
// room for the terminator, answers -1.
TEST(TextConvert, OneBytePerCharacterOrNothing) {
  char buffer[8];
  EXPECT_EQ(text_utf16ToBytes(u"caf\u00e9", 4, buffer, 8), 4);
  EXPECT_STREQ(buffer, "caf\xE9");
  EXPECT_EQ(text_utf16ToBytes(u"\u20ac", 1, buffer, 8), -1);
  EXPECT_EQ(text_utf16ToBytes(u"abcd", 4, buffer, 4), -1);  // no room for the terminator
}

// Checks the known value for the nine digits, the same result when they are fed in two pieces, and
// that a zero or negative length leaves the running value unchanged.
TEST(Crc32, MatchesTheStandardCheckValueAndRunsOn) {
  const uint8_t* digits = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(crc32_update(0, digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc32_update(crc32_update(0, digits, 4), digits + 4, 5), 0xCBF43926u);
  EXPECT_EQ(crc32_update(0x1234u, digits, 0), 0x1234u);
  EXPECT_EQ(crc32_update(0x1234u, digits, -5), 0x1234u);
  const uint8_t zero = 0;
  EXPECT_EQ(crc32_update(0, &zero, 1), 0xD202EF8Du);
}

// Lines carry a 6-character prefix and are flushed at a newline or at 511 characters, so 504
// characters stay buffered and the 505th flushes them.
TEST(Console, WritesALineAtNewlineOrWhenItHolds511Characters) {
  DebugCapture debug;
  os_resetConsoleForTest();
  for (char c : std::string("hello\n")) os_debugPutChar(c);
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_EQ(debug.lines()[0], "[JAVA]hello");

  for (int i = 0; i < 504; ++i) os_debugPutChar('a');
  EXPECT_EQ(debug.lines().size(), 1u);
  os_debugPutChar('b');  // the 505th character: 511 with the prefix
  ASSERT_EQ(debug.lines().size(), 2u);
  EXPECT_EQ(debug.lines()[1], "[JAVA]" + std::string(504, 'a') + "b");

  os_debugPutChar(0x100E9);  // only the low 16 bits count
  os_debugPutChar('\n');
  ASSERT_EQ(debug.lines().size(), 3u);
  // The character kept from the low 16 bits is written as UTF-8.
  EXPECT_EQ(debug.lines()[2], "[JAVA]\xC3\xA9");
}

// The message is cut to 1005 characters, a '?' for the first character plus 1004 x's, and a narrow
// string is written as is after the same prefix.
TEST(FatalError, MessageIsCutTo1005Latin1Characters) {
  DebugCapture debug;
  std::u16string message = u"\u20ac" + std::u16string(2000, u'x');
  os_writeFatalError(message);
  os_writeFatalError(std::string_view("MarkStack"));
  ASSERT_EQ(debug.lines().size(), 2u);
  EXPECT_EQ(debug.lines()[0], "Zarn_os_fatalError: ?" + std::string(1004, 'x'));
  EXPECT_EQ(debug.lines()[1], "Zarn_os_fatalError: MarkStack");
}

TEST(Assertion, WritesWhereItFailedAndStops) {
  // The death message must name the file, the line in parentheses and the text of the failed
  // expression.
  EXPECT_DEATH(ZARN_ASSERT(1 + 1 == 3), "\\*\\*\\* ASSERTION FAILED in .*utilities_test\\.cc\\([0-9]+\\):.*1 \\+ 1 == 3");
}

class HostClockTest : public ::testing::Test {
 protected:
  void SetUp() override { os_resetClockForTest(); }
  void TearDown() override {
    platform::setTickOffsetForTest(0);
    platform::setSystemTimeOffsetForTest(0);
    os_resetClockForTest();
  }
  // Sets the offsets of the tick counter and the wall clock.
  static void move(uint32_t tickMs, int64_t wallMs) {
    platform::setTickOffsetForTest(tickMs);
    platform::setSystemTimeOffsetForTest(wallMs);
  }
};

// Each case moves the tick counter and the wall clock after a first reading. The expected times
// show that a 1 s disagreement is ignored, a 3 s one in either direction is followed, a wrapping
// tick counter still counts forward 5000 ms, and within half a second even a 10 s jump of the wall
// clock is not seen.
TEST_F(HostClockTest, FollowsTheWallClockOnlyWhenItDiffersByMoreThanTwoSeconds) {
  struct Case {
    const char* what;
    uint32_t startTick;  // tick counter offset at the first reading
    uint32_t tickMs;     // how far the tick counter then moves
    int64_t wallMs;      // how far the wall clock then moves
    int64_t expectedMs;  // from the first reading
  };
  const Case cases[] = {
      {"within a second the wall clock is not asked", 0, 500, 10000, 500},
      {"wall clock set back by 1 s is ignored", 0, 5000, 4000, 5000},
      {"wall clock set back by 3 s is followed", 0, 5000, 2000, 2000},
      {"wall clock set forward by 3 s is followed", 0, 5000, 8000, 8000},
      {"the tick counter wraps", 0xFFFFFFFFu - 500, 5000, 5000, 5000},
      {"more than 2^31 ms since the base", 0, 0x80000064u, 0x80000064, 0x80000063},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os_resetClockForTest();
    move(c.startTick, 0);
    int64_t start = os_currentTimeMillis();
    // The first reading starts at the wall clock, within 50 ms.
    EXPECT_NEAR(static_cast<double>(start), static_cast<double>(platform::systemTimeMillis()), 50);
    move(c.startTick + c.tickMs, c.wallMs);
    EXPECT_NEAR(static_cast<double>(os_currentTimeMillis() - start), static_cast<double>(c.expectedMs), 200);
  }
  // Microseconds agree with milliseconds to within 50 ms.
  EXPECT_NEAR(static_cast<double>(os_currentTimeMicros() / 1000),
              static_cast<double>(os_currentTimeMillis()), 50);
}

class HandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    props_resetForTest();
    platform::handoffResetForTest();
  }
  void TearDown() override {
    props_resetForTest();
    platform::handoffResetForTest();
  }
  DebugCapture debug;
};

// Per the table, the deviceinfo.defaultbrowser property picks the program launched. A failed
// launch answers -1 and adds a message record, titled Sorry, that names the failed browser.
TEST_F(HandoffTest, BrowserIsChosenByTheDeviceAndAFailureIsShown) {
  struct Case {
    const char* browser;
    bool fails;
    const char* program;
    int32_t answer;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, false, "iexplore.exe", 0, nullptr},
      {"Opera", false, "OperaL.exe", 0, nullptr},
      {nullptr, true, "iexplore.exe", -1, "PIE Invoke error"},
      {"Opera", true, "OperaL.exe", -1, "Opera Invoke error"},
  };
  for (const Case& c : cases) {
    // Reset in each case, since each case sets its own browser property and failure flags.
    props_resetForTest();
    platform::handoffResetForTest();
    if (c.browser) props_set("deviceinfo.defaultbrowser", c.browser);
    platform::handoffSetFailuresForTest(c.fails, false);
    EXPECT_EQ(os_launchBrowser("http://example.org/a"), c.answer);
    auto record = platform::handoffRecordForTest();
    ASSERT_EQ(record.size(), c.message ? 2u : 1u);
    EXPECT_EQ(record[0].target, c.program);
    EXPECT_EQ(record[0].argument, "http://example.org/a");
    if (c.message) {
      EXPECT_EQ(record[1].kind, platform::HandoffKind::Message);
      EXPECT_EQ(record[1].target, "Sorry");
      EXPECT_EQ(record[1].argument, c.message);
    }
  }
}

TEST_F(HandoffTest, PhoneRotationAndMenuToggle) {
  // The second failure flag makes the call answer -1, and the first record's target is the number
  // dialled.
  EXPECT_EQ(os_makePhoneCall("+4930123"), 0);
  platform::handoffSetFailuresForTest(false, true);
  EXPECT_EQ(os_makePhoneCall("+4930123"), -1);
  EXPECT_EQ(platform::handoffRecordForTest()[0].target, "+4930123");

  struct Case {
    int32_t set;
    int32_t get;
  };
  // Per the cases, 0, 90, 180 and 270 are stored, while 45, -90 and 360 leave the last stored
  // value in place.
  const Case cases[] = {{90, 90}, {180, 180}, {45, 180}, {270, 270}, {-90, 270}, {360, 270}, {0, 0}};
  for (const Case& c : cases) {
    wince_setScreenRotation(c.set);
    EXPECT_EQ(wince_getScreenRotation(), c.get) << c.set;
  }

  EXPECT_EQ(wince_getMenuToggle(), 0);
  wince_setMenuToggle(1);
  EXPECT_EQ(wince_getMenuToggle(), 1);
  // Put back to 0 so later tests start from the default.
  wince_setMenuToggle(0);
}

// Writes a two-instruction routine into executable memory twice, with different constants; the
// second call returns 42 only if the flush made the rewritten code visible.
TEST(InstructionCache, FreshlyWrittenCodeRuns) {
  void* memory = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  uint32_t* code = static_cast<uint32_t*>(memory);
  for (uint32_t value : {7u, 42u}) {
    code[0] = 0xE3A00000u | value;  // mov r0, #value
    code[1] = 0xE12FFF1Eu;          // bx lr
    // The address is cast to 32 bits because the flush takes a uint32_t.
    vm_flushCode(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code)), 8);
    EXPECT_EQ(reinterpret_cast<int (*)()>(code)(), static_cast<int>(value));
  }
  munmap(memory, 4096);
}

}  // namespace
