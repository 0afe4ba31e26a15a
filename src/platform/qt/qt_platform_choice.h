// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace otboy::qt {

// The Qt platform the program asks for, from the session's variables (null or
// empty: not set); nothing leaves the choice to Qt. On Wayland a window cannot
// bring itself back from minimised, so at the time the main window would stay
// down: there the program runs on XWayland, unless the user chose a platform
// or there is no XWayland to run on.
std::optional<std::string> chooseQtPlatform(const char* waylandDisplay, const char* display,
                                            const char* qtPlatform);

// What the program says at start when it runs straight on Wayland (the Qt platform
// "wayland", chosen by the user or for want of XWayland): one line for the trail and
// the text of a box the user closes. nullopt on any other platform.
struct WaylandNotice {
  std::string trail;
  std::string box;
};
std::optional<WaylandNotice> nativeWaylandNotice(std::string_view qtPlatformName,
                                                 bool xwaylandThere);

// Reads the environment and sets QT_QPA_PLATFORM as chooseQtPlatform says;
// before the toolkit starts.
void applyQtPlatformChoice();

}  // namespace otboy::qt
