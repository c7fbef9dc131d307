#pragma once

// The order in which the ROM classes are numbered and their static initialisers run: every
// class comes after the classes it needs (its superclass, its interfaces, its element type
// and the classes its static initialiser uses), so each initialiser only uses classes
// initialised before it. Among the classes that may come next, the one listed first goes
// first. Classes that need each other cannot be ordered; the failure names them.

#include <cstdint>
#include <string>
#include <vector>

#include "romimage/image_block.h"

namespace zarn::romimage {

struct InitializationNode {
  std::string name;
  std::vector<uint32_t> needs;  // indices of the classes that must come before this one
};

struct InitializationOrder {
  std::vector<uint32_t> order;  // indices into the input, first to last
  std::string error;
  bool ok() const { return error.empty(); }
};

InitializationOrder orderStaticInitializers(const std::vector<InitializationNode>& classes);

// The StaticInitializerList: the code addresses, in ascending class id, and a 0.
ImageBlock writeStaticInitializerList(std::string label, const std::vector<ImageAddress>& initializers);

}  // namespace zarn::romimage
