// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "media_window/media_folder.h"

namespace otboy {
namespace {

class WindowSwitchingTest : public test::MediaFolder {
 protected:
  // The main window as a user who set it up and armed it leaves it.
  void setUpAndArm() {
    rig.main().checkBox("Check1").userClick();
    rig.main().checkBox("Check2").userClick();
    rig.arm("03:45");
  }
  void expectAsTheUserLeftIt() {
    test::FakeWindow& main = rig.main();
    EXPECT_EQ(main.textBox("Text1").text(), "03:45");
    EXPECT_EQ(main.caption(), "Установленно на 03:45");
    EXPECT_EQ(main.checkBox("Check1").value(), 1);
    EXPECT_EQ(main.checkBox("Check2").value(), 1);
    EXPECT_TRUE(main.timer("Timer1").enabled());
  }
  void expectFresh(int16_t check3) {
    test::FakeWindow& main = rig.main();
    EXPECT_EQ(main.caption(), "Exit   Internet>Windows");
    EXPECT_EQ(main.textBox("Text1").text(), ":");
    EXPECT_EQ(main.checkBox("Check1").value(), 0);
    EXPECT_EQ(main.checkBox("Check2").value(), 0);
    EXPECT_EQ(main.checkBox("Check3").value(), check3);
    EXPECT_FALSE(main.timer("Timer1").enabled());
    EXPECT_EQ(main.left(), 5227) << "centred again by its Load";
    EXPECT_EQ(main.top(), 4477);
  }
  // The two windows together: main shown, media not loaded.
  void expectMainShownMediaGone() {
    ASSERT_TRUE(rig.mainLoaded());
    EXPECT_TRUE(rig.main().visible());
    EXPECT_FALSE(rig.mediaLoaded());
  }
  void copi(const std::string& file) {
    rig.media().fileList("File1").userClick(file);
    rig.media().pushButton("Command4").userClick();
  }
  std::string playOf(const std::string& file) { return "play " + folder() + "/" + file; }
};

TEST_F(WindowSwitchingTest, TickingTheAlarmOptionOpensTheMediaWindowAndHidesTheMainOne) {
  setUpAndArm();
  openMedia();  // main shown -> media shown, main hidden
  ASSERT_TRUE(rig.mainLoaded());
  EXPECT_FALSE(rig.main().visible());
  EXPECT_TRUE(rig.media().visible());
  expectAsTheUserLeftIt();
  EXPECT_EQ(rig.main().checkBox("Check3").value(), 1);
}

TEST_F(WindowSwitchingTest, UntickingTheAlarmOptionOpensNothing) {
  openMedia();
  rig.media().userClose();  // main shown again, "Будильник" still ticked
  rig.main().checkBox("Check3").userClick();
  EXPECT_EQ(rig.main().checkBox("Check3").value(), 0);
  expectMainShownMediaGone();
  EXPECT_TRUE(rig.program.alarmSource().empty());
}

TEST_F(WindowSwitchingTest, CopiFromTheHiddenMainWindowHandsTheFileOverAndKeepsEverythingElse) {
  setUpAndArm();
  openMedia();
  copi("Утро 1.WAV");  // media shown, main hidden -> main shown

  expectMainShownMediaGone();
  expectAsTheUserLeftIt();
  EXPECT_EQ(rig.main().checkBox("Check3").value(), 1);
  EXPECT_EQ(rig.program.alarmSource().toText(), playOf("Утро 1.WAV"));
  EXPECT_EQ(rig.toolkit.windowsCreated, 2) << "the main window was never loaded again";
}

TEST_F(WindowSwitchingTest, ClosingTheMediaWindowReturnsToTheMainWindowAsItWas) {
  setUpAndArm();
  openMedia();
  rig.media().fileList("File1").userClick("a.mp3");
  rig.media().userClose();  // media shown, main hidden -> main shown

  expectMainShownMediaGone();
  expectAsTheUserLeftIt();
  EXPECT_EQ(rig.main().checkBox("Check3").value(), 1);
  EXPECT_TRUE(rig.program.alarmSource().empty()) << "no hand-over happened";
  EXPECT_TRUE(rig.fakes.media.commands.empty()) << "closing sends no media command";
}

TEST_F(WindowSwitchingTest, ThePictureButtonUnloadsTheMainWindowAndItsArming) {
  setUpAndArm();
  rig.main().pushButton("Command1").userClick();  // main shown -> media shown, main unloaded
  EXPECT_FALSE(rig.mainLoaded());
  ASSERT_TRUE(rig.mediaLoaded());
  EXPECT_TRUE(rig.media().visible());
  EXPECT_FALSE(rig.toolkit.quitCode.has_value()) << "a window is still loaded";
}

TEST_F(WindowSwitchingTest, CopiAfterThePictureButtonGivesAFreshMainWindowWithOnlyTheAlarmTicked) {
  setUpAndArm();
  rig.main().pushButton("Command1").userClick();
  copi("a.mp3");  // media shown, main unloaded -> main shown

  expectMainShownMediaGone();
  expectFresh(1);
  EXPECT_EQ(rig.program.alarmSource().toText(), playOf("a.mp3"));
}

TEST_F(WindowSwitchingTest, ClosingTheMediaWindowAfterThePictureButtonGivesAFreshMainWindow) {
  setUpAndArm();
  rig.main().pushButton("Command1").userClick();
  rig.media().userClose();  // media shown, main unloaded -> main shown
  expectMainShownMediaGone();
  expectFresh(0);
  EXPECT_TRUE(rig.program.alarmSource().empty());
}

TEST_F(WindowSwitchingTest, ClosingTheMainWindowEndsTheProgram) {
  openMedia();
  rig.media().userClose();
  rig.main().userClose();  // main shown, media gone -> the end
  EXPECT_FALSE(rig.mainLoaded());
  EXPECT_FALSE(rig.mediaLoaded());
  EXPECT_EQ(rig.toolkit.quitCode, 0);
}

TEST_F(WindowSwitchingTest, TheMediaWindowOpensAfreshEachTime) {
  openMedia();
  rig.media().fileList("File1").userClick("a.mp3");
  rig.media().pushButton("Command1").userClick();
  rig.media().userClose();
  rig.main().checkBox("Check3").userClick();  // untick
  rig.main().checkBox("Check3").userClick();  // tick: opens it again

  EXPECT_FALSE(rig.media().pushButton("Command4").enabled());
  EXPECT_EQ(rig.media().textBox("Text1").text(), "");
  EXPECT_EQ(rig.media().fileList("File1").fileName(), "");
}

TEST_F(WindowSwitchingTest, TheLaterOfTwoHandOversWins) {
  openMedia();
  copi("a.mp3");
  rig.main().checkBox("Check3").userClick();
  rig.main().checkBox("Check3").userClick();
  copi("c.wma");
  EXPECT_EQ(rig.program.alarmSource().toText(), playOf("c.wma"));
}

TEST_F(WindowSwitchingTest, WithNoFileSelectedNothingIsHandedOver) {
  openMedia();
  rig.media().dirList("Dir1").userOpen("Вложенная");
  rig.media().fileList("File1").userClick("x.wav");
  rig.media().dirList("Dir1").userOpen("..");  // the refilled list has no selection
  EXPECT_FALSE(rig.media().pushButton("Command4").userClick());
  rig.media().fileList("File1").userClick("a.mp3");
  rig.media().fileList("File1").userClearSelection();
  EXPECT_FALSE(rig.media().pushButton("Command4").userClick());
  EXPECT_EQ(rig.program.alarmSource().toText(), "");
  EXPECT_TRUE(rig.media().visible());
}

TEST_F(WindowSwitchingTest, AnArmedTimerKeepsTickingWhileTheMediaWindowIsOpen) {
  rig.main().checkBox("Check2").userClick();
  rig.arm("03:45");
  openMedia();  // state B
  EXPECT_TRUE(rig.tick());
  EXPECT_EQ(rig.fakes.log.starting("ExitWindowsEx").size(), 1u);
  EXPECT_FALSE(rig.main().timer("Timer1").enabled());
}

// The typical use: tick "Будильник", pick a file, try it, hand it over, arm,
// and at that minute the file is played ten times, then the tone.
TEST_F(WindowSwitchingTest, TheTypicalUseEndsInTenPlaysOfTheChosenFileThenTheTone) {
  openMedia();
  rig.media().dirList("Dir1").userOpen("Вложенная");
  rig.media().fileList("File1").userClick("x.wav");
  rig.media().pushButton("Command1").userClick();
  rig.media().pushButton("Command2").userClick();
  rig.media().pushButton("Command4").userClick();
  ASSERT_EQ(rig.main().checkBox("Check3").value(), 1);
  rig.fakes.log.calls.clear();

  const std::string command = test::cp1251("play " + folder() + "/Вложенная/x.wav");
  rig.fakes.clock.time = {3, 44, 50};
  rig.arm("03:45");
  rig.tick();
  // Made ready in the minute before, at the arming and at each tick.
  EXPECT_EQ(rig.fakes.log.calls, std::vector<std::string>(2, "prepare " + command));
  rig.fakes.log.calls.clear();
  rig.fakes.clock.time = {3, 45, 5};
  rig.tick();

  std::vector<std::string> expected(10, "mciExecute " + command);
  expected.push_back("waitForSound " + command + " 1000");
  expected.push_back("Beep 1000 5000");
  EXPECT_EQ(rig.fakes.log.calls, expected);
  EXPECT_EQ(rig.main().windowState(), toolkit::WindowState::Normal);
}

// Another file handed over in the last minute: that one is made ready at once
// (which lets the first go), and it is the one the alarm plays.
TEST_F(WindowSwitchingTest, AnotherFileHandedOverInTheLastMinuteIsMadeReadyInstead) {
  openMedia();
  copi("Утро 1.WAV");
  rig.fakes.clock.time = {3, 44, 20};
  rig.arm("03:45");
  const std::string first = test::cp1251(playOf("Утро 1.WAV"));
  const std::string second = test::cp1251(playOf("a.mp3"));
  const auto readiness = [&] {
    std::vector<std::string> calls;
    for (const std::string& call : rig.fakes.log.calls) {
      if (call.starts_with("prepare") || call.starts_with("release")) calls.push_back(call);
    }
    rig.fakes.log.calls.clear();
    return calls;
  };
  EXPECT_EQ(readiness(), std::vector<std::string>{"prepare " + first});

  rig.main().checkBox("Check3").userClick();  // unticked: let go
  EXPECT_EQ(readiness(), std::vector<std::string>{"releasePrepared"});
  openMedia();  // ticked again: the file it has is ready again
  EXPECT_EQ(readiness(), std::vector<std::string>{"prepare " + first});
  copi("a.mp3");
  EXPECT_EQ(readiness(), std::vector<std::string>{"prepare " + second});

  rig.fakes.clock.time = {3, 45, 5};
  rig.tick();
  EXPECT_EQ(rig.fakes.log.starting("mciExecute"),
            std::vector<std::string>(10, "mciExecute " + second));
}

}  // namespace
}  // namespace otboy
