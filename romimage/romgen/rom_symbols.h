#pragma once

// The assembler symbols of the ROM image. The kernel finds the image by the global ones; the
// others label the image's blocks so that every address word of the image is a relocation
// against one of them.

#include <string>
#include <string_view>

#include "romimage/asm_writer.h"

namespace zarn::romgen {

// Global: read by the kernel's boot.
inline constexpr const char* kImageSymbol = "zarn_romImage";
inline constexpr const char* kHeaderSymbol = "zarn_romHeader";
inline constexpr const char* kImageDirectorySymbol = "zarn_romImageDirectory";
inline constexpr const char* kPackageNamesSymbol = "zarn_romPackageNames";
inline constexpr const char* kClassNamesSymbol = "zarn_romClassNames";
inline constexpr const char* kSignaturesSymbol = "zarn_romSignatures";
inline constexpr const char* kMethodNamesSymbol = "zarn_romMethodNames";
inline constexpr const char* kFieldNamesSymbol = "zarn_romFieldNames";
// The image name of the class whose main(String[]) the boot calls, zero-terminated.
inline constexpr const char* kMainClassSymbol = "zarn_romMainClass";

// Local to the image.
inline constexpr const char* kCodeSymbol = "zarn_romCode";
inline constexpr const char* kVtablesSymbol = "zarn_romVtables";
inline constexpr const char* kClassRecordsSymbol = "zarn_romClasses";
inline constexpr const char* kLookupTableSymbol = "zarn_romClassLookup";
inline constexpr const char* kStringsSymbol = "zarn_romStrings";
inline constexpr const char* kPropertyTableSymbol = "zarn_romProperties";
inline constexpr const char* kStaticInitializersSymbol = "zarn_romStaticInitializers";
inline constexpr const char* kCodeMapListSymbol = "zarn_romCodeMaps";
inline constexpr const char* kCodeSectionListSymbol = "zarn_romCodeSections";
inline constexpr const char* kCallSiteMapSymbol = "zarn_romCallSiteMap";
inline constexpr const char* kStaticsSymbol = "zarn_statics";

// Sections: the image is read-only and executable, the static area zero-initialised data.
inline constexpr const char* kImageSection = ".text.zarn_rom";
inline constexpr const char* kStaticsSection = ".bss.zarn_statics";

// The symbol of a class record: "zarn_class_java_2flang_2fString" for java/lang/String.
inline std::string classRecordSymbol(std::string_view imageName) {
  return "zarn_class_" + romimage::asmSymbolFor(imageName);
}

}  // namespace zarn::romgen
