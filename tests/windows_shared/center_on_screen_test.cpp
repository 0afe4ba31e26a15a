// SPDX-License-Identifier: MIT
#include "windows_shared/center_on_screen.h"

#include <gtest/gtest.h>

#include "doubles/fake_toolkit.h"

namespace otboy {
namespace {

using test::FakeToolkit;
using test::FakeWindow;

struct CenteringCase {
  toolkit::Twips screen;
  toolkit::Twips window;  // outer size
  toolkit::Twips expected;
};

void PrintTo(const CenteringCase& c, std::ostream* out) {
  *out << "screen " << c.screen << ", window " << c.window;
}

class CenterOnScreenTest : public ::testing::TestWithParam<CenteringCase> {};

// The outer size is the client area plus the double's frame, so the design's
// client size is chosen to give the wanted outer size.
TEST_P(CenterOnScreenTest, EachEdgeIsHalfTheDifferenceRoundedDown) {
  const CenteringCase c = GetParam();
  FakeToolkit toolkit;
  toolkit.screenW = c.screen;
  toolkit.screenH = c.screen;
  toolkit::WindowDesign design;
  design.clientWidth = c.window - FakeWindow::kFrameWidth;
  design.clientHeight = c.window - FakeWindow::kFrameHeight;
  auto window = toolkit.createWindow(design);

  CenterOnScreen(*window, toolkit);

  EXPECT_EQ(window->left(), c.expected);
  EXPECT_EQ(window->top(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CenterOnScreenTest,
    ::testing::Values(CenteringCase{1000, 501, 249},    // 249.5 rounds down
                      CenteringCase{1000, 500, 250},    // an even difference: exactly half
                      CenteringCase{1000, 1301, -151},  // -150.5 rounds toward minus infinity
                      CenteringCase{1000, 1300, -150},
                      CenteringCase{15360, 7297, 4031},    // 8063 / 2 = 4031.5
                      CenteringCase{200000, 1000, 32767},  // beyond 16 bits: kept at the end
                      CenteringCase{1000, 200000, -32768}));

TEST(CenterOnScreen, ReadsAllFourSizesBeforeSettingTopThenLeft) {
  FakeToolkit toolkit;
  toolkit::WindowDesign design;
  design.clientWidth = 3000;
  design.clientHeight = 2000;
  auto window = toolkit.createWindow(design);

  CenterOnScreen(*window, toolkit);

  EXPECT_EQ(toolkit.geometryLog,
            (std::vector<std::string>{"window width", "screen width", "window height",
                                      "screen height", "set top", "set left"}));
}

}  // namespace
}  // namespace otboy
