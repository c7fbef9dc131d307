#pragma once

// The runtime's classes that have no package are written in one designated source package,
// because Java source in named packages cannot refer to classes without one. The image maps
// that package to no package: "zarn/nopkg/MainTask" is "MainTask" in every name table, class
// key, descriptor and message. The mapping is made on the class files themselves, before
// anything reads them, by rewriting the constant-pool names and descriptors that name classes
// of the package.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::romgen {

inline constexpr std::string_view kInternalPackage = "zarn/nopkg";

// The image name of a class named in slash form: the package prefix dropped for a class
// directly in the internal package, any other name unchanged.
std::string imageClassName(std::string_view className);

// The descriptor with every class of the internal package renamed ("Lzarn/nopkg/X;" becomes
// "LX;"); a plain class name as imageClassName maps it.
std::string imageDescriptor(std::string_view text);

// Rewrites a class file's Utf8 entries used as class names or descriptors. A String constant
// that shares its Utf8 entry with such a use keeps its text through a copy of the entry
// appended to the pool. False (with the reason) for a class file too malformed to rewrite.
bool mapInternalPackage(std::vector<uint8_t>& classFile, std::string* error);

}  // namespace zarn::romgen
