// SPDX-License-Identifier: MIT
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/toolkit.h"

namespace otboy::qt {

// Qt measures in device-independent pixels; a twip is 1/1440 inch, so a pixel
// is 1440 / logical DPI twips (15 at 96 DPI).
inline double twipsPerPixelAt(double logicalDpi) {
  return 1440.0 / logicalDpi;
}

inline double twipsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return twipsPerPixelAt(dpi > 0 ? dpi : 96.0);
}

inline int toPixels(toolkit::Twips twips, double twipsPerPx) {
  return static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPx));
}

inline toolkit::Twips toTwips(int pixels, double twipsPerPx) {
  return static_cast<toolkit::Twips>(pixels * twipsPerPx);
}

}  // namespace otboy::qt
