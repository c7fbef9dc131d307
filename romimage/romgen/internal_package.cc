/*
 * Rewrites raw class files so that classes directly in the internal package lose their package.
 * mapInternalPackage reads the constant pool with Reader, a big-endian cursor that fails softly,
 * and collects the Utf8 entries used as class names or as member and NameAndType descriptors. It
 * maps those entries through imageDescriptor. String constants that shared a rewritten entry are
 * pointed at an appended copy of the old text, and every byte after the pool is copied unchanged.
 */
#include "romimage/romgen/internal_package.h"

#include <cstddef>
#include <set>

namespace zarn::romgen {

namespace {

constexpr uint8_t kUtf8 = 1;
constexpr uint8_t kInteger = 3;
constexpr uint8_t kFloat = 4;
constexpr uint8_t kLong = 5;
constexpr uint8_t kDouble = 6;
constexpr uint8_t kClass = 7;
constexpr uint8_t kString = 8;
constexpr uint8_t kFieldref = 9;
constexpr uint8_t kMethodref = 10;
constexpr uint8_t kInterfaceMethodref = 11;
constexpr uint8_t kNameAndType = 12;

// "zarn/nopkg/" followed by a simple name (no further '/').
bool isInternalClass(std::string_view name) {
  // Needs at least one character after the package and its '/', so "zarn/nopkg/" and
  // "zarn/nopkgX/A" are both rejected here.
  if (name.size() <= kInternalPackage.size() + 1 || !name.starts_with(kInternalPackage) ||
      name[kInternalPackage.size()] != '/') {
    return false;
  }
  // A further '/' means a subpackage, so "zarn/nopkg/a/B" stays unmapped.
  return name.find('/', kInternalPackage.size() + 1) == std::string_view::npos;
}

// A read past the end clears ok_ for good and yields 0 or moves nothing, so callers can parse on
// and test ok() once. It holds a reference, so the vector must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool has(size_t n) const { return at_ + n <= bytes_.size(); }
  uint32_t u1() { return has(1) ? bytes_[at_++] : (ok_ = false, 0); }
  uint32_t u2() {
    // The high part is read in its own statement because the two operands of | are unsequenced,
    // and one expression could read the bytes in either order.
    uint32_t high = u1();
    return high << 8 | u1();
  }
  uint32_t u4() {
    uint32_t high = u2();
    return high << 16 | u2();
  }
  void skip(size_t n) {
    if (has(n)) {
      at_ += n;
    } else {
      ok_ = false;
    }
  }
  size_t at() const { return at_; }
  bool ok() const { return ok_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

void put2(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void putUtf8(std::vector<uint8_t>& out, std::string_view text) {
  out.push_back(kUtf8);
  put2(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::string imageClassName(std::string_view className) {
  // Drops the package and its slash, so "zarn/nopkg/MainTask" becomes "MainTask".
  if (isInternalClass(className)) return std::string(className.substr(kInternalPackage.size() + 1));
  return std::string(className);
}

std::string imageDescriptor(std::string_view text) {
  // A bare class name, as a Class entry holds it, is mapped whole. Otherwise each "L...;" span is
  // mapped, so "(Lzarn/nopkg/A;[I)V" becomes "(LA;[I)V".
  if (isInternalClass(text)) return imageClassName(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == 'L') {
      size_t end = text.find(';', i);
      // An 'L' with no later ';' is copied as an ordinary character.
      if (end != std::string_view::npos) {
        out += 'L';
        out += imageClassName(text.substr(i + 1, end - i - 1));
        out += ';';
        i = end + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

bool mapInternalPackage(std::vector<uint8_t>& classFile, std::string* error) {
  Reader in(classFile);
  in.skip(8);  // magic, minor and major version
  // Pool entries are numbered 1 to count - 1. Slot 0 and the second slot of a Long or Double keep
  // tag 0.
  const uint32_t count = in.u2();
  std::vector<uint8_t> tags(count, 0);
  std::vector<size_t> starts(count, 0);
  std::vector<size_t> ends(count, 0);
  std::vector<uint32_t> refs(count, 0);  // Class, String: the Utf8 index; NameAndType: name << 16 | descriptor
  for (uint32_t i = 1; i < count && in.ok(); i++) {
    // Saved because a Long or Double advances i, yet its end belongs to its first slot.
    const uint32_t entry = i;
    starts[i] = in.at();
    tags[i] = static_cast<uint8_t>(in.u1());
    switch (tags[i]) {
      case kUtf8:
        in.skip(in.u2());
        break;
      case kInteger:
      case kFloat:
      case kFieldref:
      case kMethodref:
      case kInterfaceMethodref:
        in.skip(4);
        break;
      case kLong:
      case kDouble:
        in.skip(8);
        // Takes the following index as well, as the class file format gives these entries two
        // slots.
        i++;
        break;
      case kClass:
      case kString:
        refs[i] = in.u2();
        break;
      case kNameAndType:
        refs[i] = in.u4();
        break;
      // A pool cut short also lands here, because the Reader yields tag 0 past the end.
      default:
        *error = "unknown constant-pool tag " + std::to_string(tags[i]);
        return false;
    }
    ends[entry] = in.at();
  }
  const size_t poolEnd = in.at();

  // Utf8 entries that name classes or hold descriptors: Class names, NameAndType
  // descriptors, and the descriptors of the fields and methods.
  std::set<uint32_t> names;
  for (uint32_t i = 1; i < count; i++) {
    if (tags[i] == kClass) names.insert(refs[i]);
    // Only the descriptor half of a NameAndType is taken, so member names are never rewritten.
    if (tags[i] == kNameAndType) names.insert(refs[i] & 0xffff);
  }
  in.skip(6);  // access flags, this_class, super_class
  in.skip(2 * size_t{in.u2()});
  // Fields and then methods share one layout: flags, name, descriptor, then attributes, each with
  // a 2-byte name and a 4-byte length.
  for (int members = 0; members < 2 && in.ok(); members++) {
    for (uint32_t n = in.u2(); n > 0 && in.ok(); n--) {
      in.skip(4);  // access flags, name
      names.insert(in.u2());
      for (uint32_t a = in.u2(); a > 0 && in.ok(); a--) {
        in.skip(2);
        in.skip(in.u4());
      }
    }
  }
  if (!in.ok()) {
    *error = "truncated class file";
    return false;
  }

  // Reads a Utf8 entry from the original bytes: the tag sits at starts[index], the big-endian
  // length follows, then the text. It is valid only for Utf8 indices.
  auto text = [&](uint32_t index) {
    size_t at = starts[index] + 3;
    size_t length = size_t{classFile[starts[index] + 1]} << 8 | classFile[starts[index] + 2];
    return std::string(reinterpret_cast<const char*>(classFile.data() + at), length);
  };
  std::vector<std::string> rewritten(count);
  bool changed = false;
  for (uint32_t index : names) {
    // Skips index 0, indices past the pool and non-Utf8 entries that a malformed reference could
    // name.
    if (index == 0 || index >= count || tags[index] != kUtf8) continue;
    std::string original = text(index);
    std::string mapped = imageDescriptor(original);
    // A changed text is never empty, so an empty string in rewritten marks an entry left alone.
    if (mapped != original) {
      rewritten[index] = std::move(mapped);
      changed = true;
    }
  }
  // With no match the class file is left untouched.
  if (!changed) return true;

  // String constants keep the original text through copies of the entries appended to the pool.
  std::vector<uint32_t> copyOf(count, 0);
  std::vector<uint32_t> copies;
  // Copies get new indices after the pool, so no existing index moves and no other reference in
  // the file needs changing.
  uint32_t nextIndex = count;
  for (uint32_t i = 1; i < count; i++) {
    // Each shared Utf8 entry gets one copy, however many String entries use it. With count 20 and
    // String #9 on rewritten Utf8 #5, copyOf[5] becomes 20 and nextIndex becomes 21.
    if (tags[i] == kString && refs[i] < count && !rewritten[refs[i]].empty() && copyOf[refs[i]] == 0) {
      copies.push_back(refs[i]);
      copyOf[refs[i]] = nextIndex++;
    }
  }
  if (nextIndex > 0xffff) {
    *error = "constant pool too large to rewrite";
    return false;
  }

  std::vector<uint8_t> out(classFile.begin(), classFile.begin() + 8);
  put2(out, nextIndex);
  for (uint32_t i = 1; i < count; i++) {
    if (tags[i] == 0) continue;  // second slot of a long or double
    if (tags[i] == kUtf8 && !rewritten[i].empty()) {
      putUtf8(out, rewritten[i]);
    } else if (tags[i] == kString && refs[i] < count && copyOf[refs[i]] != 0) {
      out.push_back(kString);
      put2(out, copyOf[refs[i]]);
    } else {
      out.insert(out.end(), classFile.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                 classFile.begin() + static_cast<std::ptrdiff_t>(ends[i]));
    }
  }
  // Written in the order of copies, which matches the indices handed out above.
  for (uint32_t index : copies) putUtf8(out, text(index));
  out.insert(out.end(), classFile.begin() + static_cast<std::ptrdiff_t>(poolEnd), classFile.end());
  classFile = std::move(out);
  return true;
}

}  // namespace zarn::romgen
