#pragma once

// The ARM branches that code writers and the image loader place: B and BL with any
// condition, described by their kind ((condition << 1) | link) and re-encoded wherever the
// code lands.

#include <cstdint>
#include <optional>

namespace compiler {

inline constexpr int64_t kBranchReachBytes = int64_t{1} << 25;  // 32 MB either way

// (condition << 1) | link bit of a B or BL instruction.
constexpr uint32_t branchKind(uint32_t instruction) {
  return ((instruction >> 27) & 0x1E) | ((instruction >> 24) & 1);
}

// The target of the branch instruction at location.
constexpr uint32_t branchTarget(uint32_t location, uint32_t instruction) {
  const int32_t words = static_cast<int32_t>(instruction << 8) >> 8;
  return location + 8 + static_cast<uint32_t>(words) * 4;
}

// The branch of a kind from location to target; nothing when the distance does not fit the
// signed 24-bit word offset.
constexpr std::optional<uint32_t> encodeBranch(uint32_t location, uint32_t target, uint32_t kind) {
  const int64_t distance = int64_t{target} - int64_t{location} - 8;
  if (distance < -kBranchReachBytes || distance >= kBranchReachBytes) return std::nullopt;
  return ((kind & 0x1E) << 27) | 0x0A000000 | ((kind & 1) << 24) |
         (static_cast<uint32_t>(distance >> 2) & 0xFFFFFF);
}

}  // namespace compiler
