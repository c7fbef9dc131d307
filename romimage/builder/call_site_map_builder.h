#pragma once

// Builds the call-site map of one stretch of compiled code. Each site's bitmap takes the
// cheapest form that holds it: inline when only slots 0 to 9 are set, else a delta from
// the previous site's bitmap when they differ in at most five neighbouring slots (chains
// of deltas are kept short so that a lookup decodes few entries), else words of the pool,
// shared between sites with equal bitmaps.

#include <cstdint>
#include <string>
#include <vector>

#include "romimage/image_block.h"

namespace zarn::romimage {

struct CallSite {
  uint32_t returnOffset;               // of the return address, from the start of the code
  std::vector<uint32_t> referenceSlots;  // slots 0-5: r4-r9; slot s >= 6: stack word s - 6
};

struct CallSiteMapCounts {
  uint32_t inlineEntries = 0;
  uint32_t deltaEntries = 0;
  uint32_t poolEntries = 0;
  uint32_t poolWords = 0;
};

struct CallSiteMap {
  ImageBlock block;
  CallSiteMapCounts counts;
  std::string error;
  bool ok() const { return error.empty(); }
};

inline constexpr uint32_t kMaxDeltaChain = 8;

// code is the start of the covered code and codeSize its length; the map belongs right
// after it. Sites must ascend strictly, lie inside the code and be word-aligned relative to
// each other. A site whose return address is the code's end (a last call that does not
// come back) is still covered.
CallSiteMap writeCallSiteMap(std::string label, const ImageAddress& code, uint32_t codeSize,
                             const std::vector<CallSite>& sites);

}  // namespace zarn::romimage
