/*
 * Derives the runtime's storage directories from properties and keeps malloc'ed copies in gDirs
 * between os_initStorageDirs and os_freeStorageDirs. os_initStorageDirs settles the root first,
 * because the base and both install directories default to paths under it. Each value it makes is
 * written back, so other readers of the properties see the same directories. os_withTrailingSlash
 * takes ownership of its argument, which lets each copy be normalised in one call.
 */
#include "host/storage_dirs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/properties.h"

namespace {

// The host's own copies, owned here from os_initStorageDirs to os_freeStorageDirs.
StorageDirs gDirs;

char* copyOf(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}

char* concat(const char* a, const char* b) {
  size_t na = std::strlen(a), nb = std::strlen(b);
  char* s = static_cast<char*>(std::malloc(na + nb + 1));
  if (!s) return nullptr;
  std::memcpy(s, a, na);
  std::memcpy(s + na, b, nb + 1);
  return s;
}

// The property when set, else a new default value (which is then stored); the
// answer is the host's copy with a trailing '/'.
char* dirProperty(const char* key, const char* root, const char* leaf) {
  const char* value = props_get(key);
  // A set property is copied and normalised, so "x" yields "x/"; the normalised form is not
  // written back.
  if (value) return os_withTrailingSlash(copyOf(value));
  char* made = concat(root, leaf);
  if (made) props_set(key, made);
  return made;
}

}  // namespace

char* os_withTrailingSlash(char* s) noexcept {
  if (!s || !*s) {
    std::free(s);
    return copyOf("/");
  }
  size_t n = std::strlen(s);
  if (s[n - 1] == '/' || s[n - 1] == '\\') return s;
  char* longer = static_cast<char*>(std::realloc(s, n + 2));
  if (!longer) {
    std::free(s);
    return nullptr;
  }
  longer[n] = '/';
  longer[n + 1] = 0;
  return longer;
}

void os_initStorageDirs() noexcept {
  // Frees the copies of an earlier call, so a second init does not leak them.
  os_freeStorageDirs();

  const char* rootProperty = props_get("File.rootdir");
  // A root property of exactly "/" becomes "/Windows"; a missing one becomes "/" through
  // os_withTrailingSlash.
  char* root = std::strcmp(rootProperty ? rootProperty : "", "/") == 0 ? copyOf("/Windows")
                                                                       : copyOf(rootProperty);
  root = os_withTrailingSlash(root);
  if (!root) return;
  props_set("File.rootdir", root);

  const char* baseProperty = props_get("File.basedir");
  char* base;
  // Only the exact value "/Installed/" is replaced: root "/Windows/" gives base "/Windows/appdb/".
  // A missing base becomes "/".
  if (baseProperty && std::strcmp(baseProperty, "/Installed/") == 0) {
    base = concat(root, "appdb/");
    if (base) props_set("File.basedir", base);
  } else {
    base = os_withTrailingSlash(copyOf(baseProperty));
  }

  gDirs.root = root;
  gDirs.base = base;
  gDirs.localInstall = dirProperty("Ams.local-install-dir", root, "LocalInstall/");
  gDirs.pendingInstall = dirProperty("Ams.pending-install-dir", root, "PendingInstall/");
}

void os_freeStorageDirs() noexcept {
  std::free(const_cast<char*>(gDirs.root));
  std::free(const_cast<char*>(gDirs.base));
  std::free(const_cast<char*>(gDirs.localInstall));
  std::free(const_cast<char*>(gDirs.pendingInstall));
  gDirs = StorageDirs{};
}

StorageDirs os_getStorageDirs() noexcept { return gDirs; }
