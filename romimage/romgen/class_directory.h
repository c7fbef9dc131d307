#pragma once

// The class files romgen builds the image from: every *.class file below the given
// directories, named by its path ("java/lang/String" for java/lang/String.class), in byte
// order of the names, so that the image does not depend on the order of directory listings.

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::romgen {

struct ClassFileInput {
  std::string name;  // slash form, as the path gives it
  std::string path;
  std::vector<uint8_t> bytes;
};

struct ClassDirectoryRead {
  std::vector<ClassFileInput> files;
  std::string error;
  bool ok() const { return error.empty(); }
};

// A class found under two directories, an unreadable file or a missing directory fails.
ClassDirectoryRead readClassDirectories(const std::vector<std::string>& directories);

}  // namespace zarn::romgen
