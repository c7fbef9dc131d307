/*
 * Builds each LinkError as an error class and a detail message, turning class names and
 * descriptors into their dotted form. The messages about a referenced class or member (class not
 * found, incompatible class change, field, method and abstract-method errors) end with the usedIn
 * suffix, so they reflect the most recent setContext call. verifyError and classNotFound raise
 * NoClassDefFoundError. Every other builder raises Error.
 */
#include "compiler/loader/link_errors.h"

namespace compiler {

namespace {

LinkError error(std::string_view errorClass, std::string message) {
  return LinkError{std::string(errorClass), std::move(message)};
}

}  // namespace

// Replaces every slash and nothing else, so "a/b/Box" becomes "a.b.Box" and a descriptor
// "(La/b/Box;)V" becomes "(La.b.Box;)V".
std::string dottedName(std::string_view internalName) {
  std::string name(internalName);
  for (char& c : name) {
    if (c == '/') c = '.';
  }
  return name;
}

// Both names are copied into the members, so the caller's strings need not outlive the call.
void LinkErrors::setContext(std::string_view className, std::string_view methodName) {
  className_ = className;
  methodName_ = methodName;
}

std::string LinkErrors::currentClassName() const { return dottedName(className_); }

// For example, context "a/b/Box" with method "run" gives " (used in a.b.Box.run)"; with an empty
// method it gives " (used in a.b.Box)". A method without a class still gives "".
std::string LinkErrors::usedIn() const {
  if (className_.empty()) return "";
  std::string text = " (used in " + currentClassName();
  if (!methodName_.empty()) text += "." + methodName_;
  return text + ")";
}

LinkError LinkErrors::classFormatError() const {
  return error(kErrorClass, "class format error in " + currentClassName());
}

LinkError LinkErrors::verifyErrorIn() const {
  return error(kErrorClass, "verify error in " + currentClassName());
}

// The reason number goes into the message: reason 3 in a/b/Box gives "verify error 3 in a.b.Box".
// Unlike verifyErrorIn, this one is thrown as NoClassDefFoundError.
LinkError LinkErrors::verifyError(int reason) const {
  return error(kNoClassDefFoundErrorClass,
               "verify error " + std::to_string(reason) + " in " + currentClassName());
}

// The class in a cycle is named without the usedIn suffix.
LinkError LinkErrors::circularSuperClass(std::string_view className) const {
  return error(kErrorClass, "circular super class: " + dottedName(className));
}

LinkError LinkErrors::classNotFound(std::string_view className) const {
  return error(kNoClassDefFoundErrorClass,
               "class not found: " + dottedName(className) + usedIn());
}

LinkError LinkErrors::incompatibleClassChange(std::string_view className) const {
  return error(kErrorClass,
               "incompatible class change in " + dottedName(className) + usedIn());
}

LinkError LinkErrors::fieldNotFound(std::string_view className,
                                    std::string_view fieldName) const {
  return error(kErrorClass, "field not found: " + dottedName(className) + "." +
                                std::string(fieldName) + usedIn());
}

// The descriptor follows the method name with no separator, e.g. "method not found: a.b.Box.run()V
// (used in a.b.Main.main)".
LinkError LinkErrors::methodNotFound(std::string_view className, std::string_view methodName,
                                     std::string_view descriptor) const {
  return error(kErrorClass, "method not found: " + dottedName(className) + "." +
                                std::string(methodName) + dottedName(descriptor) + usedIn());
}

LinkError LinkErrors::abstractMethodCalled(std::string_view className,
                                           std::string_view methodName,
                                           std::string_view descriptor) const {
  return error(kErrorClass, "abstract method called: " + dottedName(className) + "." +
                                std::string(methodName) + dottedName(descriptor) + usedIn());
}

}  // namespace compiler
