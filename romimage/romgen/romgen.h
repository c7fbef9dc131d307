#pragma once

// romgen: builds the ROM image of the class library at build time, in three passes: plan
// (RomPlan), define, lay out and compile (RomSession), emit (RomEmitter). The result is the
// image as GNU assembler source and the C++ header of the layouts C++ code reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "romimage/image_block.h"
#include "romimage/romgen/class_directory.h"

namespace zarn::romgen {

// The class whose main(String[]) the boot calls after the static initialisers.
inline constexpr std::string_view kDefaultMainClass = "com/zarn/ams/Main";

struct RomgenOptions {
  std::vector<std::string> classDirectories;
  std::string mainClass = std::string(kDefaultMainClass);  // slash or dotted form
  // Named by the user: then it must exist.
  bool mainClassGiven = false;
  // The builder's own bytes (its executable): a different builder makes a different image.
  std::vector<uint8_t> builder;
};

struct RomgenResult {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::string assembly;
  std::string layoutHeader;
  uint32_t identity = 0;
  // The image's blocks as the assembly places them, and the static area's size.
  std::vector<romimage::ImageBlock> blocks;
  uint32_t staticBytes = 0;
  bool ok() const { return errors.empty(); }
};

RomgenResult buildRomImage(const RomgenOptions& options);
// The same over class files already read (the options' class directories are not read).
RomgenResult buildRomImage(std::vector<ClassFileInput> classes, const RomgenOptions& options);

}  // namespace zarn::romgen
