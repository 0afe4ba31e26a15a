// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "doubles/program_rig.h"

namespace otboy {
namespace {

using test::ProgramRig;

// Arming is checked through ProgramRig on its own, before a tick: arm() types into Text1 and
// presses Command2, and the main window is then read back. Even an empty or malformed text arms.
TEST(Arming, CaptionShowsTheTextAsTypedAndTheWindowMinimises) {
  for (const std::string text : {"03:45", "", ":", " 3:45 ", "утро"}) {
    ProgramRig rig;
    rig.arm(text);
    EXPECT_EQ(rig.main().caption(), "Установленно на " + text) << '"' << text << '"';
    EXPECT_EQ(rig.main().windowState(), toolkit::WindowState::Minimized);
    EXPECT_TRUE(rig.main().timer("Timer1").enabled());
    EXPECT_EQ(rig.main().textBox("Text1").text(), text)
        << "the text is neither trimmed nor changed";
  }
}

TEST(Arming, ArmingAgainRebuildsTheCaptionAndKeepsTheTimerOn) {
  ProgramRig rig;
  rig.arm("03:45");
  rig.main().setWindowState(toolkit::WindowState::Normal);  // the user restores it

  rig.arm("04:10");

  EXPECT_EQ(rig.main().caption(), "Установленно на 04:10");
  // The window was restored above, so it is minimised here only if the second arming did it again.
  EXPECT_EQ(rig.main().windowState(), toolkit::WindowState::Minimized);
  EXPECT_TRUE(rig.main().timer("Timer1").enabled());
}

TEST(Arming, ReadsNoOptionAndCallsNoService) {
  ProgramRig rig;
  // Both boxes are ticked before arming, so a service call made on their account would show in the
  // log.
  rig.main().checkBox("Check1").userClick();
  rig.main().checkBox("Check2").userClick();
  rig.arm("03:45");
  EXPECT_TRUE(rig.fakes.log.calls.empty());
}

}  // namespace
}  // namespace otboy
