// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>

namespace otboy {

// 32-bit integer arithmetic that reports leaving the range of the type instead
// of wrapping, worked out in 64 bits so no compiler built-in is needed.
// Each returns false, leaving `result` untouched, when the exact value does not fit.
inline bool checkedMultiply(int32_t a, int32_t b, int32_t& result) {
  const int64_t exact = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  if (exact < std::numeric_limits<int32_t>::min() || exact > std::numeric_limits<int32_t>::max())
    return false;
  result = static_cast<int32_t>(exact);
  return true;
}

inline bool checkedSubtract(int32_t a, int32_t b, int32_t& result) {
  const int64_t exact = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  if (exact < std::numeric_limits<int32_t>::min() || exact > std::numeric_limits<int32_t>::max())
    return false;
  result = static_cast<int32_t>(exact);
  return true;
}

}  // namespace otboy
