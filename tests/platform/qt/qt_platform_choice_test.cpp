// SPDX-License-Identifier: MIT
#include "platform/qt/qt_platform_choice.h"

#include <gtest/gtest.h>

namespace otboy::qt {
namespace {

// Checks which Qt platform is chosen for a session, and the notice given when Qt runs straight on
// Wayland. Each Session row carries the three inputs of chooseQtPlatform and the answer expected,
// which one parameterised test compares. The notice test loops over platform names instead, with
// and without XWayland.
struct Session {
  const char* name;
  const char* waylandDisplay;
  const char* display;
  const char* qtPlatform;
  // Empty means that no platform is imposed; the table expects "xcb" only where both displays are
  // named and qtPlatform is null or empty.
  std::optional<std::string> chosen;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Session.
void PrintTo(const Session& s, std::ostream* out) {
  *out << s.name;
}

class QtPlatformChoice : public ::testing::TestWithParam<Session> {};

TEST_P(QtPlatformChoice, WaylandRunsOnXWaylandUnlessTheUserChose) {
  const Session& s = GetParam();
  EXPECT_EQ(chooseQtPlatform(s.waylandDisplay, s.display, s.qtPlatform), s.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QtPlatformChoice,
    ::testing::Values(
        Session{"X11 session", nullptr, ":0", nullptr, std::nullopt},
        Session{"Wayland with XWayland", "wayland-0", ":0", nullptr, "xcb"},
        Session{"Wayland, the user chose wayland", "wayland-0", ":0", "wayland", std::nullopt},
        Session{"Wayland, the user chose offscreen", "wayland-0", ":0", "offscreen", std::nullopt},
        Session{"Wayland, an empty choice is none", "wayland-0", ":0", "", "xcb"},
        Session{"Wayland without XWayland", "wayland-0", nullptr, nullptr, std::nullopt},
        Session{"empty WAYLAND_DISPLAY", "", ":0", nullptr, std::nullopt},
        Session{"no display at all", nullptr, nullptr, nullptr, std::nullopt}));

TEST(NativeWaylandNotice, SaidOnlyStraightOnWaylandWithTheWayToXWayland) {
  for (const char* other : {"xcb", "offscreen", "minimal", ""}) {
    EXPECT_FALSE(nativeWaylandNotice(other, true).has_value()) << other;
  }
  for (const char* wayland : {"wayland", "wayland-egl"}) {
    for (const bool xwayland : {true, false}) {
      const std::optional<WaylandNotice> notice = nativeWaylandNotice(wayland, xwayland);
      ASSERT_TRUE(notice.has_value()) << wayland;
      // rfind from position 0 can match only at the start, so 0 means the trail begins with this
      // text.
      EXPECT_EQ(notice->trail.rfind("runs straight on Wayland: at the time the window cannot "
                                    "come back by itself",
                                    0),
                0u)
          << notice->trail;
      EXPECT_NE(notice->trail.find("QT_QPA_PLATFORM=xcb otboy"), std::string::npos);
      EXPECT_EQ(notice->trail.find('\n'), std::string::npos) << "one line";
      EXPECT_NE(notice->box.find("останется свёрнутым"), std::string::npos);
      EXPECT_NE(notice->box.find("QT_QPA_PLATFORM=xcb otboy"), std::string::npos);
      // Both sides are booleans: the phrase must appear without XWayland and be absent with it.
      EXPECT_EQ(notice->trail.find("no XWayland") != std::string::npos, !xwayland);
    }
  }
}

}  // namespace
}  // namespace otboy::qt
