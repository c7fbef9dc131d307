/*
 * Copies registry values into the host property list and reads device facts back from it as
 * bounded numbers. os_loadRegistryProperties enumerates the properties key and sets each string
 * value that fits the enumeration buffers under its own name. os_loadDeviceInfo reads each row of
 * kDeviceInfo through os_regGetString and sets the mapped "deviceinfo." property. The props_
 * getters then parse those properties with readNumber and fall back to a default when a value is
 * absent, empty or out of range. The pre-destination-network word is a separate atomic shared only
 * by its getter and setter.
 */
#include "host/device_info.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/properties.h"
#include "host/text_convert.h"
#include "platform/oem_info.h"

namespace {

using platform::Registry;
using platform::RegistryOpen;
using platform::RegistryRoot;
using platform::RegistryStatus;
using platform::RegistryType;
using platform::RegistryValue;

// Enumeration buffers: names up to 255 characters, string data up to 256 bytes
// (127 characters and the terminator).
constexpr size_t kNameBufferChars = 256;
// Binary data is limited to the same 256 bytes.
constexpr size_t kDataBufferBytes = 256;

// os_regGetString's first capacity in characters; each retry doubles it, so the tenth and last
// attempt offers 1000 * 2^9 = 512000 characters.
constexpr size_t kFirstStringBufferChars = 1000;
constexpr int kStringAttempts = 10;

// os_loadOemInfo refuses 100 characters or more, so the longest accepted string (99) and its
// terminator fit the 101-byte buffer.
constexpr size_t kOemBufferChars = 100;

// One row of the device-information table: the subkey and value name read under the local-machine
// root, and the property that receives the text.
struct DeviceInfoValue {
  std::string_view subkey;
  const char16_t* valueName;
  const char* property;
};

// os_loadDeviceInfo reads these rows in order; a row whose value is absent leaves its property
// untouched.
constexpr DeviceInfoValue kDeviceInfo[] = {
    {kDeviceInfoKey, u"Default Browser", "deviceinfo.defaultbrowser"},
    {kDeviceInfoKey, u"Name", "deviceinfo.name"},
    {kDeviceInfoKey, u"SupportSoftKey", "deviceinfo.supportsoftkey"},
    {kDeviceInfoKey, u"Resolution", "deviceinfo.resolution"},
    {kDeviceInfoKey, u"Operator", "deviceinfo.operator"},
    {kDeviceFontKey, u"Face", "deviceinfo.font.face"},
    {kDeviceFontKey, u"Size", "deviceinfo.font.size"},
    {kDeviceFontKey, u"Style", "deviceinfo.font.style"},
    {kDeviceJavaFontKey, u"Size Small", "deviceinfo.javafont.sizesmall"},
    {kDeviceJavaFontKey, u"Size Medium", "deviceinfo.javafont.sizemedium"},
    {kDeviceJavaFontKey, u"Size Large", "deviceinfo.javafont.sizelarge"},
    {kDeviceInfoKey, u"Dest Net GUID", "deviceinfo.destnetguid"},
    {kDeviceInfoKey, u"Pre Dest Net GUID", "deviceinfo.predestnetguid"},
};

// Read and written whole through the atomic, so any thread may use the getter and setter; nothing
// in this file interprets the value.
std::atomic<int32_t> gUsePreDestNetwork{0};

// Fits the value into the enumeration buffers.
bool fitsEnumBuffers(const RegistryValue& value) {
  // The name needs room for its terminator: 255 characters fit the 256-character buffer, 256 do
  // not.
  if (value.name.size() + 1 > kNameBufferChars) return false;
  switch (value.type) {
    // A 127-character string takes (127 + 1) * 2 = 256 bytes and fits; 128 characters take 258
    // bytes and are skipped.
    case RegistryType::String: return (value.text.size() + 1) * sizeof(char16_t) <= kDataBufferBytes;
    case RegistryType::Binary: return value.bytes.size() <= kDataBufferBytes;
    case RegistryType::Dword: return true;
  }
  // Reached only for a type the switch does not list; such a value counts as not fitting.
  return false;
}

// UTF-16 text as modified UTF-8.
std::string toUtf8(const std::u16string& text) {
  int32_t count = static_cast<int32_t>(text.size());
  // The first call has no output buffer and only measures the size; the final resize treats the
  // last byte of that size as the terminator and drops it.
  int32_t size = text_utf16ToUtf8(text.data(), count, nullptr, 0);
  std::string out(static_cast<size_t>(size), '\0');
  text_utf16ToUtf8(text.data(), count, out.data(), size);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

// The property read as a number the way atoi reads it (saturating instead of
// overflowing); false when the property is absent or empty.
bool readNumber(const char* key, int32_t& number) {
  const char* text = props_get(key);
  // Absent or empty text reports false so each getter uses its default; text with no leading
  // digits still reads as 0 and reports true.
  if (!text || !*text) return false;
  long value = std::strtol(text, nullptr, 10);
  // strtol saturates at the limits of long, which may be wider than int32_t; "3000000000" becomes
  // INT32_MAX.
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  number = static_cast<int32_t>(value);
  return true;
}

}  // namespace

int32_t os_loadRegistryProperties() noexcept {
  Registry& registry = Registry::forRoot(RegistryRoot::LocalMachine);
  RegistryOpen open = registry.createKey(kPropertiesKey);
  // Failed means the key could neither be opened nor created; a key created just now holds no
  // values, so only an existing key is enumerated.
  if (open == RegistryOpen::Failed) return 0;
  if (open == RegistryOpen::OpenedExisting) {
    RegistryValue value;
    for (uint32_t index = 0;; ++index) {
      RegistryStatus status = registry.enumValue(kPropertiesKey, index, value);
      // Indexes run from 0 until enumValue reports anything other than Ok.
      if (status != RegistryStatus::Ok) break;
      // Oversized values and non-string values are skipped without ending the loop.
      if (!fitsEnumBuffers(value) || value.type != RegistryType::String) continue;
      std::string name = toUtf8(value.name);
      // An empty converted name cannot serve as a property name.
      if (name.empty()) continue;
      props_set(name.c_str(), toUtf8(value.text).c_str());
    }
  }
  // 1 even when no value was copied.
  return 1;
}

char* os_regGetString(RegistryRoot root, std::string_view subkey, std::u16string_view valueName) noexcept {
  Registry& registry = Registry::forRoot(root);
  std::vector<char16_t> buffer;
  size_t capacity = kFirstStringBufferChars;
  RegistryStatus status = RegistryStatus::InsufficientBuffer;
  // Retries only while getString asks for more room; a value still too large after the tenth call,
  // or any other failure, gives null.
  for (int attempt = 0; attempt < kStringAttempts && status == RegistryStatus::InsufficientBuffer; ++attempt) {
    if (attempt > 0) capacity *= 2;
    buffer.assign(capacity, 0);
    status = registry.getString(subkey, valueName, buffer.data(), capacity);
  }
  if (status != RegistryStatus::Ok) return nullptr;
  // The length is the number of characters before the first zero in the buffer.
  int32_t count = 0;
  while (buffer[static_cast<size_t>(count)]) ++count;
  // One byte per character plus the terminator; the caller owns the block.
  char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
  if (!bytes) return nullptr;
  // Any result other than count means some character had no one-byte form, and the whole string is
  // refused.
  if (text_utf16ToBytes(buffer.data(), count, bytes, count + 1) != count) {
    std::free(bytes);
    return nullptr;
  }
  return bytes;
}

void os_loadDeviceInfo() noexcept {
  for (const DeviceInfoValue& info : kDeviceInfo) {
    char* value = os_regGetString(RegistryRoot::LocalMachine, info.subkey, info.valueName);
    if (!value) continue;
    props_set(info.property, value);
    std::free(value);
  }
}

bool os_loadOemInfo() noexcept {
  std::optional<std::u16string> info = platform::oemInfo();
  // An absent string, or one of 100 characters or more, is refused before conversion.
  if (!info || info->size() >= kOemBufferChars) return false;
  char bytes[kOemBufferChars + 1];
  int32_t count = static_cast<int32_t>(info->size());
  if (text_utf16ToBytes(info->data(), count, bytes, sizeof bytes) != count) return false;
  // True only when props_set answers non-null.
  return props_set("microedition.platform", bytes) != nullptr;
}

int32_t props_supportSoftKey() noexcept {
  int32_t n = 0;
  // Non-positive values give 0: "-3" reads as -3 and answers 0.
  return readNumber("deviceinfo.supportsoftkey", n) && n > 0 ? n : 0;
}

int32_t props_fontSize() noexcept {
  int32_t n = 0;
  // "9" is below 10 and answers 14; "72" answers 72.
  return readNumber("deviceinfo.font.size", n) && n >= 10 && n <= 72 ? n : 14;
}

int32_t props_fontStyle() noexcept {
  int32_t n = 0;
  return readNumber("deviceinfo.font.style", n) && (n == 1 || n == 2 || n == 4) ? n : 0;
}

int32_t props_fontFace() noexcept {
  int32_t n = 0;
  return readNumber("deviceinfo.font.face", n) && (n == 32 || n == 64) ? n : 0;
}

int32_t props_javaFontSize(int32_t kind) noexcept {
  // Kind 8 selects the small size, 16 the large, and any other kind the medium one.
  const char* key = kind == 8    ? "deviceinfo.javafont.sizesmall"
                    : kind == 16 ? "deviceinfo.javafont.sizelarge"
                                 : "deviceinfo.javafont.sizemedium";
  int32_t n = 0;
  return readNumber(key, n) && n >= 1 && n <= 72 ? n : 13;
}

bool props_isDefaultBrowserIE() noexcept {
  const char* browser = props_get("deviceinfo.defaultbrowser");
  // Absent or empty text also answers true.
  return !(browser && *browser && std::strcmp(browser, "Opera") == 0);
}

int32_t net_getUsePreDestNetwork() noexcept { return gUsePreDestNetwork.load(); }

void net_setUsePreDestNetwork(int32_t value) noexcept { gUsePreDestNetwork.store(value); }
