// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "doubles/fake_services.h"
#include "doubles/fake_toolkit.h"

namespace otboy {
namespace {

using test::FakeServices;
using test::FakeToolkit;
using test::FakeWindow;

// Checks when the program asks for the computer to be kept awake and when it lets go again. Each
// test drives the main window as a user would and reads the keep-awake double's record of calls.
// The fake clock stands at 03:45, so a tick does not match 03:46 and does match 03:45. The program
// is declared last, so it is destroyed before the toolkit and services it was built with.
struct Rig {
  FakeToolkit toolkit;
  FakeServices fakes;
  test::FakeKeepAwake& keepAwake = fakes.keepAwake;
  std::unique_ptr<Program> program = std::make_unique<Program>(toolkit, fakes.services);

  Rig() { program->start(); }
  // Looks the window up by its design caption, so a change of the live caption does not matter.
  // The lookup gives null once the window is unloaded, so call this while it is loaded.
  FakeWindow& main() { return *toolkit.find(Form1::kCaption); }
  void arm(const std::string& time) {
    main().textBox("Text1").userType(time);
    main().pushButton("Command2").userClick();
  }
  void tick() { main().timer("Timer1").elapse(); }
};

TEST(KeepAwakeWhileArmed, HeldWithTheArmedCaptionFromOkUntilTheMatchingTick) {
  Rig rig;
  EXPECT_TRUE(rig.keepAwake.calls.empty()) << "nothing is held at start";

  rig.arm("03:46");
  EXPECT_EQ(rig.keepAwake.held, "Установленно на 03:46");
  rig.tick();  // 03:45 on the clock: no match
  EXPECT_EQ(rig.keepAwake.calls, (std::vector<std::string>{"hold Установленно на 03:46"}));

  // Typed without pressing OK: the tick compares the box's present text, not the time confirmed
  // earlier.
  rig.main().textBox("Text1").userType("03:45");
  rig.tick();
  EXPECT_EQ(rig.keepAwake.calls,
            (std::vector<std::string>{"hold Установленно на 03:46", "release"}));
}

TEST(KeepAwakeWhileArmed, AFailedHoldIsAskedForAgainAtTheTicksUntilItHolds) {
  Rig rig;
  rig.keepAwake.fails = true;
  rig.arm("03:46");
  rig.tick();
  rig.tick();
  EXPECT_EQ(rig.keepAwake.holds, 3) << "at OK and at each tick";
  rig.keepAwake.fails = false;
  rig.tick();
  EXPECT_EQ(rig.keepAwake.held, "Установленно на 03:46");
  rig.tick();
  rig.tick();
  EXPECT_EQ(rig.keepAwake.holds, 4) << "once it holds it is not asked for again";

  rig.main().textBox("Text1").userType("03:45");
  rig.tick();
  EXPECT_EQ(rig.keepAwake.calls.back(), "release");
  EXPECT_EQ(rig.keepAwake.holds, 4);
}

TEST(KeepAwakeWhileArmed, NoHoldIsAskedForOnceTheTimerIsOff) {
  Rig rig;
  rig.keepAwake.fails = true;
  rig.arm("03:45");
  rig.tick();  // the matching tick switches the timer off
  // Counted after the matching tick, so a retry caused by the click that follows would show as a
  // difference.
  const int holds = rig.keepAwake.holds;
  rig.main().checkBox("Check1").userClick();
  EXPECT_EQ(rig.keepAwake.holds, holds);
  EXPECT_EQ(rig.keepAwake.calls.back(), "release");
}

TEST(KeepAwakeWhileArmed, ArmingAgainReplacesTheHoldNeverAddsOne) {
  Rig rig;
  rig.arm("03:46");
  rig.arm("03:47");
  // The same time again adds no entry: three presses of OK leave two calls.
  rig.arm("03:47");
  // A hold replaces the one before (the backend keeps one lock).
  EXPECT_EQ(rig.keepAwake.calls,
            (std::vector<std::string>{"hold Установленно на 03:46", "hold Установленно на 03:47"}));
}

TEST(KeepAwakeWhileArmed, ReleasedWhenTheArmedWindowIsUnloadedOrTheProgramEnds) {
  {
    Rig rig;
    rig.arm("03:46");
    rig.main().userClose();
    EXPECT_TRUE(rig.keepAwake.held.empty()) << "closed: the timer went with the window";
  }
  {
    Rig rig;
    rig.arm("03:46");
    // The picture button unloads the armed main window.
    rig.main().pushButton("Command1").userClick();
    EXPECT_TRUE(rig.keepAwake.held.empty());
  }
  {
    Rig rig;
    rig.arm("03:46");
    // Destroys the program while the doubles live on, so its release can still be read.
    rig.program.reset();
    EXPECT_EQ(rig.keepAwake.calls.back(), "release");
  }
}

TEST(KeepAwakeWhileArmed, HiddenForTheMediaWindowTheArmedWindowStaysHeld) {
  Rig rig;
  rig.arm("03:46");
  rig.main().checkBox("Check3").userClick();  // hides the main window, which stays armed
  EXPECT_EQ(rig.keepAwake.held, "Установленно на 03:46");
  EXPECT_EQ(rig.keepAwake.holds, 1);
}

TEST(KeepAwakeWhileArmed, ReleasedBeforeABoxAfterTheRunWaitsForSomeone) {
  Rig rig;
  rig.fakes.dialUp.enumResult = 711;
  rig.main().checkBox("Check1").userClick();
  std::vector<std::string> heldWhenShown;
  // Runs inside the message call and so catches what is held at that moment; a check after the
  // tick could not tell whether the release came before or after the box.
  rig.toolkit.whileShowing = [&](const std::string&) {
    heldWhenShown.push_back(rig.keepAwake.held);
  };
  rig.arm("03:45");
  rig.tick();
  ASSERT_EQ(heldWhenShown.size(), 1u);
  EXPECT_EQ(heldWhenShown[0], "") << "the computer may sleep while the box waits";
}

}  // namespace
}  // namespace otboy
