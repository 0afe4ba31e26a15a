// SPDX-License-Identifier: MIT
#include "windows_shared/center_on_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace otboy {

namespace {
// Half the difference rounded toward minus infinity. A half-difference beyond
// the 16-bit range is kept at its end rather than failing.
int16_t halfDifference(double screen, double window) {
  const double half = std::floor((screen - window) / 2.0);
  const double clamped = std::clamp(half, double{std::numeric_limits<int16_t>::min()},
                                    double{std::numeric_limits<int16_t>::max()});
  return static_cast<int16_t>(clamped);
}
}  // namespace

void CenterOnScreen(toolkit::Window& window, const toolkit::Toolkit& screen) {
  const double windowWidth = window.width();
  const double screenWidth = screen.screenWidth();
  const int16_t left = halfDifference(screenWidth, windowWidth);
  const double windowHeight = window.height();
  const double screenHeight = screen.screenHeight();
  const int16_t top = halfDifference(screenHeight, windowHeight);
  window.setTop(top);
  window.setLeft(left);
}

}  // namespace otboy
