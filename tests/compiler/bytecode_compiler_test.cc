/*
 * Tests the bytecode compiler end to end. Each test writes Java-style bytecode with Code, adds it
 * to a TestClass, and points the Session's resolver at fields, methods, classes and signatures. It
 * then calls session.compile(c) once and reads each method's entry address from c.method(m).code.
 * The compiled code is either executed through run() and compared with a C++ model of Java's
 * rules, or read back as ARM words with codeWords, countWords and countCalls to check the shape
 * the compiler chose. Resolver entries must be in place before compile, and a method that cannot
 * be compiled gets the address kStubs instead of its own code.
 */
#include "compiler/codegen/bytecode_compiler.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "compiler/codegen/bytecode_opcodes.h"
#include "tests/compiler/translation_test_support.h"

namespace compiler {
namespace {

using namespace compiler::testing;
using namespace compiler::bc;

// Flags passed to addMethod. kStatic makes a static method; kInstance makes the method treat local
// 0 as `this`, which the null-check test relies on.
constexpr uint32_t kStatic = kAccStatic;
constexpr uint32_t kInstance = kMethodLocalZeroIsThis;

// Reinterprets a Java int as the 32-bit word that run() takes and returns.
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
// Low 32 bits of run()'s 64-bit result, read as a signed int for comparison with signed
// expectations.
int32_t low(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// lo and hi split a 64-bit value into the two argument words a long or double occupies, low word
// first. For example, 0x123456789abcdef0 becomes 0x9abcdef0 then 0x12345678.
uint32_t lo(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
// The IEEE bit patterns of floats and doubles, so they can be passed as argument words and
// compared bit for bit.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

class BytecodeCompilerTest : public ::testing::Test {
 protected:
  // Every test writes into the memory prepared here, so a failure stops the test before anything
  // runs.
  void SetUp() override { ASSERT_TRUE(prepareMemory()); }
};

// ---- Running code ----

TEST_F(BytecodeCompilerTest, IntArithmeticGivesJavaResults) {
  // One bytecode body with a C++ model of its 32-bit result for arguments a (local 0) and b (local
  // 1). Constants are spelled relative to JVM opcode neighbours: kIconst5 - 3 is iconst_2,
  // kIconstM1 + 1 is iconst_0, kIload0 + 1 is iload_1. Operands are raw bytes, so bipush 0xfd is
  // -3 and sipush 0x75 0x31 is 30001.
  struct Case {
    const char* name;
    Code code;
    std::function<uint32_t(uint32_t, uint32_t)> expected;
  };
  // Java's idiv. Dividing by -1 is a wrapping negation, which keeps C++ from overflowing on
  // INT_MIN / -1. For example, a = 0x80000000 gives 0u - a = 0x80000000, as Java does. No divisor
  // of zero reaches this model.
  auto div = [](uint32_t a, uint32_t b) {
    if (b == u(-1)) return 0u - a;
    return u(static_cast<int32_t>(a) / static_cast<int32_t>(b));
  };
  // Java's irem. Any value modulo -1 is 0, and returning 0 directly avoids INT_MIN % -1 in C++.
  auto rem = [](uint32_t a, uint32_t b) {
    if (b == u(-1)) return 0u;
    return u(static_cast<int32_t>(a) % static_cast<int32_t>(b));
  };
  // Sign-views a word, so that >> on it is an arithmetic shift like Java's ishr.
  auto sx = [](uint32_t a) { return static_cast<int32_t>(a); };
  // A goto to the next instruction: the merge point there is reached by falling through.
  Code gotoNext{kIload0 + 1};
  // The label is created first so the goto can name it before it is bound.
  int next = gotoNext.label();
  // bind records the frame at the merge point: two int locals and one int (b, pushed by iload_1)
  // on the stack. The method therefore returns b.
  gotoNext.branch(kGoto, next).bind(next, {{I, I}, {I}}).op({kIreturn});
  // Constant pool: #1 Integer 0x12345678, #2 Integer 0x00ff00ff.
  const Case cases[] = {
      {"goto next", gotoNext, [](uint32_t, uint32_t b) { return b; }},
      {"a / 8", {kIload0, kBipush, 8, kIdiv, kIreturn}, [&](uint32_t a, uint32_t) { return div(a, 8); }},
      {"a % 8", {kIload0, kBipush, 8, kIrem, kIreturn}, [&](uint32_t a, uint32_t) { return rem(a, 8); }},
      {"a / 2", {kIload0, kIconst5 - 3, kIdiv, kIreturn}, [&](uint32_t a, uint32_t) { return div(a, 2); }},
      {"a % 2", {kIload0, kIconst5 - 3, kIrem, kIreturn}, [&](uint32_t a, uint32_t) { return rem(a, 2); }},
      {"a % 512", {kIload0, kSipush, 2, 0, kIrem, kIreturn}, [&](uint32_t a, uint32_t) { return rem(a, 512); }},
      {"a / 1024", {kIload0, kSipush, 4, 0, kIdiv, kIreturn}, [&](uint32_t a, uint32_t) { return div(a, 1024); }},
      {"a / 1", {kIload0, kIconstM1 + 2, kIdiv, kIreturn}, [&](uint32_t a, uint32_t) { return a; }},
      {"a * 9", {kIload0, kBipush, 9, kImul, kIreturn}, [](uint32_t a, uint32_t) { return a * 9; }},
      {"a * 0", {kIload0, kIconstM1 + 1, kImul, kIreturn}, [](uint32_t, uint32_t) { return 0u; }},
      {"a * 8", {kIload0, kBipush, 8, kImul, kIreturn}, [](uint32_t a, uint32_t) { return a * 8; }},
      {"a * -3", {kIload0, kBipush, 0xfd, kImul, kIreturn}, [](uint32_t a, uint32_t) { return a * u(-3); }},
      {"a & 0x7fff", {kIload0, kSipush, 0x7f, 0xff, kIand, kIreturn}, [](uint32_t a, uint32_t) { return a & 0x7fff; }},
      {"a & -16", {kIload0, kBipush, 0xf0, kIand, kIreturn}, [](uint32_t a, uint32_t) { return a & u(-16); }},
      {"a & 0x12345678", {kIload0, kLdc, 1, kIand, kIreturn}, [](uint32_t a, uint32_t) { return a & 0x12345678u; }},
      {"a & 0xff00ff", {kIload0, kLdc, 2, kIand, kIreturn}, [](uint32_t a, uint32_t) { return a & 0xff00ffu; }},
      {"a | 0xff00ff", {kIload0, kLdc, 2, kIor, kIreturn}, [](uint32_t a, uint32_t) { return a | 0xff00ffu; }},
      {"a ^ -1", {kIload0, kIconstM1, kIxor, kIreturn}, [](uint32_t a, uint32_t) { return ~a; }},
      {"a ^ 0x12345678", {kIload0, kLdc, 1, kIxor, kIreturn}, [](uint32_t a, uint32_t) { return a ^ 0x12345678u; }},
      {"a >>> 32", {kIload0, kBipush, 32, kIushr, kIreturn}, [](uint32_t a, uint32_t) { return a; }},
      {"a >> 3", {kIload0, kIconst5 - 2, kIshr, kIreturn}, [&](uint32_t a, uint32_t) { return u(sx(a) >> 3); }},
      {"a << 5", {kIload0, kIconst5, kIshl, kIreturn}, [](uint32_t a, uint32_t) { return a << 5; }},
      {"a >>> 31", {kIload0, kBipush, 31, kIushr, kIreturn}, [](uint32_t a, uint32_t) { return a >> 31; }},
      {"a + b", {kIload0, kIload0 + 1, kIadd, kIreturn}, [](uint32_t a, uint32_t b) { return a + b; }},
      {"a - b", {kIload0, kIload0 + 1, kIsub, kIreturn}, [](uint32_t a, uint32_t b) { return a - b; }},
      {"a * b", {kIload0, kIload0 + 1, kImul, kIreturn}, [](uint32_t a, uint32_t b) { return a * b; }},
      {"a & b", {kIload0, kIload0 + 1, kIand, kIreturn}, [](uint32_t a, uint32_t b) { return a & b; }},
      {"a | b", {kIload0, kIload0 + 1, kIor, kIreturn}, [](uint32_t a, uint32_t b) { return a | b; }},
      {"a ^ b", {kIload0, kIload0 + 1, kIxor, kIreturn}, [](uint32_t a, uint32_t b) { return a ^ b; }},
      {"a << b", {kIload0, kIload0 + 1, kIshl, kIreturn}, [](uint32_t a, uint32_t b) { return a << (b & 31); }},
      {"a >> b", {kIload0, kIload0 + 1, kIshr, kIreturn}, [&](uint32_t a, uint32_t b) { return u(sx(a) >> (b & 31)); }},
      {"a >>> b", {kIload0, kIload0 + 1, kIushr, kIreturn}, [](uint32_t a, uint32_t b) { return a >> (b & 31); }},
      {"a / b", {kIload0, kIload0 + 1, kIdiv, kIreturn}, div},
      {"a % b", {kIload0, kIload0 + 1, kIrem, kIreturn}, rem},
      {"100 - a", {kBipush, 100, kIload0, kIsub, kIreturn}, [](uint32_t a, uint32_t) { return 100 - a; }},
      {"-1 - a", {kIconstM1, kIload0, kIsub, kIreturn}, [](uint32_t a, uint32_t) { return u(-1) - a; }},
      {"30001 - a", {kSipush, 0x75, 0x31, kIload0, kIsub, kIreturn}, [](uint32_t a, uint32_t) { return 30001 - a; }},
      {"0x12345678 - a", {kLdc, 1, kIload0, kIsub, kIreturn}, [](uint32_t a, uint32_t) { return 0x12345678u - a; }},
      {"a - 30001", {kIload0, kSipush, 0x75, 0x31, kIsub, kIreturn}, [](uint32_t a, uint32_t) { return a - 30001; }},
      {"a + 0x12345678", {kIload0, kLdc, 1, kIadd, kIreturn}, [](uint32_t a, uint32_t) { return a + 0x12345678u; }},
      {"3 + a", {kIconst5 - 2, kIload0, kIadd, kIreturn}, [](uint32_t a, uint32_t) { return a + 3; }},
      {"-a", {kIload0, kIneg, kIreturn}, [](uint32_t a, uint32_t) { return 0u - a; }},
      {"(byte) a", {kIload0, kI2b, kIreturn}, [](uint32_t a, uint32_t) { return u(static_cast<int8_t>(a)); }},
      {"(char) a", {kIload0, kI2c, kIreturn}, [](uint32_t a, uint32_t) { return a & 0xffff; }},
      {"(short) a", {kIload0, kI2s, kIreturn}, [](uint32_t a, uint32_t) { return u(static_cast<int16_t>(a)); }},
      {"(a + 3) * b - a", {kIload0, kIconst5 - 2, kIadd, kIload0 + 1, kImul, kIload0, kIsub, kIreturn},
       [](uint32_t a, uint32_t b) { return (a + 3) * b - a; }},
      // Results computed straight into the local that the next instruction stores to.
      {"a = a * a", {kIload0, kDup, kImul, kIstore0, kIload0, kIreturn}, [](uint32_t a, uint32_t) { return a * a; }},
      {"a = a / 8", {kIload0, kBipush, 8, kIdiv, kIstore0, kIload0, kIreturn}, [&](uint32_t a, uint32_t) { return div(a, 8); }},
      {"a = a % 8", {kIload0, kBipush, 8, kIrem, kIstore0, kIload0, kIreturn}, [&](uint32_t a, uint32_t) { return rem(a, 8); }},
      {"a = a & 0x7fff", {kIload0, kSipush, 0x7f, 0xff, kIand, kIstore0, kIload0, kIreturn}, [](uint32_t a, uint32_t) { return a & 0x7fff; }},
      {"b = a - b", {kIload0, kIload0 + 1, kIsub, kIstore0 + 1, kIload0 + 1, kIreturn}, [](uint32_t a, uint32_t b) { return a - b; }},
      {"c = a + b", {kIload0, kIload0 + 1, kIadd, kIstore0 + 2, kIload0 + 2, kIreturn}, [](uint32_t a, uint32_t b) { return a + b; }},
      {"a += 5", {kIinc, 0, 5, kIload0, kIreturn}, [](uint32_t a, uint32_t) { return a + 5; }},
      {"a += 1000 (wide)", {kWide, kIinc, 0, 0, 0x03, 0xe8, kIload0, kIreturn}, [](uint32_t a, uint32_t) { return a + 1000; }},
      {"b -= 1, a + b", {kIinc, 1, 0xff, kIload0, kIload0 + 1, kIadd, kIreturn}, [](uint32_t a, uint32_t b) { return a + b - 1; }},
  };
  // All cases share one class and are compiled together. The two Integer constants become pool
  // entries #1 and #2 in the order given.
  Session session;
  TestClass c;
  c.setConstants({{kTagInteger, 0x12345678}, {kTagInteger, 0x00ff00ff}});
  // Every case is (int, int) -> int. The 3 locals passed below leave room for local 2, which "c =
  // a + b" uses.
  uint16_t signature = session.resolver.signature({kI, kI}, kI);
  std::vector<uint32_t> methods;
  // Method indices are kept in case order so that methods[k] is the compiled form of cases[k].
  for (const Case& k : cases) methods.push_back(c.addMethod(k.code, kStatic, signature, 4, 3));
  ASSERT_TRUE(session.compile(c));

  // The a values include 0, ±1, powers of two (the shapes that strength reduction rewrites) and
  // INT_MIN/INT_MAX.
  const uint32_t as[] = {0, 1, u(-1), 7, u(-7), 9, u(-9), 16, u(-16), 100, u(-100), 123456789,
                         u(-987654321), u(INT_MIN), u(INT_MAX)};
  // No b is 0, so the div/rem models never divide by zero. The values 32 and 33 check that shift
  // counts are masked to 5 bits (33 & 31 = 1). 1000 is a divisor that is not a power of two.
  const uint32_t bs[] = {1, u(-1), 3, u(-5), 7, 31, 32, 33, 1000};
  for (size_t k = 0; k < std::size(cases); k++) {
    uint32_t code = c.method(methods[k]).code;
    // kStubs here would mean the case fell back to a stub, and running it would test nothing.
    ASSERT_NE(code, kStubs) << cases[k].name;
    for (uint32_t a : as) {
      for (uint32_t b : bs) {
        // Only the low word of run()'s result carries an int return, so each case is compared
        // through lo().
        EXPECT_EQ(lo(run(code, {a, b})), cases[k].expected(a, b))
            << cases[k].name << " a=" << sx(a) << " b=" << sx(b);
      }
    }
  }
}

// Long, float and double bytecodes are checked against C++ models of Java's results. Wide values
// travel as lo/hi word pairs.
TEST_F(BytecodeCompilerTest, LongAndFloatingPointGoThroughTheHelpers) {
  Session session;
  TestClass c;
  // Signatures are told apart by their kinds: jj returns a long, while jjI, ddI and ffI return an
  // int from a comparison or conversion. The check below uses these handles to choose how to
  // compare.
  uint16_t jj = session.resolver.signature({kJ, kJ}, kJ);
  uint16_t jjI = session.resolver.signature({kJ, kJ}, kI);
  uint16_t dd = session.resolver.signature({kD, kD}, kD);
  uint16_t ddI = session.resolver.signature({kD, kD}, kI);
  uint16_t ff = session.resolver.signature({kF, kF}, kF);
  uint16_t ffI = session.resolver.signature({kF, kF}, kI);
  struct Case {
    const char* name;
    Code code;
    uint16_t signature;
    std::function<uint64_t(uint64_t, uint64_t)> expected;
  };
  // Signed view of a long, for the model's division, remainder, arithmetic shift and compare.
  auto sl = [](uint64_t v) { return static_cast<int64_t>(v); };
  // Java's conversions: NaN gives 0, values out of range the nearest bound.
  auto toInt = [](double d) -> int32_t {
    if (d != d) return 0;
    if (d >= 2147483647.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return static_cast<int32_t>(d);
  };
  // The same saturation for longs. The bounds are written as doubles, and both round to ±2^63.
  auto toLong = [](double d) -> int64_t {
    if (d != d) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
  };
  // dv and fv turn argument bits back into a double or float. fv uses only the low word, matching
  // a float passed in one word.
  auto dv = [](uint64_t v) { return std::bit_cast<double>(v); };
  auto fv = [](uint64_t v) { return std::bit_cast<float>(static_cast<uint32_t>(v)); };
  // Models lcmp-style results for floats and doubles. The nan argument is the result when either
  // operand is NaN: -1 for fcmpl/dcmpl and 1 for fcmpg/dcmpg.
  auto cmp = [](auto a, auto b, int nan) -> uint64_t {
    if (a != a || b != b) return u(nan);
    return a > b ? 1 : a < b ? u(-1) : 0;
  };
  // Sub, mul, div and rem are written as kLadd + 4, + 8, + 12 and + 16. In the JVM opcode layout,
  // each arithmetic group lists int, long, float and double in turn, so these steps move from one
  // group to the next. kDadd and kFadd are offset the same way.
  const Case cases[] = {
      {"ladd", {kLload, 0, kLload, 2, kLadd, kLreturn}, jj, [](uint64_t a, uint64_t b) { return a + b; }},
      {"lsub", {kLload, 0, kLload, 2, kLadd + 4, kLreturn}, jj, [](uint64_t a, uint64_t b) { return a - b; }},
      {"lmul", {kLload, 0, kLload, 2, kLadd + 8, kLreturn}, jj, [](uint64_t a, uint64_t b) { return a * b; }},
      {"ldiv", {kLload, 0, kLload, 2, kLadd + 12, kLreturn}, jj,
       [&](uint64_t a, uint64_t b) { return b == ~0ull ? 0 - a : static_cast<uint64_t>(sl(a) / sl(b)); }},
      {"lrem", {kLload, 0, kLload, 2, kLadd + 16, kLreturn}, jj,
       [&](uint64_t a, uint64_t b) { return b == ~0ull ? 0 : static_cast<uint64_t>(sl(a) % sl(b)); }},
      {"land lor lxor", {kLload, 0, kLload, 2, kLand, kLload, 2, kLor, kLload, 0, kLxor, kLreturn}, jj,
       [](uint64_t a, uint64_t b) { return ((a & b) | b) ^ a; }},
      {"a << b, a >> b, a >>> b",
       {kLload, 0, kLload, 2, kL2i, kLshl, kLload, 0, kLload, 2, kL2i, kLshr, kLadd, kLload, 0, kLload, 2, kL2i, kLushr, kLxor, kLreturn},
       jj, [&](uint64_t a, uint64_t b) {
         // Java masks a long shift count to 6 bits, so b = 65 shifts by 1. The single case checks
         // lshl, lshr and lushr, combined as the bytecode does.
         int s = static_cast<int>(b & 63);
         return ((a << s) + static_cast<uint64_t>(sl(a) >> s)) ^ (a >> s);
       }},
      {"-a", {kLload, 0, kLneg, kLreturn}, jj, [](uint64_t a, uint64_t) { return 0 - a; }},
      {"(long)(int) a", {kLload, 0, kL2i, kI2l, kLreturn}, jj,
       [](uint64_t a, uint64_t) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a))); }},
      {"lcmp", {kLload, 0, kLload, 2, kLcmp, kIreturn}, jjI,
       [&](uint64_t a, uint64_t b) { return sl(a) > sl(b) ? 1 : sl(a) < sl(b) ? u(-1) : 0; }},
      {"dadd dsub", {kDload, 0, kDload, 2, kDadd, kDload, 2, kDadd + 4, kDreturn}, dd,
       [&](uint64_t a, uint64_t b) { return bits(dv(a) + dv(b) - dv(b)); }},
      {"dmul ddiv", {kDload, 0, kDload, 2, kDadd + 8, kDload, 2, kDadd + 12, kDreturn}, dd,
       [&](uint64_t a, uint64_t b) { return bits(dv(a) * dv(b) / dv(b)); }},
      {"drem dneg", {kDload, 0, kDload, 2, kDadd + 16, kDneg, kDreturn}, dd,
       [&](uint64_t a, uint64_t b) { return bits(-std::fmod(dv(a), dv(b))); }},
      {"dcmpl", {kDload, 0, kDload, 2, kDcmpl, kIreturn}, ddI, [&](uint64_t a, uint64_t b) { return cmp(dv(a), dv(b), -1); }},
      {"dcmpg", {kDload, 0, kDload, 2, kDcmpg, kIreturn}, ddI, [&](uint64_t a, uint64_t b) { return cmp(dv(a), dv(b), 1); }},
      {"d2i i2d", {kDload, 0, kD2i, kI2d, kDreturn}, dd,
       [&](uint64_t a, uint64_t) { return bits(static_cast<double>(toInt(dv(a)))); }},
      {"d2l l2d", {kDload, 0, kD2l, kL2d, kDreturn}, dd,
       [&](uint64_t a, uint64_t) { return bits(static_cast<double>(toLong(dv(a)))); }},
      {"d2f f2d", {kDload, 0, kD2f, kF2d, kDreturn}, dd,
       [&](uint64_t a, uint64_t) { return bits(static_cast<double>(static_cast<float>(dv(a)))); }},
      {"fadd fmul fsub", {kFload, 0, kFload, 1, kFadd, kFload, 1, kFadd + 8, kFload, 0, kFadd + 4, kFreturn}, ff,
       [&](uint64_t a, uint64_t b) { return uint64_t{bits((fv(a) + fv(b)) * fv(b) - fv(a))}; }},
      {"fdiv frem fneg", {kFload, 0, kFload, 1, kFadd + 12, kFload, 1, kFadd + 16, kFneg, kFreturn}, ff,
       [&](uint64_t a, uint64_t b) { return uint64_t{bits(-std::fmod(fv(a) / fv(b), fv(b)))}; }},
      {"f2i i2f", {kFload, 0, kF2i, kI2f, kFreturn}, ff,
       [&](uint64_t a, uint64_t) { return uint64_t{bits(static_cast<float>(toInt(fv(a))))}; }},
      {"f2l l2f", {kFload, 0, kF2l, kL2f, kFreturn}, ff,
       [&](uint64_t a, uint64_t) { return uint64_t{bits(static_cast<float>(toLong(fv(a))))}; }},
      {"fcmpl", {kFload, 0, kFload, 1, kFcmpl, kIreturn}, ffI, [&](uint64_t a, uint64_t b) { return cmp(fv(a), fv(b), -1); }},
      {"fcmpg", {kFload, 0, kFload, 1, kFcmpg, kIreturn}, ffI, [&](uint64_t a, uint64_t b) { return cmp(fv(a), fv(b), 1); }},
  };
  std::vector<uint32_t> methods;
  // Every case gets the same limits: 8 stack words and 4 locals, enough for two long or double
  // arguments of two words each.
  for (const Case& k : cases) methods.push_back(c.addMethod(k.code, kStatic, k.signature, 8, 4));
  ASSERT_TRUE(session.compile(c));

  // 0xffffffff and the values with both halves set check that carries, borrows and sign bits cross
  // between the two words.
  const int64_t longs[] = {0, 1, -1, 5, -7, 0x123456789abcdefLL, -0x7654321fedcbaLL, INT64_MIN, INT64_MAX, 0xffffffffLL};
  const double doubles[] = {0.5, -3.25, 1e10, -2.5e-3, 12345.678, std::nan("")};
  const float floats[] = {0.5f, -3.25f, 1e6f, -2.5e-3f, 1234.5f, std::nanf("")};
  for (size_t k = 0; k < std::size(cases); k++) {
    const Case& t = cases[k];
    uint32_t code = c.method(methods[k]).code;
    // Long and double arguments are passed as lo/hi pairs. Float arguments take one word each, so
    // hi is dropped.
    auto check = [&](uint64_t a, uint64_t b, bool wide) {
      uint64_t r = wide ? run(code, {lo(a), hi(a), lo(b), hi(b)}) : run(code, {lo(a), lo(b)});
      // For an int result, only the low word is defined. The float case ff likewise returns one
      // word.
      bool intResult = t.signature == jjI || t.signature == ddI || t.signature == ffI;
      bool floatResult = t.signature == ff;
      uint64_t expected = t.expected(a, b);
      // NaN results may differ in sign and payload.
      bool nan = floatResult ? std::isnan(fv(expected)) : (!intResult && t.signature != jj && std::isnan(dv(expected)));
      if (nan) {
        EXPECT_TRUE(floatResult ? std::isnan(fv(r)) : std::isnan(dv(r))) << t.name;
      } else if (intResult || floatResult) {
        EXPECT_EQ(lo(r), lo(expected)) << t.name << " " << std::hex << a << " " << b;
      } else {
        EXPECT_EQ(r, expected) << t.name << " " << std::hex << a << " " << b;
      }
    };
    if (t.signature == jj || t.signature == jjI) {
      for (int64_t a : longs) {
        for (int64_t b : longs) {
          // The C++ models would divide by zero here (Java throws), so b = 0 is skipped for ldiv
          // and lrem only.
          if (b == 0 && (std::string(t.name) == "ldiv" || std::string(t.name) == "lrem")) continue;
          check(static_cast<uint64_t>(a), static_cast<uint64_t>(b), true);
        }
      }
    } else if (t.signature == dd || t.signature == ddI) {
      for (double a : doubles) {
        // NaN is among the doubles, so every compare and arithmetic case also meets NaN operands
        // on either side.
        for (double b : doubles) check(bits(a), bits(b), true);
      }
    } else {
      for (float a : floats) {
        for (float b : floats) check(bits(a), bits(b), false);
      }
    }
  }
}

// A signature that puts ints, longs and doubles in every kind of place: registers, the
// frame's spill area and the caller's outgoing words.
TEST_F(BytecodeCompilerTest, ArgumentsOfEveryKindReachEveryPosition) {
  // Nine parameters alternate one-word and two-word kinds. The loop below gives their first words:
  // 0, 1, 3, 5, 6, 8, 9, 11, 12. That makes 14 words in all, more than argument registers can
  // hold.
  const std::vector<uint32_t> kinds = {kI, kJ, kD, kI, kJ, kI, kD, kI, kJ};
  std::vector<int> firstWord;
  int words = 0;
  for (uint32_t k : kinds) {
    firstWord.push_back(words);
    words += (k == kJ || k == kD) ? 2 : 1;
  }
  struct Shape {
    bool isStatic;
    int extraLocals;
  };
  // Static and instance methods, each with and without extra locals beyond the arguments. This
  // moves where the frame's spill area starts.
  const Shape shapes[] = {{true, 0}, {true, 3}, {false, 0}, {false, 2}};
  for (const Shape& shape : shapes) {
    Session session;
    TestClass c;
    std::vector<uint32_t> params = kinds;
    uint16_t signatures[3];
    signatures[0] = session.resolver.signature(params, kI);
    signatures[1] = session.resolver.signature(params, kJ);
    signatures[2] = session.resolver.signature(params, kD);
    auto resultIndex = [](uint32_t kind) { return kind == kI ? 0 : kind == kJ ? 1 : 2; };
    // An instance method's `this` takes local 0, so every argument's local index moves up by one.
    int self = shape.isStatic ? 0 : 1;
    int argWords = words + self;
    uint16_t maxLocals = static_cast<uint16_t>(argWords + shape.extraLocals);
    // Callers and pickers share these flags, so invokestatic or invokespecial matches the callee's
    // kind.
    uint32_t flags = shape.isStatic ? kStatic : kInstance;

    std::vector<uint32_t> callers, pickers;
    // Callers come first: their calls to the pickers wait for the pickers' code.
    for (size_t k = 0; k < kinds.size(); k++) {
      Code code;
      // invokespecial needs the receiver below the arguments.
      if (!shape.isStatic) code.op({kAload0});
      for (size_t j = 0; j < kinds.size(); j++) {
        int local = firstWord[j] + self;
        switch (kinds[j]) {
          case kI:  // a computed value
            code.op({kIload, local, kIconstM1 + 1, kIadd});
            break;
          case kJ:  // a helper's result in r0:r1, which sends earlier values home
            code.op({kLload, local, kLconst0, kLadd});
            break;
          default:  // a copy of the local
            code.op({kDload, local});
            break;
        }
      }
      // Pool entry k + 1 is bound to picker k further down, so caller k returns exactly what
      // picker k returns, after all nine arguments have been passed through a real call.
      code.op({shape.isStatic ? kInvokestatic : kInvokespecial, 0, static_cast<int>(k + 1)});
      static constexpr int kReturns[] = {kIreturn, kLreturn, kDreturn};
      code.op({kReturns[resultIndex(kinds[k])]});
      // argWords + 2 for the fourth argument covers every argument word the caller pushes, plus
      // the long constant that lconst_0 adds on top of them.
      callers.push_back(c.addMethod(code, flags, signatures[resultIndex(kinds[k])],
                                    static_cast<uint16_t>(argWords + 2), maxLocals));
    }
    for (size_t k = 0; k < kinds.size(); k++) {
      int local = firstWord[k] + self;
      Code code;
      if (kinds[k] == kI) code.op({kIload, local, kIreturn});
      if (kinds[k] == kJ) code.op({kLload, local, kLreturn});
      if (kinds[k] == kD) code.op({kDload, local, kDreturn});
      // Each picker returns its own parameter k, read from local firstWord[k] + self.
      pickers.push_back(c.addMethod(code, flags, signatures[resultIndex(kinds[k])], 2, maxLocals));
      // The resolver is consulted during compile, so binding the entry after the callers were
      // added is enough.
      session.resolver.methods[static_cast<uint32_t>(k + 1)] = pickers.back();
    }
    ASSERT_TRUE(session.compile(c));

    std::vector<uint32_t> argWordsList;
    uint32_t object[4] = {};
    // The receiver is a zeroed four-word object. Only its address is passed, truncated to a 32-bit
    // word.
    if (!shape.isStatic) argWordsList.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
    std::vector<uint64_t> values;
    for (size_t j = 0; j < kinds.size(); j++) {
      // Each position gets a distinct value so that a swapped or shifted argument shows. For
      // example, j = 0 gives 0x1111111100000000 + 3 * 0x01020304 = 0x111111110306090C, and the
      // double at j = 2 is 3.5.
      uint64_t v = kinds[j] == kD ? bits(1.5 + static_cast<double>(j)) : 0x1111111100000000ull * (j + 1) + 0x01020304u * (j + 3);
      values.push_back(v);
      argWordsList.push_back(lo(v));
      // Ints take one word (the low half of their value). Longs and doubles take two, low word
      // first.
      if (kinds[j] != kI) argWordsList.push_back(hi(v));
    }
    auto call = [&](uint32_t code) { return run(code, argWordsList); };
    for (size_t k = 0; k < kinds.size(); k++) {
      // For an int result, only the low 32 bits are compared, since the high word of run()'s
      // result is not set by an ireturn.
      uint64_t expected = kinds[k] == kI ? lo(values[k]) : values[k];
      uint64_t mask = kinds[k] == kI ? 0xffffffffull : ~0ull;
      EXPECT_EQ(call(c.method(pickers[k]).code) & mask, expected)
          << "picker " << k << " static " << shape.isStatic << " locals +" << shape.extraLocals;
      EXPECT_EQ(call(c.method(callers[k]).code) & mask, expected)
          << "caller " << k << " static " << shape.isStatic << " locals +" << shape.extraLocals;
    }
  }
}

// s = 0; for (i = 0; i < n; i++) s += i; return s;
Code sumLoop() {
  // Locals are n (0), s (1) and i (2). The same bind frame at head and end states three ints and
  // an empty stack.
  Code code;
  int head = code.label();
  int end = code.label();
  code.op({kIconstM1 + 1, kIstore0 + 1, kIconstM1 + 1, kIstore0 + 2});
  code.bind(head, {{I, I, I}, {}});
  // i is pushed before n, so the branch exits when i >= n.
  code.op({kIload0 + 2, kIload0}).branch(kIfIcmpeq + 3, end);  // if_icmpge
  // iinc 2 1 is i++. It leaves the stack empty, matching the frame bound at head.
  code.op({kIload0 + 1, kIload0 + 2, kIadd, kIstore0 + 1, kIinc, 2, 1});
  // The only backward branch in the method, and the one that the tick test counts yields on.
  code.branch(kGoto, head);
  code.bind(end, {{I, I, I}, {}});
  code.op({kIload0 + 1, kIreturn});
  return code;
}

// Runs the loop with the flag word set or clear and counts how often the compiled backward branch
// yields.
TEST_F(BytecodeCompilerTest, BackwardBranchesLetTheTickRunOtherThreads) {
  Session session;
  TestClass c;
  uint32_t m = c.addMethod(sumLoop(), kStatic, session.resolver.signature({kI}, kI), 2, 3);
  ASSERT_TRUE(session.compile(c));
  struct Case {
    uint32_t flag;
    uint32_t n;
    uint32_t yields;
  };
  // With the flag set, 100 iterations yield exactly once. With n = 0 the backward goto is never
  // taken, so nothing yields. With the flag clear, 5000 iterations yield nothing.
  for (const Case& k : {Case{0, 100, 0}, Case{1, 100, 1}, Case{1, 0, 0}, Case{0, 5000, 0}}) {
    word(kFlagWord) = k.flag;
    word(kYieldCount) = 0;
    // The expected sum uses unsigned math. For n = 0 it gives 0 * 0xffffffff / 2 = 0, and for n =
    // 100 it gives 4950.
    EXPECT_EQ(lo(run(c.method(m).code, {k.n})), k.n * (k.n - 1) / 2) << k.n;
    EXPECT_EQ(word(kYieldCount), k.yields) << "flag " << k.flag << " n " << k.n;
  }
  // The flag is cleared so that later tests' loops run without yielding.
  word(kFlagWord) = 0;
}

// ---- Switches ----

// switch (k) { case keys[i]: return values[i]; default: return -1; }
Code switchMethod(const std::vector<int32_t>& keys, bool table) {
  // Key i returns i * 7 + 1 and any other key returns -1. The test recomputes this from the key's
  // position.
  Code code;
  int fallback = code.label();
  std::vector<int> cases;
  for (size_t i = 0; i < keys.size(); i++) cases.push_back(code.label());
  code.op({kIload0});
  // Switch offsets count from the switch opcode itself, so its position is kept for every
  // offset32.
  uint32_t at = code.here();
  // pad() aligns the operands to four bytes, as the JVM format demands, before the default offset.
  code.op({table ? kTableswitch : kLookupswitch}).pad().offset32(at, fallback);
  if (table) {
    // A tableswitch covers keys.front()..keys.back() with one offset per key, so the keys must be
    // consecutive and ascending.
    code.s4(keys.front()).s4(keys.back());
    for (int l : cases) code.offset32(at, l);
  } else {
    // A lookupswitch writes its pair count, then key/offset pairs. Callers pass keys in ascending
    // order, as the format requires.
    code.s4(static_cast<int32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); i++) code.s4(keys[i]).offset32(at, cases[i]);
  }
  for (size_t i = 0; i < keys.size(); i++) {
    code.bind(cases[i], {{I}, {}});
    int32_t v = static_cast<int32_t>(i) * 7 + 1;
    // The return value is split into sipush's two bytes. For example, i = 299 gives 2094 = 0x082E,
    // pushed as 0x08 and 0x2E.
    code.op({kSipush, (v >> 8) & 0xff, v & 0xff, kIreturn});
  }
  code.bind(fallback, {{I}, {}});
  code.op({kIconstM1, kIreturn});
  return code;
}

// Where a jump table starts: ADDLS pc, pc, t, LSL #2.
std::vector<size_t> jumpTables(const std::vector<uint32_t>& words) {
  // Returns word indices of matches. The mask ignores the low four bits, the register holding the
  // index t.
  std::vector<size_t> at;
  for (size_t k = 0; k < words.size(); k++) {
    if ((words[k] & 0xFFFFFFF0) == 0x908FF100) at.push_back(k);
  }
  return at;
}

TEST_F(BytecodeCompilerTest, SwitchesReachEveryCase) {
  std::vector<int32_t> table;
  for (int32_t k = -150; k < 150; k++) table.push_back(k);
  std::vector<int32_t> sparse;
  // A fixed seed keeps the sparse keys the same on every run.
  std::mt19937 random(7);
  std::set<int32_t> chosen{INT_MIN, INT_MAX, -1, 0, 1, 2, 3, 4, 5, 6};
  while (chosen.size() < 200) chosen.insert(static_cast<int32_t>(random()) >> (random() % 24));
  sparse.assign(chosen.begin(), chosen.end());
  // 40 consecutive keys, 34 keys three apart (2000, 2003, ... 2099) and 12 consecutive keys,
  // sorted and separated by large gaps.
  std::vector<int32_t> runs;  // consecutive stretches among sparse keys
  for (int32_t k = 1000; k < 1040; k++) runs.push_back(k);
  for (int32_t k = 2000; k < 2100; k += 3) runs.push_back(k);
  for (int32_t k = 5000; k < 5012; k++) runs.push_back(k);
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    bool table;
    uint32_t blockLimit;
  };
  const Case cases[] = {
      {"tableswitch of 300", table, true, 0x10000},
      {"tableswitch of 300 in small blocks", table, true, 512},
      {"lookupswitch 1..5, 100", {1, 2, 3, 4, 5, 100}, false, 0x10000},
      {"lookupswitch of 200 sparse keys", sparse, false, 0x10000},
      {"lookupswitch of runs", runs, false, 0x10000},
      {"lookupswitch of runs in small blocks", runs, false, 256},
      {"lookupswitch without pairs", {}, false, 0x10000},
  };
  for (const Case& k : cases) {
    Session session;
    // A small block limit forces code to be split across blocks, so jump tables must not be broken
    // up by a block change.
    session.writer.blockLimit = k.blockLimit;
    TestClass c;
    // One argument local and stack depth 1 are all the switch bodies need.
    uint32_t m = c.addMethod(switchMethod(k.keys, k.table), kStatic, session.resolver.signature({kI}, kI), 1, 1);
    ASSERT_TRUE(session.compile(c)) << k.name;
    uint32_t code = c.method(m).code;
    ASSERT_NE(code, kStubs) << k.name;
    // Each key and its neighbours probe the edges of every run and gap. INT_MIN and INT_MAX probe
    // the ends of the int range.
    std::vector<int32_t> probes = k.keys;
    for (int32_t key : k.keys) {
      probes.push_back(key - 1);
      probes.push_back(key + 1);
    }
    probes.push_back(INT_MIN);
    probes.push_back(INT_MAX);
    for (int32_t key : probes) {
      auto found = std::find(k.keys.begin(), k.keys.end(), key);
      // For example, in the {1, 2, 3, 4, 5, 100} case, key 100 is at position 5 and gives 36,
      // while key 6 gives -1.
      int32_t expected = found == k.keys.end() ? -1 : static_cast<int32_t>(found - k.keys.begin()) * 7 + 1;
      EXPECT_EQ(low(run(code, {u(key)})), expected) << k.name << " key " << key;
    }
    // A jump table is one piece: nothing comes between its entries.
    for (const auto& block : session.writer.blocks) {
      // Each block's words are read back from memory between its start and end addresses.
      std::vector<uint32_t> words(&word(block.start), &word(block.end));
      for (size_t at : jumpTables(words)) {
        ASSERT_LT(at + 1, words.size()) << k.name;
        size_t entries = 0;
        while (at + 1 + entries < words.size() && (words[at + 1 + entries] & 0xFF000000) == 0xEA000000) entries++;
        // Six covers the smallest table here, keys 1..5: five entries plus the branch that runs
        // when the bound check fails.
        EXPECT_GE(entries, 6u) << k.name;
      }
    }
  }
}

TEST_F(BytecodeCompilerTest, LookupSwitchShapes) {
  Session session;
  TestClass c;
  uint16_t signature = session.resolver.signature({kI}, kI);
  uint32_t mixed = c.addMethod(switchMethod({1, 2, 3, 4, 5, 100}, false), kStatic, signature, 1, 1);
  uint32_t linear = c.addMethod(switchMethod({10, 20, 30}, false), kStatic, signature, 1, 1);
  ASSERT_TRUE(session.compile(c));

  // Matches SUBS with an immediate operand (immediate bit, SUB opcode and S bit set) and returns
  // its 8-bit immediate. The condition and registers are ignored, and any other word gives -1.
  auto subs = [](uint32_t w) { return (w & 0x0FF00000) == 0x02500000 ? static_cast<int>(w & 0xFF) : -1; };
  // 100 alone first, then the jump table for 1..5 entered with t + 99 and bounded by 4.
  std::vector<uint32_t> words = codeWords(session.writer, c.method(mixed).code);
  auto first = std::find_if(words.begin(), words.end(), [&](uint32_t w) { return subs(w) >= 0; });
  ASSERT_NE(first, words.end());
  // 100 is tested first on its own. Keys 1..5 follow as a table.
  EXPECT_EQ(subs(*first), 100);
  EXPECT_EQ(first[1] >> 28, static_cast<uint32_t>(kEq));
  // After SUBS #100, adding 99 gives key - 1. For example, key 3 becomes 3 - 100 + 99 = 2, so keys
  // 1..5 index the table as 0..4.
  EXPECT_EQ(first[2] & 0x0FF000FF, 0x02800063u);  // ADD t, t, #99
  // Comparing with 4 bounds that index. Keys below 1 wrap to large unsigned values, so they fail
  // the same test.
  EXPECT_EQ(first[3] & 0x0FF000FF, 0x03500004u);  // CMP t, #4
  EXPECT_EQ(jumpTables(words).size(), 1u);

  // Three times SUBS t, t, #10 and BEQ, then B default.
  words = codeWords(session.writer, c.method(linear).code);
  first = std::find_if(words.begin(), words.end(), [&](uint32_t w) { return subs(w) >= 0; });
  // Seven words from the first SUBS are read below, so they must all lie in the method.
  ASSERT_LT(first + 6, words.end());
  for (int k = 0; k < 3; k++) {
    // Each SUBS subtracts the gap from the previous key. For example, key 20 leaves 10 after the
    // first SUBS and 0 after the second, so the second BEQ is taken.
    EXPECT_EQ(subs(first[2 * k]), 10);
    EXPECT_EQ(first[2 * k + 1] >> 24, 0x0Au);  // BEQ
  }
  EXPECT_EQ(first[6] >> 24, 0xEAu);
}

// ---- Facts: null and bounds checks ----

// An int[] or an object in plain memory: three header words, then the length (arrays) and
// the elements or fields.
struct Heap {
  // The words vector must not grow after address() is taken, since address() points at its
  // storage.
  std::vector<uint32_t> words;
  uint32_t address() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words.data())); }
  // The length is word 3, so element k sits at byte 16 + 4 * k. For example, element 3 is at byte
  // 28.
  static Heap intArray(std::vector<int32_t> values) {
    Heap h;
    h.words = {0, 0, 0, static_cast<uint32_t>(values.size())};
    for (int32_t v : values) h.words.push_back(u(v));
    return h;
  }
};

struct Checks {
  // Counts of conditional calls to the check routines in a method's code. A null check calls
  // nullPointer on EQ. A bounds check calls arrayIndex on LS for an index in a register, and on LE
  // when the index is a small constant.
  int nulls;
  int unsignedBounds;
  int constantBounds;
};

// Each count uses countCalls, so it depends on the condition code and on the routine's address.
Checks checksIn(const Session& session, uint32_t code) {
  return {countCalls(session.writer, code, kEq, session.routines.nullPointer),
          countCalls(session.writer, code, kLs, session.routines.arrayIndex),
          countCalls(session.writer, code, kLe, session.routines.arrayIndex)};
}

TEST_F(BytecodeCompilerTest, RepeatedChecksOfABlockGo) {
  Session session;
  TestClass c;
  // #1: int field at 12; #5 and #6: one reference field at 16 named by two pool entries;
  // #7: int field at 12 of the object it refers to.
  uint32_t intField = c.addField(0, kTypeInt, 12);
  // 0x10000 is the field type used for references in these tests, as in the typed-field test
  // below.
  uint32_t refField = c.addField(0, 0x10000, 16);
  // Pool entries 5 and 6 resolve to the same field. A putfield through entry 6 must therefore
  // forget what a getfield through entry 5 learned.
  session.resolver.fields[1] = {intField, std::nullopt};
  session.resolver.fields[5] = {refField, std::nullopt};
  session.resolver.fields[6] = {refField, std::nullopt};
  session.resolver.fields[7] = {intField, std::nullopt};
  // newarray with type operand 10 (the JVM's int array code) resolves to class address 0x5000.
  session.resolver.arrayClasses[10] = 0x5000;
  uint16_t arrayIndexI = session.resolver.signature({kL, kI}, kI);
  uint16_t objectI = session.resolver.signature({kL}, kI);
  // Same parameter list as objectI. With kInstance, the method also has `this` in local 0 and the
  // parameter in local 1.
  uint16_t thisObjectI = session.resolver.signature({kL}, kI);

  struct Case {
    const char* name;
    Code code;
    uint32_t flags;
    uint16_t signature;
    uint16_t maxLocals;
    Checks expected;
  };
  // Two passes of getfield on each of 17 different locals. The expected 18 null checks are 17 in
  // the first pass and only one repeated in the second.
  Code seventeen;
  for (int pass = 0; pass < 2; pass++) {
    for (int local = 0; local < 17; local++) seventeen.op({kAload, local, kGetfield, 0, 1, kPop});
  }
  // Returns 0, so the method leaves an int on a stack that is otherwise empty.
  seventeen.op({kIconstM1 + 1, kIreturn});
  std::vector<uint32_t> seventeenRefs(17, kL);
  const Case cases[] = {
      // a[i + 3] + a[i + 3]: one ADD per index expression, one null check, one bounds check.
      {"same index expression",
       {kAload0, kIload0 + 1, kIconst5 - 2, kIadd, kIaload, kAload0, kIload0 + 1, kIconst5 - 2, kIadd, kIaload, kIadd, kIreturn},
       kStatic, arrayIndexI, 2, {1, 1, 0}},
      // a[i]; i++; a[i]: the increment makes the second check necessary again.
      {"iinc forgets the index",
       {kAload0, kIload0 + 1, kIaload, kIinc, 1, 1, kAload0, kIload0 + 1, kIaload, kIadd, kIreturn},
       kStatic, arrayIndexI, 2, {1, 2, 0}},
      {"two getfields on one local", {kAload0, kGetfield, 0, 1, kAload0, kGetfield, 0, 1, kIadd, kIreturn},
       kStatic, objectI, 1, {1, 0, 0}},
      // o.f.g; o.f = null (through another pool entry); o.f.g: the field is checked again.
      {"a field named twice",
       {kAload0, kGetfield, 0, 5, kGetfield, 0, 7, kIstore0 + 1, kAload0, kAconstNull, kPutfield, 0, 6,
        kAload0, kGetfield, 0, 5, kGetfield, 0, 7, kIload0 + 1, kIadd, kIreturn},
       kStatic, objectI, 2, {3, 0, 0}},
      {"seventeen keys", seventeen, kStatic, session.resolver.signature(seventeenRefs, kI), 17, {18, 0, 0}},
      // new int[10], then [3] of it: neither check.
      {"known length", {kBipush, 10, kNewarray, 10, kIconst5 - 2, kIaload, kIreturn}, kStatic,
       session.resolver.signature({}, kI), 0, {0, 0, 0}},
      {"constant index beyond 255", {kAload0, kSipush, 1, 44, kIaload, kIreturn}, kStatic, arrayIndexI, 2, {1, 1, 0}},
      {"small constant index", {kAload0, kIconst5, kIaload, kIreturn}, kStatic, arrayIndexI, 2, {1, 0, 1}},
      // this.f: no check while local 0 stays `this` ...
      {"this", {kAload0, kGetfield, 0, 1, kIreturn}, kInstance, thisObjectI, 2, {0, 0, 0}},
      // ... and a check once the method stores another value into local 0.
      {"local 0 overwritten", {kAload0 + 1, kAstore0, kAload0, kGetfield, 0, 1, kIreturn}, kInstance, thisObjectI, 2, {1, 0, 0}},
  };
  std::vector<uint32_t> methods;
  // The maximum stack is 3 for every case, enough for the deepest one, which holds an array, an
  // index and a constant.
  for (const Case& k : cases) methods.push_back(c.addMethod(k.code, k.flags, k.signature, 3, k.maxLocals));
  ASSERT_TRUE(session.compile(c));
  for (size_t k = 0; k < std::size(cases); k++) {
    uint32_t code = c.method(methods[k]).code;
    // A stubbed method would count zero checks and pass the cases that expect none for the wrong
    // reason.
    ASSERT_NE(code, kStubs) << cases[k].name;
    Checks found = checksIn(session, code);
    EXPECT_EQ(found.nulls, cases[k].expected.nulls) << cases[k].name;
    EXPECT_EQ(found.unsignedBounds, cases[k].expected.unsignedBounds) << cases[k].name;
    EXPECT_EQ(found.constantBounds, cases[k].expected.constantBounds) << cases[k].name;
  }

  // The index expression i + 3 is one ADD from local 1's register with #3.
  std::vector<uint32_t> words = codeWords(session.writer, c.method(methods[0]).code);
  // Two matching ADDs mean each index expression is computed once, and the second one is not
  // merged away.
  EXPECT_EQ(countWords(words, 0x0FF00FFF, 0x02800003), 2);
  // The known-length load reads element 3 at offset 16 + 12 of the array's register.
  words = codeWords(session.writer, c.method(methods[5]).code);
  EXPECT_EQ(countWords(words, 0x0FF00FFF, 0x0590001C), 1);

  // And the code does what the bytecode says.
  Heap array = Heap::intArray({10, 11, 12, 13, 14, 15, 16});
  // i = 2, so both loads read a[5] = 15, giving 30.
  EXPECT_EQ(low(run(c.method(methods[0]).code, {array.address(), 2})), 30);
  // a[2] + a[3] after i++: 12 + 13 = 25.
  EXPECT_EQ(low(run(c.method(methods[1]).code, {array.address(), 2})), 25);
  Heap inner{{0, 0, 0, 40}};
  // The int field at byte 12 is 7, and the reference field at byte 16 points at inner.
  Heap outer{{0, 0, 0, 7, inner.address()}};
  // o.f + o.f = 7 + 7 = 14.
  EXPECT_EQ(low(run(c.method(methods[2]).code, {outer.address()})), 14);
  // The "this" case reads this.f = 7. The second word fills the declared reference parameter and
  // is not read.
  EXPECT_EQ(low(run(c.method(methods[8]).code, {outer.address(), 0})), 7);
  // local 0 (`this`) is passed as 0 but overwritten with local 1 before the getfield, so the
  // result is outer's 7.
  EXPECT_EQ(low(run(c.method(methods[9]).code, {0, outer.address()})), 7);
}

// ---- Loads and stores of every type ----

TEST_F(BytecodeCompilerTest, FieldsArraysAndStaticsOfEveryType) {
  // One row per Java type. The expected value shows the width and sign handling: the value stored
  // is cut to `bytes`, then read back with the load's extension.
  struct Type {
    const char* name;
    int code;        // field or element type code
    uint32_t kind;   // signature kind
    int load, store, ret, aload, astore;
    int32_t fieldOffset;
    uint64_t value;     // passed in
    uint64_t expected;  // returned (and kept, in its width)
    int bytes;
  };
  // The "_1" load forms: iload_1, lload_1, fload_1, dload_1 and aload_1, each five opcodes apart
  // in the JVM layout... more precisely four apart, one per local from _0 to _3, so each group
  // starts four opcodes after the previous one and _1 is one past it. They load local 1, the value
  // argument of the field method.
  constexpr int kIl = kIload0 + 1, kLl = kIload0 + 5, kFl = kIload0 + 9, kDl = kIload0 + 13, kAl = kIload0 + 17;
  // Array opcodes follow the JVM layout: kIaload + 1, 2, 3, 5, 6 and 7 are laload, faload, daload,
  // baload, caload and saload, with the stores set out the same way. For example, byte 0x1ff
  // stores 0xff and reads back sign-extended as 0xffffffff, while char 0x18765 keeps 0x8765 and
  // reads it back unsigned.
  const Type types[] = {
      {"boolean", kTypeBoolean, 4, kIl, 0, kIreturn, kIaload + 5, kIastore + 5, 13, 0x101, 1, 1},
      {"byte", kTypeByte, 8, kIl, 0, kIreturn, kIaload + 5, kIastore + 5, 14, 0x1ff, 0xffffffff, 1},
      {"char", kTypeChar, 5, kIl, 0, kIreturn, kIaload + 6, kIastore + 6, 16, 0x18765, 0x8765, 2},
      {"short at 300", kTypeShort, 9, kIl, 0, kIreturn, kIaload + 7, kIastore + 7, 300, 0x18765, 0xffff8765, 2},
      {"int", kTypeInt, kI, kIl, 0, kIreturn, kIaload, kIastore, 20, 0x89abcdef, 0x89abcdef, 4},
      {"float", kTypeFloat, kF, kFl, 0, kFreturn, kIaload + 2, kIastore + 2, 24, 0x3fc00000, 0x3fc00000, 4},
      {"long at 5000", kTypeLong, kJ, kLl, 0, kLreturn, kIaload + 1, kIastore + 1, 5000, 0x123456789abcdef0, 0x123456789abcdef0, 8},
      {"double", kTypeDouble, kD, kDl, 0, kDreturn, kIaload + 3, kIastore + 3, 40, 0x400921fb54442d18, 0x400921fb54442d18, 8},
      {"reference", kStackReference, kL, kAl, 0, kAreturn, 0, 0, 48, 0x12345678, 0x12345678, 4},
  };
  // Statics lie in a data area of their own at an address with low bits set.
  static uint8_t statics[0x3000] __attribute__((aligned(8)));
  Session session;
  TestClass c;
  struct Methods {
    uint32_t field, statik, array;
  };
  std::vector<Methods> methods;
  // Rounds up to a 4096 boundary at least 0x1000 into the buffer. The fields at +0x7f0 + 16 * t
  // then end by +0x878, inside the 0x3000 bytes. Their addresses have low bits set, so the static
  // accesses below must use an offset.
  uint32_t staticBase = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(statics)) + 0x1000 + 0xfff) & ~0xfffu;
  for (size_t t = 0; t < std::size(types); t++) {
    const Type& type = types[t];
    // Reference fields use the 0x10000 type code rather than kStackReference.
    uint32_t fieldType = type.code == kStackReference ? 0x10000 : static_cast<uint32_t>(type.code);
    uint32_t field = c.addField(0, fieldType, static_cast<uint32_t>(type.fieldOffset));
    uint32_t staticField = c.addField(kAccStatic, fieldType, staticBase + 0x7f0 + 16 * static_cast<uint32_t>(t));
    // Pool entry 2t + 1 names the instance field of type t, and 2t + 2 names its static.
    uint32_t f = static_cast<uint32_t>(2 * t + 1);
    session.resolver.fields[f] = {field, std::nullopt};
    session.resolver.fields[f + 1] = {staticField, std::nullopt};
    int valueLocal = type.load - kIload0;  // the short form loads local 1
    Methods m{};
    // (Object o, T v): o.f = v; return o.f;
    m.field = c.addMethod({kAload0, type.load, kPutfield, 0, static_cast<int>(f), kAload0, kGetfield, 0, static_cast<int>(f), type.ret},
                          kAccStatic, session.resolver.signature({kL, type.kind}, type.kind), 3, 3);
    // (T v): s = v; return s;  (v in local 0)
    m.statik = c.addMethod({type.load - 1, kPutstatic, 0, static_cast<int>(f + 1), kGetstatic, 0, static_cast<int>(f + 1), type.ret},
                           kAccStatic, session.resolver.signature({type.kind}, type.kind), 2, 2);
    // (T[] a, int i, T v): a[i] = v; return a[i];
    if (type.astore != 0) {
      // type.load + 1 is the "_2" form, loading v from local 2 after the array and the index.
      m.array = c.addMethod({kAload0, kIload0 + 1, type.load + 1, type.astore, kAload0, kIload0 + 1, type.aload, type.ret},
                            kAccStatic, session.resolver.signature({kL, kI, type.kind}, type.kind), 5, 4);
    }
    (void)valueLocal;
    methods.push_back(m);
  }
  ASSERT_TRUE(session.compile(c));

  for (size_t t = 0; t < std::size(types); t++) {
    const Type& type = types[t];
    bool wide = type.bytes == 8;
    uint64_t mask = wide ? ~0ull : 0xffffffffull;
    auto args = [&](std::vector<uint32_t> head) {
      head.push_back(lo(type.value));
      if (wide) head.push_back(hi(type.value));
      return head;
    };
    // The bytes the store must leave in memory. For example, short 0x18765 keeps 0x8765.
    uint64_t kept = type.bytes == 8 ? type.value : type.value & ((1ull << (8 * type.bytes)) - 1);

    // 1400 words are 5600 bytes, room for the long at offset 5000.
    std::vector<uint32_t> object(1400, 0);
    uint32_t o = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object.data()));
    EXPECT_EQ(run(c.method(methods[t].field).code, args({o})) & mask, type.expected) << type.name;
    uint64_t inMemory = 0;
    // Copies the field's bytes into the low end of inMemory to compare with `kept`. This relies on
    // a little-endian layout.
    std::memcpy(&inMemory, reinterpret_cast<uint8_t*>(object.data()) + type.fieldOffset, static_cast<size_t>(type.bytes));
    EXPECT_EQ(inMemory, kept) << type.name;

    EXPECT_EQ(run(c.method(methods[t].statik).code, args({})) & mask, type.expected) << type.name << " static";
    // staticBase was passed to addField as the static's address, so the value is read straight
    // from there.
    std::memcpy(&inMemory, reinterpret_cast<void*>(staticBase + 0x7f0 + 16 * t), static_cast<size_t>(type.bytes));
    EXPECT_EQ(inMemory, kept) << type.name << " static";


    if (type.astore != 0) {
      std::vector<uint32_t> array(4 + 16, 0);
      // For example, 8-byte longs get 6 elements and bytes get 48. Index 3 is in bounds either
      // way, and the 16 element words hold all 48 bytes.
      array[3] = 6 * 8 / static_cast<uint32_t>(type.bytes);  // 48 bytes of elements
      uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.data()));
      EXPECT_EQ(run(c.method(methods[t].array).code, args({a, 3})) & mask, type.expected) << type.name << "[]";
      // Element 3 lies 16 header bytes plus 3 elements into the array.
      std::memcpy(&inMemory, reinterpret_cast<uint8_t*>(array.data()) + 16 + 3 * type.bytes, static_cast<size_t>(type.bytes));
      EXPECT_EQ(inMemory, kept) << type.name << "[]";
    }
  }
  // The int static: LDR scratch, =(A & ~4095), then LDR rX, [scratch, #(A & 4095)].
  std::vector<uint32_t> words = codeWords(session.writer, c.method(methods[4].statik).code);
  EXPECT_EQ(countWords(words, 0x0FF00FFF, 0x05900000 | ((staticBase + 0x7f0 + 16 * 4) & 0xfff)), 1);
}

// A long constant stored through a duplicated array reference: its halves may sit in registers
// in either order, and each half must reach its own word.
TEST_F(BytecodeCompilerTest, LongConstantsStoredThroughADuplicatedArrayKeepTheirHalves) {
  struct Case {
    int constant;
    uint64_t expected;
  };
  // lconst_1 and lconst_0, so that one long's halves differ and the other's are both zero.
  const Case cases[] = {{kLconst0 + 1, 1}, {kLconst0, 0}};
  Session session;
  TestClass c;
  std::vector<uint32_t> methods;
  for (const Case& k : cases) {
    // (long[] a): a dup 0 K lastore 1 laload-of-0 ...: a[0] = K; return a[0];
    methods.push_back(c.addMethod({kAload0, kDup, kIconstM1 + 1, k.constant, kIastore + 1, kPop + 0, kAload0,
                                   kIconstM1 + 1, kIaload + 1, kLreturn},
                                  kAccStatic, session.resolver.signature({kL}, kJ), 5, 1));
  }
  ASSERT_TRUE(session.compile(c));
  for (size_t i = 0; i < std::size(cases); i++) {
    // Every word starts as the same nonzero fill, so a half left unwritten shows in the checks
    // below.
    std::vector<uint32_t> array(4 + 4, 0xdeadbeef);
    // A length of 2 long elements lets index 0 pass the bounds check.
    array[3] = 2;
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.data()));
    EXPECT_EQ(run(c.method(methods[i]).code, {a}), cases[i].expected) << i;
    EXPECT_EQ(array[4], lo(cases[i].expected)) << i;
    EXPECT_EQ(array[5], hi(cases[i].expected)) << i;
  }
}

TEST_F(BytecodeCompilerTest, IntrinsicsExpandInline) {
  Session session;
  TestClass c;
  // The intrinsics' owner class. Its native stubs are never called, because each one is bound to
  // an Intrinsic below.
  TestClass intrinsics(kAccPublic);
  struct Op {
    Intrinsic op;
    std::vector<uint32_t> parameters;
    uint32_t result;
  };
  const Op ops[] = {
      {Intrinsic::kGetInt, {kL, kI}, kI},           {Intrinsic::kGetChar, {kL, kI}, kI},
      {Intrinsic::kPutByte, {kL, kI, kI}, 0},       {Intrinsic::kGetObject, {kL, kI}, kL},
      {Intrinsic::kAddressOf, {kL}, kI},            {Intrinsic::kClassOf, {kL}, kL},
      {Intrinsic::kFloatToRawIntBits, {kF}, kI},    {Intrinsic::kLongBitsToDouble, {kJ}, kD},
  };
  for (size_t k = 0; k < std::size(ops); k++) {
    // Pool entry k + 1 resolves to stub k, and the resolver maps that stub to ops[k]. The call
    // helper below uses the same k.
    uint32_t m = intrinsics.addMethodStub(kAccStatic | kAccNative, session.resolver.signature(ops[k].parameters, ops[k].result), -1);
    session.resolver.methods[static_cast<uint32_t>(k + 1)] = m;
    session.resolver.intrinsics[m] = ops[k].op;
  }
  auto call = [](Code& code, int k) -> Code& { return code.op({kInvokestatic, 0, k + 1}); };
  uint16_t objectIntI = session.resolver.signature({kL, kI}, kI);
  uint16_t objectI = session.resolver.signature({kL}, kI);
  Code getInt{kAload0, kIload0 + 1};
  call(getInt, 0).op({kIreturn});
  Code getCharPlusOffset{kAload0, kIload0 + 1, kIconst5 - 3, kIadd};
  call(getCharPlusOffset, 1).op({kIreturn});
  Code putByte{kAload0, kIload0 + 1, kSipush, 0x12, 0x34};
  call(putByte, 2).op({kIconstM1 + 1, kIreturn});
  Code classOf{kAload0};
  // Inner call 5 is kClassOf, and its result feeds call 4, kAddressOf, so the method returns the
  // class's address as an int.
  call(call(classOf, 5), 4).op({kIreturn});
  // A null base with the address as offset. The load then reads the absolute address o + 4.
  Code nullBase{kAconstNull, kIload0 + 1};
  call(nullBase, 0).op({kIreturn});
  uint32_t m0 = c.addMethod(getInt, kAccStatic, objectIntI, 3, 2);
  uint32_t m1 = c.addMethod(getCharPlusOffset, kAccStatic, objectIntI, 3, 2);
  uint32_t m2 = c.addMethod(putByte, kAccStatic, objectIntI, 4, 2);
  uint32_t m3 = c.addMethod(classOf, kAccStatic, objectI, 2, 1);
  uint32_t m4 = c.addMethod(nullBase, kAccStatic, objectIntI, 3, 2);
  ASSERT_TRUE(session.compile(c));

  uint32_t vtable[2] = {0xC1A55, 0};
  // The object's word 0 points at the vtable, whose first word holds the value that classOf is
  // expected to reach.
  uint32_t object[4] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vtable)), 0x87654321, 0xfedcba98, 0};
  uint32_t o = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
  EXPECT_EQ(lo(run(c.method(m0).code, {o, 4})), 0x87654321u);
  // Offset 8 + 2 = 10 reads bytes 10 and 11 of object[2] = 0xfedcba98. Little-endian, those are
  // 0xdc and 0xfe, the char 0xfedc.
  EXPECT_EQ(lo(run(c.method(m1).code, {o, 8})), 0xfedcu);
  // Stores the low byte of 0x1234 at byte 12, which is object[3].
  run(c.method(m2).code, {o, 12});
  EXPECT_EQ(object[3], 0x34u);
  EXPECT_EQ(lo(run(c.method(m3).code, {o})), 0xC1A55u);
  EXPECT_EQ(lo(run(c.method(m4).code, {0, o + 4})), 0x87654321u);
  // No call: the intrinsics are code of their own.
  for (uint32_t m : {m0, m1, m2, m4}) {
    // The mask matches any branch-with-link word. m3 is left out of this check.
    EXPECT_EQ(countWords(codeWords(session.writer, c.method(m).code), 0x0F000000, 0x0B000000), 0);
  }
}

TEST_F(BytecodeCompilerTest, ArithmeticShapes) {
  Session session;
  TestClass c;
  uint16_t intI = session.resolver.signature({kI}, kI);
  // The 2 and 1 passed to addMethod are the same for every method here, so the code sizes compared
  // below differ only in their bodies.
  c.addMethod({kIload0, kIreturn}, kAccStatic, intI, 2, 1);  // gets the session's veneers
  uint32_t times9 = c.addMethod({kIload0, kBipush, 9, kImul, kIreturn}, kAccStatic, intI, 2, 1);
  uint32_t times0 = c.addMethod({kIload0, kIconstM1 + 1, kImul, kIreturn}, kAccStatic, intI, 2, 1);
  uint32_t mask = c.addMethod({kIload0, kSipush, 0x7f, 0xff, kIand, kIreturn}, kAccStatic, intI, 2, 1);
  uint32_t nothing = c.addMethod({kIconstM1 + 1, kIreturn}, kAccStatic, intI, 2, 1);
  ASSERT_TRUE(session.compile(c));
  auto size = [&](uint32_t m) { return c.method(m).codeSize(); };
  auto words = [&](uint32_t m) { return codeWords(session.writer, c.method(m).code); };
  // x * 9: one ADD rd, rn, rn, LSL #3 and no MUL; x * 0: no code beyond the constant's.
  EXPECT_EQ(countWords(words(times9), 0x0FF00FF0, 0x00800180), 1);
  EXPECT_EQ(countWords(words(times9), 0x0FE000F0, 0x00000090), 0);
  // x * 9 takes as much code as returning a constant: a single ADD in place of the constant's
  // load.
  EXPECT_EQ(size(times9), size(nothing));
  // x * 0 folds to the constant 0.
  EXPECT_EQ(size(times0), size(nothing));
  // x & 0x7fff: LSL #17 then LSR #17.
  EXPECT_EQ(countWords(words(mask), 0x0FFF0FF0, 0x01A00880), 1);
  EXPECT_EQ(countWords(words(mask), 0x0FFF0FF0, 0x01A008A0), 1);
}

// ---- Calls and kernel routines ----

TEST_F(BytecodeCompilerTest, KernelOperationsCallTheirRoutines) {
  Session session;
  TestClass c;
  TestClass other(kClassDefinedAtRunTime | kAccPublic);
  TestClass rom(kAccPublic);  // a ROM class: its methods are reached through the vtable
  TestClass iface(kAccPublic | kAccInterface | kAccAbstract);
  uint16_t voidV = session.resolver.signature({}, 0);
  uint16_t objectV = session.resolver.signature({kL}, 0);
  uint16_t objectI = session.resolver.signature({kL}, kI);
  uint16_t objectL = session.resolver.signature({kL}, kL);
  // The last argument is the stub's address. The call checks below look for these addresses as
  // branch targets.
  uint32_t virtualRom = rom.addMethodStub(kAccPublic, session.resolver.signature({}, kI), 3, 0x30000000);
  uint32_t interfaceMethod = iface.addMethodStub(kAccPublic | kAccAbstract | kMethodVirtualDispatch,
                                                 session.resolver.signature({}, kI), 2);
  uint32_t finalRom = rom.addMethodStub(kAccPublic | kAccFinal, session.resolver.signature({}, kI), 4, 0x30000100);
  uint32_t sessionVirtual = other.addMethodStub(kAccPublic, session.resolver.signature({}, kI), 5, 0x30000200);
  uint32_t native = rom.addMethodStub(kAccStatic | 0x20000000, voidV, -1, 0x30000300);
  // Class.newInstance() and its variant that takes the calling class.
  uint32_t newInstance = rom.addMethodStub(kAccPublic, session.resolver.signature({}, kL), 6, 0x30000500);
  uint32_t variant = rom.addMethodStub(kAccPrivate, session.resolver.signature({kL}, kL), -1, 0x30000600);
  // Calls to newInstance are redirected to this variant. The case below expects a call to the
  // variant's address, 0x30000600.
  session.resolver.variants[newInstance] = variant;
  session.resolver.methods = {{1, virtualRom}, {2, interfaceMethod}, {3, finalRom}, {4, sessionVirtual}, {5, native}, {6, newInstance}};
  session.resolver.classes[8] = {other.address(), std::nullopt};
  // Class entry 9 fails to link. Code for `new` of it is expected to call the NoClassDefFound stub
  // instead.
  session.resolver.classes[9] = {0, LinkError{std::string(kNoClassDefFoundErrorClass), "x"}};
  TestClass intArray(kAccPublic | kClassArray);
  TestClass intArrays(kAccPublic | kClassArray);
  // A class of int arrays whose superclass is a class of ints arrays, used by multianewarray's
  // operand 10.
  intArrays.record().record.superclass = intArray.address();
  session.resolver.classes[10] = {intArrays.address(), std::nullopt};
  uint32_t initialiser = other.addMethodStub(kAccStatic | kMethodStaticInitialiserBit, voidV, -1, 0x30000400);
  // `new` of class entry 8 is expected to call this initialiser as well as newObject. The two
  // "new" cases check one call each.
  session.resolver.initialisers[other.address()] = initialiser;

  struct Case {
    const char* name;
    Code code;
    uint16_t signature;
    std::vector<uint32_t> words;  // words that must be there (mask 0xFFFFFFFF)
    uint32_t calls;               // a routine the code must call
  };
  const Case cases[] = {
      {"invokevirtual through the vtable", {kAload0, kInvokevirtual, 0, 1, kIreturn}, objectI,
       {0xE590C000, kMovLrPc, 0xE59CF014}, 0},
      {"invokeinterface through the interface table", {kAload0, kInvokeinterface, 0, 2, 1, 0, kIreturn}, objectI,
       {kMovLrPc, 0xE59CF010}, session.routines.lookupInterfaceMethod},
      {"a final method is called directly", {kAload0, kInvokevirtual, 0, 3, kIreturn}, objectI, {}, 0x30000100},
      {"a session method not overridden is called directly", {kAload0, kInvokevirtual, 0, 4, kIreturn}, objectI, {}, 0x30000200},
      {"a native is entered", {kInvokestatic, 0, 5, kReturn}, voidV, {}, session.routines.enterNative},
      {"new initialises the class", {kNew, 0, 8, kPop, kReturn}, voidV, {}, 0x30000400},
      {"new allocates", {kNew, 0, 8, kPop, kReturn}, voidV, {}, session.routines.newObject},
      {"new of a missing class", {kNew, 0, 9, kPop, kReturn}, voidV, {}, kStubs + kNoClassDefFoundStubOffset},
      {"checkcast", {kAload0, kCheckcast, 0, 8, kPop, kReturn}, objectV, {}, session.routines.checkCast},
      {"instanceof", {kAload0, kInstanceof, 0, 8, kIreturn}, objectI, {}, session.routines.isInstance},
      {"monitorenter", {kAload0, kMonitorenter, kReturn}, objectV, {}, session.routines.monitorEnter},
      {"athrow", {kAload0, kAthrow}, objectV, {}, session.routines.athrow},
      {"aastore", {kAload0, kIconstM1 + 1, kAconstNull, kAastore, kReturn}, objectV, {}, session.routines.storeArrayElement},
      {"Class.newInstance() takes the calling class", {kAload0, kInvokevirtual, 0, 6, kAreturn}, objectL, {}, 0x30000600},
      {"multianewarray: the inner level", {kIconst5, kIconst5, kMultianewarray, 0, 10, 2, kPop, kReturn}, voidV, {}, session.routines.newArray},
      {"multianewarray: the outer level", {kIconst5, kIconst5, kMultianewarray, 0, 10, 2, kPop, kReturn}, voidV, {}, session.routines.newArrayOfArrays},
  };
  std::vector<uint32_t> methods;
  // Each case runs with 4 stack words and one local.
  for (const Case& k : cases) methods.push_back(c.addMethod(k.code, kStatic, k.signature, 4, 1));
  ASSERT_TRUE(session.compile(c));
  for (size_t k = 0; k < std::size(cases); k++) {
    uint32_t code = c.method(methods[k]).code;
    ASSERT_NE(code, kStubs) << cases[k].name;
    std::vector<uint32_t> words = codeWords(session.writer, code);
    for (uint32_t w : cases[k].words) {
      // Each listed word must appear exactly once in the method.
      EXPECT_EQ(countWords(words, 0xFFFFFFFF, w), 1) << cases[k].name << std::hex << " " << w;
    }
    if (cases[k].calls != 0) {
      // countCalls looks for one unconditional call to the named address.
      EXPECT_EQ(countCalls(session.writer, code, kAlways, cases[k].calls), 1) << cases[k].name;
    }
  }
  // `new` of class 8 marks that class instantiable at compile time.
  EXPECT_NE(other.record().record.flags & kClassInstantiable, 0u);
  EXPECT_NE(c.record().record.flags & kClassInstantiable, 0u);  // by Class.newInstance()
}

TEST_F(BytecodeCompilerTest, AMethodThatCannotBeCompiledGetsAStubAndTheOthersRun) {
  Session session;
  TestClass c;
  uint16_t intI = session.resolver.signature({kI}, kI);
  // Calls to a method that turns into a stub reach the stub, also those compiled before it.
  uint32_t caller = c.addMethod({kIload0, kInvokestatic, 0, 1, kIreturn}, kStatic, intI, 2, 1);
  // The byte 0xfe is one the compiler cannot translate, so this method becomes a stub.
  uint32_t bad = c.addMethod({kIload0, 0xfe, kIreturn}, kStatic, intI, 2, 1);
  uint32_t broken = c.addMethod({kIload0, kGetstatic, 0, 3, kIadd, kIreturn}, kStatic, intI, 2, 1);  // #3 unresolved
  uint32_t working = c.addMethod({kIload0, kIconst5, kIadd, kIreturn}, kStatic, intI, 2, 1);
  // The caller was added before bad. Its call must still reach the stub that bad turns into.
  session.resolver.methods[1] = bad;
  ASSERT_TRUE(session.compile(c));
  EXPECT_EQ(c.method(broken).code, kStubs);
  EXPECT_EQ(c.method(bad).code, kStubs);
  EXPECT_EQ(countCalls(session.writer, c.method(caller).code, kAlways, kStubs), 1);
  // The other methods still compile and run: 37 + 5 = 42.
  EXPECT_EQ(low(run(c.method(working).code, {37})), 42);
}

// ---- Exception tables and call sites ----

struct TableEntry {
  // One entry takes four words, 16 bytes, in the table that the method's descriptor points at.
  uint32_t start, end, handler, catchClass;
};

// The exception table that the method's descriptor literal points at.
std::vector<TableEntry> exceptionTable(uint32_t descriptor) {
  std::vector<TableEntry> entries;
  // The descriptor's low two bits are flags, so they are masked off. Reading stops at the first
  // entry whose first word is below 2.
  for (uint32_t at = descriptor & ~3u; word(at) >= 2; at += 16) {
    entries.push_back({word(at), word(at + 4), word(at + 8), word(at + 12)});
  }
  return entries;
}

// The word the prologue's LDR ip, [pc, #...] loads.
uint32_t descriptorOf(uint32_t code) {
  for (uint32_t at = code; at < code + 64; at += 4) {
    // ARM reads pc as the instruction's address plus 8, so the loaded word is at at + 8 + imm12.
    // Only positive offsets are decoded, and 0 is returned if the first 16 words hold no such
    // load.
    if ((word(at) & 0xFFFFF000) == 0xE59FC000) return word(at + 8 + (word(at) & 0xFFF));
  }
  return 0;
}

TEST_F(BytecodeCompilerTest, ExceptionTablesCoverTheProtectedCode) {
  // try { return 100 / a; } catch (Throwable t) { return -1; }, with room for blocks to break.
  auto guarded = [](int padding) {
    Code code;
    int handler = code.label();
    // iinc before the range moves the protected start away from offset 0.
    for (int k = 0; k < padding; k++) code.op({kIinc, 0, 1});
    uint32_t start = code.here();
    code.op({kBipush, 100, kIload0, kIdiv});
    // Padding after the idiv makes the range long enough to cross a 256-byte block limit.
    for (int k = 0; k < padding; k++) code.op({kIconst5, kIadd});
    code.op({kIreturn});
    uint32_t end = code.here();
    // A handler's frame has the exception reference alone on the stack. The handler pops it and
    // returns -1.
    code.bind(handler, {{I}, {A}});
    code.op({kPop, kIconstM1, kIreturn});
    // Catch class 0 catches everything. The test expects that 0 back in the table.
    code.handler(start, end, handler, 0);
    return code;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    int padding;
    uint32_t blockLimit;
    uint32_t base;  // 0: the usual code space
    size_t entries;
  };
  std::vector<Case> cases = {
      {"one range", kStatic, 0, 0x10000, 0, 1},
      {"synchronized", kStatic | kAccSynchronized, 0, 0x10000, 0, 1},
      {"a range across a block change", kStatic, 40, 256, 0, 2},
  };
  // Code above 0x80000000: ranges compare as unsigned addresses.
  constexpr uint32_t kHigh = 0xB0000000;
  // The high-address case runs only if the fixed mapping succeeds.
  if (mapFixed(kHigh, 0x10000)) cases.push_back({"high addresses", kStatic, 0, 0x10000, kHigh, 1});
  for (const Case& k : cases) {
    Session session(k.base);
    session.writer.blockLimit = k.blockLimit;
    TestClass c;
    uint32_t m = c.addMethod(guarded(k.padding), k.flags, session.resolver.signature({kI}, kI), 3, 1);
    ASSERT_TRUE(session.compile(c)) << k.name;
    uint32_t code = c.method(m).code;
    ASSERT_NE(code, kStubs) << k.name;
    uint32_t descriptor = descriptorOf(code);
    // The descriptor's low bits are 1 for a plain method and 3 for a synchronized one.
    EXPECT_EQ(descriptor & 3, (k.flags & kAccSynchronized) ? 3u : 1u) << k.name;
    std::vector<TableEntry> table = exceptionTable(descriptor);
    if (k.entries == 1) {
      ASSERT_EQ(table.size(), 1u) << k.name;
    } else {
      // A range split at a block change may need more than the expected number of pieces, so only
      // a lower bound is checked.
      ASSERT_GE(table.size(), k.entries) << k.name;
    }
    uint32_t idiv = 0;
    for (const auto& block : session.writer.blocks) {
      for (uint32_t at = block.start; at < block.end; at += 4) {
        // The protected call is found as the BL whose final target is the idiv routine. The last
        // one found in the blocks is kept.
        if (isBranchLink(word(at), kAlways) && finalTarget(at) == session.routines.idiv) idiv = at;
      }
    }
    ASSERT_NE(idiv, 0u) << k.name;
    bool covered = false;
    for (const TableEntry& e : table) {
      EXPECT_LE(e.start, e.end) << k.name;
      EXPECT_EQ(e.catchClass, 0u) << k.name;
      EXPECT_EQ(e.handler, table[0].handler) << k.name;
      // Ranges are half-open: start is inside and end is not.
      covered = covered || (e.start <= idiv && idiv < e.end);
    }
    EXPECT_TRUE(covered) << k.name;
    if (k.entries == 2) {
      // The first piece ends one byte before the end of its block, the second starts a block.
      bool endsBlock = false, startsBlock = false;
      for (const auto& block : session.writer.blocks) {
        // The first piece's end is the block's last byte, one below block.end.
        endsBlock = endsBlock || table[0].end == block.end - 1;
        startsBlock = startsBlock || table[1].start == block.start;
      }
      EXPECT_TRUE(endsBlock) << k.name;
      EXPECT_TRUE(startsBlock) << k.name;
    }
  }
}

TEST_F(BytecodeCompilerTest, NestedHandlersKeepTheirOrder) {
  Session session;
  TestClass c;
  session.resolver.classes[4] = {0x6000, std::nullopt};
  Code code;
  int inner = code.label();
  int outer = code.label();
  // Bytecode offsets 0..4: bipush (2 bytes), iload_0, idiv, ireturn. The inner handler begins at 5
  // and the outer one at 8.
  code.op({kBipush, 100, kIload0, kIdiv, kIreturn});
  code.bind(inner, {{I}, {A}});
  code.op({kPop, kIconstM1, kIreturn});
  code.bind(outer, {{I}, {A}});
  code.op({kPop, kIconstM1 + 1, kIreturn});
  // Inner covers [0, 5) and catches class 4 (address 0x6000). Outer covers [0, 9) and catches
  // everything.
  code.handler(0, 5, inner, 4);
  code.handler(0, 9, outer, 0);
  uint32_t m = c.addMethod(code, kStatic, session.resolver.signature({kI}, kI), 3, 1);
  ASSERT_TRUE(session.compile(c));
  std::vector<TableEntry> table = exceptionTable(descriptorOf(c.method(m).code));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].catchClass, 0x6000u);
  EXPECT_EQ(table[1].catchClass, 0u);
  // Table order must keep the inner handler first, as the bytecode lists it, and both ranges start
  // at the same code.
  EXPECT_LT(table[0].handler, table[1].handler);
  EXPECT_EQ(table[0].start, table[1].start);
}

TEST_F(BytecodeCompilerTest, CallSiteBitmapsMarkWhereReferencesAre) {
  // A static method whose locals take all six registers, so that stack slots live in the
  // frame: n references from calls wait on the stack while another call runs.
  auto method = [](int references) {
    Code code;
    // Each producer call leaves one reference on the stack, and these wait there across the
    // consumer call.
    for (int k = 0; k < references; k++) code.op({kInvokestatic, 0, 1});
    code.op({kInvokestatic, 0, 2});
    for (int k = 0; k < references; k++) code.op({kPop});
    code.op({kReturn});
    return code;
  };
  struct Case {
    int references;
    bool pooled;
    // The expected reference bitmap words for the consumer's call site.
    std::vector<uint32_t> words;
  };
  // Local 0 (a reference argument) is in r4; stack slot i at sp + 4 * (n - 1 - i).
  const Case cases[] = {
      {4, false, {0x1 | 0x3c0}},
      {5, true, {0x1 | 0x7c0}},
  };
  for (const Case& k : cases) {
    Session session;
    TestClass c;
    uint16_t objectV = session.resolver.signature({kL}, 0);
    uint32_t producer = c.addMethodStub(kAccStatic, session.resolver.signature({}, kL), -1, 0x30000000);
    uint32_t consumer = c.addMethodStub(kAccStatic, session.resolver.signature({}, 0), -1, 0x30000100);
    session.resolver.methods = {{1, producer}, {2, consumer}};
    // The maximum stack is exactly the number of references, and 6 locals fill the registers, as
    // the comment above says.
    uint32_t m = c.addMethod(method(k.references), kStatic, objectV, static_cast<uint16_t>(k.references), 6);
    ASSERT_TRUE(session.compile(c));
    // The call site of the last call (to the consumer).
    uint32_t code = c.method(m).code;
    uint32_t call = 0;
    for (uint32_t at = code; at < session.writer.blocks.back().end; at += 4) {
      // The call site to the consumer is found as the last BL whose final target is the consumer's
      // address.
      if (isBranchLink(word(at), kAlways) && finalTarget(at) == 0x30000100) call = at;
    }
    ASSERT_NE(call, 0u);
    const MemoryCodeWriter::CallSite* site = nullptr;
    for (const auto& s : session.writer.callSites) {
      // The return address of a BL at `call` is call + 4. The loop keeps the last recorded site
      // whose return address is not past that.
      if (s.returnAddress <= call + 4) site = &s;
    }
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->pooled, k.pooled) << k.references;
    // Bit 0 is local 0's reference. The stack slots set bits 6..9 for four references and bits
    // 6..10 for five, so 0x3c0 and 0x7c0 have four and five bits set.
    EXPECT_EQ(site->words, k.words) << k.references;
  }
}

}  // namespace
}  // namespace compiler
