#pragma once

#include <string>
#include <string_view>

namespace compiler {

// Error classes that link and verification errors are thrown as.
inline constexpr std::string_view kErrorClass = "java/lang/Error";
inline constexpr std::string_view kNoClassDefFoundErrorClass = "java/lang/NoClassDefFoundError";
inline constexpr std::string_view kOutOfMemoryErrorClass = "java/lang/OutOfMemoryError";

// An error of class reading, linking or verification: the class of the throwable to
// raise (slash form) and its detail message. It is created without a cause.
struct LinkError {
  std::string errorClass;
  std::string message;
};

// The class name in the form messages show it: "/" replaced by ".".
std::string dottedName(std::string_view internalName);

// Builds every error of class reading, linking and verification, so that all of them name
// classes, members and descriptors alike. It keeps the error context: the class (and
// optionally the method) being processed, which messages about referenced classes and
// members append as " (used in " + context + ")". Classes are given in internal form
// ("a/b/Box"), method descriptors in class-file form; messages show both dotted.
class LinkErrors {
 public:
  // Empty names clear the class or the method of the context.
  void setContext(std::string_view className, std::string_view methodName);

  std::string currentClassName() const;

  // " (used in " + class + ")", or with a method " (used in " + class + "." + method + ")";
  // "" when no class is set.
  std::string usedIn() const;

  LinkError classFormatError() const;
  LinkError verifyErrorIn() const;
  LinkError verifyError(int reason) const;
  LinkError circularSuperClass(std::string_view className) const;
  LinkError classNotFound(std::string_view className) const;
  LinkError incompatibleClassChange(std::string_view className) const;
  LinkError fieldNotFound(std::string_view className, std::string_view fieldName) const;
  LinkError methodNotFound(std::string_view className, std::string_view methodName,
                           std::string_view descriptor) const;
  LinkError abstractMethodCalled(std::string_view className, std::string_view methodName,
                                 std::string_view descriptor) const;

 private:
  std::string className_;
  std::string methodName_;
};

}  // namespace compiler
