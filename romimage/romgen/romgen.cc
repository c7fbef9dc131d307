/*
 * Builds the ROM image from class directories or from class files already read. The inputs are
 * first folded into an identity, and then planning, the session run and emission follow in that
 * order, each built on the one before. The first stage that fails ends the build with its errors,
 * and the warnings gathered so far are still returned.
 */
#include "romimage/romgen/romgen.h"

#include <algorithm>

#include "romimage/romgen/class_directory.h"
#include "romimage/romgen/image_identity.h"
#include "romimage/romgen/rom_emitter.h"
#include "romimage/romgen/rom_plan.h"
#include "romimage/romgen/rom_session.h"

namespace zarn::romgen {

RomgenResult buildRomImage(const RomgenOptions& options) {
  ClassDirectoryRead read = readClassDirectories(options.classDirectories);
  if (!read.ok()) {
    RomgenResult result;
    result.errors.push_back(read.error);
    return result;
  }
  return buildRomImage(std::move(read.files), options);
}

RomgenResult buildRomImage(std::vector<ClassFileInput> classes, const RomgenOptions& options) {
  RomgenResult result;
  std::string mainClass = options.mainClass;
  // The dotted form becomes the slash form before it is hashed or planned, so "com.zarn.ams.Main"
  // and "com/zarn/ams/Main" give the same identity and plan.
  std::replace(mainClass.begin(), mainClass.end(), '.', '/');

  ImageIdentity identity;
  identity.add(options.builder.data(), options.builder.size());
  identity.add(mainClass);
  for (const ClassFileInput& c : classes) {
    identity.add(c.name);
    identity.add(c.bytes.data(), c.bytes.size());
  }
  result.identity = identity.value();

  RomPlan plan;
  // The classes are moved into the plan here, which is why the identity is computed above.
  const bool planned = plan.build({std::move(classes), mainClass, options.mainClassGiven});
  result.warnings = plan.warnings();
  if (!planned) {
    result.errors.push_back(plan.error());
    return result;
  }
  RomSession session(plan);
  if (!session.run()) {
    result.errors = session.errors();
    return result;
  }
  RomEmitter emitter(plan, session, result.identity);
  RomOutputs outputs;
  if (!emitter.emit(&outputs)) {
    result.errors = emitter.errors();
    return result;
  }
  for (const std::string& warning : emitter.warnings()) result.warnings.push_back(warning);
  result.assembly = std::move(outputs.assembly);
  result.layoutHeader = std::move(outputs.layoutHeader);
  result.blocks = std::move(outputs.blocks);
  result.staticBytes = outputs.staticBytes;
  return result;
}

}  // namespace zarn::romgen
