/*
 * Walks the launcher's arguments, carries out the host's own options and collects the rest for the
 * virtual machine. An option that takes a value consumes the next argument only when one exists.
 * readNumber or setProperty checks that value, and a malformed one is dropped. The manager
 * property is set to its default first, so a later test-runner option replaces it.
 */
#include "host/host_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/fatal_error.h"
#include "host/handoff.h"
#include "host/properties.h"

// Stays 0 unless a valid "-heapsize" is parsed.
uint32_t os_heapSize = 0;

namespace {

constexpr const char* kManagerProperty = "com.zarn.ams.Main.manager";
constexpr const char* kDefaultManager = "com.zarn.ams.Manager";
constexpr const char* kTestRunnerManager = "com.zarn.ams.TCKRunner";
constexpr const char* kTestRunnerUrlProperty = "TCKRunnerMIDP.URL";
constexpr const char* kTestRunnerSingleProperty = "TCKRunnerMIDP.single";

// A whole argument read as a decimal number (strtol's form) followed by at most the
// suffix characters given; false when anything else is left or the number overflows.
bool readNumber(const char* text, const char* suffixes, long* value, char* suffix) {
  char* end = nullptr;
  // errno is cleared so ERANGE reflects an overflow in this call only.
  errno = 0;
  *value = strtol(text, &end, 10);
  // Text with no digits at all, such as "K", is refused.
  if (end == text || errno == ERANGE) return false;
  *suffix = *end;
  if (*end == '\0') return true;
  // Only one suffix character is allowed, and it must end the text: "64K" passes, while "64KB" and
  // "64X" do not.
  return strchr(suffixes, *end) != nullptr && end[1] == '\0';
}

// "-heapsize": n, nK or nM; a positive value that fits 31 bits, clamped to the range.
void setHeapSize(const char* text) {
  long number;
  char suffix;
  if (!readNumber(text, "KkMm", &number, &suffix) || number <= 0) return;
  int shift = suffix == 'K' || suffix == 'k' ? 10 : suffix == 'M' || suffix == 'm' ? 20 : 0;
  // "512K" is 512 << 10 = 524288; "4096M" is 4096 << 20, beyond INT32_MAX, and leaves os_heapSize
  // unchanged.
  int64_t size = static_cast<int64_t>(number) << shift;
  if (size > INT32_MAX) return;
  // "100K" (102400) is raised to 307200; anything above 8388608 is lowered to it.
  if (size < kMinHeapSizeOption) size = kMinHeapSizeOption;
  if (size > kMaxHeapSizeOption) size = kMaxHeapSizeOption;
  os_heapSize = static_cast<uint32_t>(size);
}

// "-orientation": 0, 90, 180 or 270 degrees.
void setOrientation(const char* text) {
  long degrees;
  char suffix;
  // No suffix is allowed, so "90deg" is ignored, as is any number other than the four rotations.
  if (!readNumber(text, "", &degrees, &suffix)) return;
  if (degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270) {
    wince_setScreenRotation(static_cast<int32_t>(degrees));
  }
}

// "-D<name>=<value>": the first '=' must have a name before it and a value after it.
void setProperty(const char* text) {
  const char* equals = strchr(text, '=');
  // Refused: no '=', an empty name as in "=x", or an empty value as in "a="; "a=b=c" sets a to
  // "b=c".
  if (equals == nullptr || equals == text || equals[1] == '\0') return;
  size_t nameLength = static_cast<size_t>(equals - text);
  char* name = static_cast<char*>(malloc(nameLength + 1));
  if (name == nullptr) return;
  memcpy(name, text, nameLength);
  name[nameLength] = '\0';
  props_set(name, equals + 1);
  free(name);
}

void selectTestRunner(const char* url) {
  props_set(kTestRunnerUrlProperty, url);
  props_set(kManagerProperty, kTestRunnerManager);
}

}  // namespace

char** os_parseOptions(int32_t count, char** vector, int32_t* outCount) noexcept {
  if (vector == nullptr) os_assertFailed(__FILE__, __LINE__, "argumentsv != (0)");
  // At least one slot is allocated so calloc never sees zero; count slots cover the at most count
  // - 1 arguments passed on.
  auto** passed = static_cast<char**>(calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(char*)));
  if (passed == nullptr) os_assertFailed(__FILE__, __LINE__, "newargv != (0)");
  props_set(kManagerProperty, kDefaultManager);

  int32_t n = 0;
  for (int32_t i = 1; i < count; i++) {
    const char* argument = vector[i];
    bool hasValue = i + 1 < count;
    if (strcmp(argument, "-tck") == 0 || strcmp(argument, "-autotest") == 0) {
      // With no following argument the option is dropped and no test runner is selected.
      if (hasValue) selectTestRunner(vector[++i]);
    } else if (strcmp(argument, "-tck1") == 0) {
      if (hasValue) selectTestRunner(vector[++i]);
      // Set even when no URL follows.
      props_set(kTestRunnerSingleProperty, "1");
    } else if (argument[0] == '-' && argument[1] == 'D') {
      setProperty(argument + 2);
    } else if (strcmp(argument, "-heapsize") == 0) {
      if (hasValue) setHeapSize(vector[++i]);
    } else if (strcmp(argument, "-help") == 0) {
      // The usage text is printed and parsing continues.
      fputs(kUsageText, stdout);
    } else if (strcmp(argument, "-orientation") == 0) {
      if (hasValue) setOrientation(vector[++i]);
    } else {
      // Everything else, unknown options included, is passed on as the same pointer, in order.
      passed[n++] = vector[i];
    }
  }
  *outCount = n;
  return passed;
}
