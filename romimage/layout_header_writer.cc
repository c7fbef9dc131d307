/*
 * Turns class layouts into the text of a C++ header. Each slash name is split at its last '/' into
 * a package, which becomes nested namespaces under zarn::layout, and a simple name, which becomes
 * a struct holding instanceSize and nested structs field and statics of offset constants. Names
 * that are not C++ identifiers are escaped, and the escaped names are checked for duplicates. The
 * first error stops the work and returns the text written so far with error set, so callers must
 * check ok() before using text.
 */
#include "romimage/layout_header_writer.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <set>
#include <string_view>

namespace zarn::romimage {

namespace {

// Keywords of C++ that Java allows as identifiers, and the names the header itself uses
// inside a class.
constexpr std::string_view kReserved[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "compl",
    "concept", "consteval", "constexpr", "constinit", "const_cast", "co_await", "co_return",
    "co_yield", "decltype", "delete", "dynamic_cast", "explicit", "export", "extern", "friend",
    "inline", "mutable", "namespace", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "register", "reinterpret_cast", "requires", "signed", "sizeof", "static_assert",
    "static_cast", "struct", "template", "thread_local", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "wchar_t", "xor", "xor_eq", "field", "statics", "instanceSize"};

// Letters and '_' may appear anywhere, but a digit only after the first character, so a name that
// starts with a digit gets escaped.
bool identifierChar(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// Every other byte becomes _xHH. For example, "my-pkg" gives "my_x2Dpkg", and "1st" gives
// "_x31st".
std::string identifier(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (identifierChar(name[i], i == 0)) {
      out += name[i];
    } else {
      char escape[8];
      // The cast through uint8_t keeps a byte such as 0xE9 from sign-extending, so it prints as
      // two digits ("_xE9"). Eight chars hold the four-char escape and its NUL.
      std::snprintf(escape, sizeof escape, "_x%02X", static_cast<unsigned>(static_cast<uint8_t>(name[i])));
      out += escape;
    }
  }
  // The reserved check runs on the escaped form. "field" becomes "field_", so it cannot clash with
  // the nested struct of that name. Escaping can still map two names to one: "a-" and "a_x2D" both
  // give "a_x2D". The name sets below catch that.
  if (std::find(std::begin(kReserved), std::end(kReserved), out) != std::end(kReserved)) out += '_';
  return out;
}

void constant(std::string& out, const char* indent, const std::string& name, uint32_t value) {
  out += indent;
  out += "static constexpr uint32_t " + name + " = " + std::to_string(value) + ";\n";
}

}  // namespace

LayoutHeader writeLayoutHeader(const std::vector<ClassLayout>& classes) {
  LayoutHeader result;
  std::string& out = result.text;
  out += "// The managed layouts that C++ code reads, written by romgen from the class layouts.\n";
  out += "#pragma once\n\n#include <cstdint>\n";

  std::set<std::string> classNames;
  for (const ClassLayout& c : classes) {
    size_t slash = c.name.rfind('/');
    // With no slash the package is empty, and the class lands directly in zarn::layout.
    std::string_view package = slash == std::string::npos ? std::string_view() : std::string_view(c.name).substr(0, slash);
    std::string_view simpleName = slash == std::string::npos ? std::string_view(c.name) : std::string_view(c.name).substr(slash + 1);
    // A name ending in '/' (such as "java/lang/") leaves an empty simple name, which would make no
    // valid struct.
    if (simpleName.empty()) {
      result.error = "class layout with an empty class name: \"" + c.name + "\"";
      return result;
    }

    std::string scope = "zarn::layout";
    // The loop splits the package at each '/'. For "java/lang", scope becomes
    // "zarn::layout::java::lang". start = end + 1 steps past the slash, and after the last segment
    // it exceeds the size.
    for (size_t start = 0; start < package.size();) {
      size_t end = std::min(package.find('/', start), package.size());
      scope += "::" + identifier(package.substr(start, end - start));
      start = end + 1;
    }
    std::string className = identifier(simpleName);
    // The key includes the scope, so equal simple names in different packages are allowed.
    if (!classNames.insert(scope + "::" + className).second) {
      result.error = "class " + c.name + " is described twice, or its name collides with another";
      return result;
    }

    std::set<std::string> fieldNames;
    std::string instanceFields;
    std::string staticFields;
    for (const FieldLayout& f : c.fields) {
      std::string name = identifier(f.name);
      // Instance and static fields share one name set, so a static and an instance field with the
      // same escaped name are an error.
      if (!fieldNames.insert(name).second) {
        result.error = "field " + f.name + " of " + c.name + " is described twice, or its name collides with another";
        return result;
      }
      // Each field's constant goes to its own buffer, so instance and static fields can come in
      // any order and still group into their two structs.
      constant(f.isStatic ? staticFields : instanceFields, "    ", name, f.offset);
    }

    out += "\nnamespace " + scope + " {\n";
    out += "struct " + className + " {\n";
    // instanceSize is written even for a class with no fields, while an empty field or statics
    // struct is left out.
    constant(out, "  ", "instanceSize", c.instanceSize);
    if (!instanceFields.empty()) out += "  struct field {\n" + instanceFields + "  };\n";
    if (!staticFields.empty()) out += "  struct statics {\n" + staticFields + "  };\n";
    out += "};\n";
    out += "}  // namespace " + scope + "\n";
  }
  return result;
}

}  // namespace zarn::romimage
