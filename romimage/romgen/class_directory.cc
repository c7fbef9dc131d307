/*
 * Gathers class files from several directories. Each directory is walked recursively with error
 * codes instead of exceptions. Each regular file ending in ".class" is named by its '/'-separated
 * path relative to its directory, minus the suffix, and its bytes are read. Results collect in a
 * map keyed by name, which both rejects duplicates across directories and gives the output in byte
 * order of names. The first failure returns at once with error set and no files.
 */
#include "romimage/romgen/class_directory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace zarn::romgen {

namespace {

constexpr std::string_view kClassSuffix = ".class";

// Reads the whole file through stream-buffer iterators. Failure to open, or a bad stream after
// reading, reports false.
bool readFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

ClassDirectoryRead readClassDirectories(const std::vector<std::string>& directories) {
  ClassDirectoryRead result;
  std::map<std::string, ClassFileInput> found;
  for (const std::string& directory : directories) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
      result.error = "class directory " + directory + " does not exist";
      return result;
    }
    std::filesystem::recursive_directory_iterator it(directory, error), end;
    // A listing error ends the loop and is reported after it.
    for (; !error && it != end; it.increment(error)) {
      // If the type check itself fails, error is set, the loop stops, and the listing error is
      // reported below.
      if (!it->is_regular_file(error)) continue;
      // generic_string uses '/' on every host, so names match the slash form.
      std::string relative = it->path().lexically_relative(directory).generic_string();
      // A file named just ".class" is skipped, since it would give an empty name.
      if (relative.size() <= kClassSuffix.size() || !relative.ends_with(kClassSuffix)) continue;
      std::string name = relative.substr(0, relative.size() - kClassSuffix.size());
      auto earlier = found.find(name);
      if (earlier != found.end()) {
        result.error = "class " + name + " is given twice: " + earlier->second.path + " and " + it->path().string();
        return result;
      }
      ClassFileInput input{name, it->path().string(), {}};
      if (!readFile(it->path(), &input.bytes)) {
        result.error = "cannot read " + input.path;
        return result;
      }
      found.emplace(name, std::move(input));
    }
    if (error) {
      result.error = "cannot list " + directory + ": " + error.message();
      return result;
    }
  }
  // Map order moves the inputs out sorted by name.
  for (auto& [name, input] : found) result.files.push_back(std::move(input));
  return result;
}

}  // namespace zarn::romgen
