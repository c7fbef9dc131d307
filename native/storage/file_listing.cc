#include "native/storage/file_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "native/storage/native_path.h"

namespace {

constexpr int32_t kMaxScanPathLength = kNativePathUnits - 1;
constexpr int32_t kNameUnits = 256;  // a host file name has at most 255 bytes

// An open search: the directory and the start that names must have. The managed
// side holds its index as the search handle.
struct Search {
  DIR* dir = nullptr;
  std::u16string start;
};

std::mutex gSearchMutex;
std::vector<Search> gSearches;

int32_t addSearch(DIR* dir, std::u16string start) {
  for (size_t i = 0; i < gSearches.size(); ++i) {
    if (!gSearches[i].dir) {
      gSearches[i] = Search{dir, std::move(start)};
      return static_cast<int32_t>(i);
    }
  }
  gSearches.push_back(Search{dir, std::move(start)});
  return static_cast<int32_t>(gSearches.size() - 1);
}

Search* findSearch(int32_t handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= gSearches.size() || !gSearches[handle].dir) return nullptr;
  return &gSearches[handle];
}

bool isSeparator(char16_t unit) { return unit == kNativeSeparator || unit == kManagedSeparator; }

bool isDot(std::string_view name) { return name == "." || name == ".."; }

// A directory entry's kind, following a link to what it names.
bool isDirectory(DIR* dir, const dirent64* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat64 status {};
  return fstatat64(dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// A directory still to be summed; length counts the units of its native path, as
// the limits of the device's paths apply to it.
struct PendingDirectory {
  std::string real;
  int32_t length;
  bool endsWithSeparator;
};

// The sizes of the files directly in one directory, or -1 when it cannot be read. Its
// sub-directories whose paths stay within the device's limit go to pending, when given.
int64_t sumFiles(const PendingDirectory& directory, std::vector<PendingDirectory>* pending) {
  if (directory.length + 3 >= kNativePathUnits) return -1;
  int32_t withSeparator = directory.endsWithSeparator ? directory.length : directory.length + 1;
  DIR* dir = opendir(directory.real.c_str());
  if (!dir) return -1;
  int64_t total = 0;
  while (const dirent64* entry = readdir64(dir)) {
    if (isDot(entry->d_name)) continue;
    struct stat64 status {};
    if (fstatat64(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      int32_t length = withSeparator + file_nameToUtf16(entry->d_name, nullptr, 0);
      if (pending && length <= kMaxScanPathLength) {
        pending->push_back({directory.real + "/" + entry->d_name, length, false});
      }
      continue;
    }
    // A link counts as what it names; a link to a directory is not entered, so no
    // chain of links can make the scan go round.
    if (S_ISLNK(status.st_mode) &&
        (fstatat64(dirfd(dir), entry->d_name, &status, 0) != 0 || S_ISDIR(status.st_mode))) {
      continue;
    }
    total += status.st_size;
  }
  closedir(dir);
  return total;
}

}  // namespace

int32_t file_listOpen(const char16_t* prefix, int32_t length, int32_t* word0, int32_t* searchHandle) noexcept {
  if (!NativePath(prefix, length).ok() || !word0 || !searchHandle) return -1;
  *word0 = 1;
  *searchHandle = -1;
  return 0;
}

int32_t file_listNext(const char16_t* prefix, int32_t length, char16_t* buffer, int32_t bufferBytes, int32_t,
                      int32_t* searchHandle) noexcept {
  NativePath native(prefix, length, kMaxListPrefixLength);
  if (!native.ok() || !searchHandle || bufferBytes < 0 || (!buffer && bufferBytes > 0)) return -1;
  int32_t directoryLength = length;
  while (directoryLength > 0 && !isSeparator(native.units()[directoryLength - 1])) --directoryLength;

  std::lock_guard<std::mutex> lock(gSearchMutex);
  if (*searchHandle == -1) {
    std::string directory;
    if (!file_toRealPath(native.units(), directoryLength, &directory)) return -1;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return -1;
    *searchHandle = addSearch(dir, std::u16string(native.units() + directoryLength, length - directoryLength));
  }
  Search* search = findSearch(*searchHandle);
  if (!search) return -1;

  int32_t capacity = bufferBytes / 2;
  char16_t name[kNameUnits];
  for (;;) {
    errno = 0;
    const dirent64* entry = readdir64(search->dir);
    if (!entry) {
      if (errno != 0) return -1;
      if (capacity > 0) buffer[0] = 0;
      return 0;
    }
    if (isDot(entry->d_name)) continue;
    int32_t nameLength = file_nameToUtf16(entry->d_name, name, kNameUnits);
    std::u16string_view entryName(name, std::min(nameLength, kNameUnits));
    if (nameLength > kNameUnits || !entryName.starts_with(search->start)) continue;
    bool directory = isDirectory(search->dir, entry);
    int32_t total = directoryLength + nameLength + (directory ? 1 : 0);
    if (total > capacity) continue;
    // The directory part comes from the caller's own text, so its separators stay '/'.
    std::copy(prefix, prefix + directoryLength, buffer);
    std::copy(name, name + nameLength, buffer + directoryLength);
    if (directory) buffer[total - 1] = kManagedSeparator;
    return total;
  }
}

int32_t file_listClose(int32_t, int32_t searchHandle) noexcept {
  if (searchHandle == -1) return 0;
  std::lock_guard<std::mutex> lock(gSearchMutex);
  if (Search* search = findSearch(searchHandle)) {
    closedir(search->dir);
    *search = Search{};
  }
  return 0;
}

int64_t file_sizeOfDirectory(const char16_t* path, int32_t length, int32_t includeSubDirectories) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return -1;
  bool endsWithSeparator = length > 0 && native.units()[length - 1] == kNativeSeparator;
  // Sub-directories wait in a list rather than on the stack, which stays small however
  // deep the tree is.
  std::vector<PendingDirectory> pending;
  int64_t total = sumFiles({native.real(), length, endsWithSeparator}, includeSubDirectories ? &pending : nullptr);
  if (total < 0) return -1;
  while (!pending.empty()) {
    PendingDirectory next = std::move(pending.back());
    pending.pop_back();
    int64_t inner = sumFiles(next, &pending);
    if (inner > 0) total += inner;  // a sub-directory that cannot be read adds nothing
  }
  return total;
}
