// romgen [-cp <class directory>]... [-main <class>] -o <image.S> -layout <layout.h> <class directory>
//
// Builds the ROM image of the class files below the class directories: the image as GNU
// assembler source and the C++ header of the managed layouts that C++ code reads. Both files
// are replaced only when the build succeeds.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "romimage/romgen/romgen.h"

namespace {

constexpr const char* kUsage =
    "usage: romgen [-cp <class directory>]... [-main <class>] -o <image.S> -layout <layout.h> <class directory>\n";
// The builder's own executable, part of the image identity.
constexpr const char* kOwnExecutable = "/proc/self/exe";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool writeFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size()))) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  zarn::romgen::RomgenOptions options;
  std::string imagePath;
  std::string layoutPath;
  std::vector<std::string> extra;
  for (int i = 1; i < argc; i++) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-cp" && hasValue) {
      extra.emplace_back(argv[++i]);
    } else if (arg == "-main" && hasValue) {
      options.mainClass = argv[++i];
      options.mainClassGiven = true;
    } else if (arg == "-o" && hasValue) {
      imagePath = argv[++i];
    } else if (arg == "-layout" && hasValue) {
      layoutPath = argv[++i];
    } else if (!arg.starts_with("-") && options.classDirectories.empty()) {
      options.classDirectories.emplace_back(arg);
    } else {
      return usage();
    }
  }
  if (options.classDirectories.empty() || imagePath.empty() || layoutPath.empty()) return usage();
  options.classDirectories.insert(options.classDirectories.end(), extra.begin(), extra.end());

  std::ifstream self(kOwnExecutable, std::ios::binary);
  if (self) options.builder.assign(std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>());

  zarn::romgen::RomgenResult result = zarn::romgen::buildRomImage(options);
  for (const std::string& warning : result.warnings) std::fprintf(stderr, "romgen: warning: %s\n", warning.c_str());
  if (!result.ok()) {
    for (const std::string& error : result.errors) std::fprintf(stderr, "romgen: error: %s\n", error.c_str());
    return 1;
  }
  if (!writeFile(imagePath, result.assembly) || !writeFile(layoutPath, result.layoutHeader)) {
    std::fprintf(stderr, "romgen: error: cannot write %s or %s\n", imagePath.c_str(), layoutPath.c_str());
    return 1;
  }
  return 0;
}
