#pragma once

// The codes of ZarnKNI_ThrowByCode (kernel/native_interface.h) that the core natives raise.

#include <cstdint>

namespace KniThrowCode {

inline constexpr int32_t kNullPointerException = 0;

}  // namespace KniThrowCode
