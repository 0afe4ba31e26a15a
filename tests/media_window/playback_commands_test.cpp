// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "doubles/program_rig.h"
#include "media_window/media_folder.h"

namespace otboy {
namespace {

using test::cp1251;

// Checks the commands that the media window's play, pause and stop buttons send, and what each
// click does to Text1, PAUSE and the focus. A click joins the folder and the selected name into a
// path, puts the verb before it and passes the text to the fake media player, which records it.
// Play also writes its command to Text1 and PlayCommand, and sends nothing without a selection.
class PlaybackCommands : public test::MediaFolder {
 protected:
  void SetUp() override {
    MediaFolder::SetUp();
    media = &openMedia();
  }
  // Drops the click's result, so a test about a disabled button calls userClick() itself.
  void click(const char* button) { media->pushButton(button).userClick(); }
  void pick(const std::string& name) { media->fileList("File1").userClick(name); }
  // Commands are recorded in the locale's encoding, so expected text with Cyrillic letters must go
  // through cp1251() first.
  std::vector<std::string> sent() const { return rig.fakes.media.commands; }
  bool pauseEnabled() const { return media->pushButton("Command3").enabled(); }
  std::string text1() const { return media->textBox("Text1").text(); }

  test::FakeWindow* media = nullptr;
};

TEST_F(PlaybackCommands, BeforeAnyFileIsClickedPauseAndStopNameTheFolderAndPlaySendsNothing) {
  click("Command1");
  EXPECT_TRUE(sent().empty()) << "no file to play";
  EXPECT_EQ(text1(), "");
  click("Command3");
  click("Command2");
  // With no name selected the joined path is the folder and a trailing slash, which pause and stop
  // still send.
  const std::string path = folder() + "/";
  EXPECT_EQ(sent(), (std::vector<std::string>{cp1251("pause " + path), cp1251("stop " + path)}));
}

TEST_F(PlaybackCommands, PlayAfterTheSelectionWasClearedSendsNothing) {
  pick("a.mp3");
  click("Command1");
  media->fileList("File1").userClearSelection();
  click("Command1");
  // One entry for two clicks: the second play found no selection.
  EXPECT_EQ(sent(), (std::vector<std::string>{"play " + folder() + "/a.mp3"}));
  EXPECT_EQ(text1(), "play " + folder() + "/a.mp3") << "the last command sent stays shown";
}

TEST_F(PlaybackCommands, PlayWritesTheCommandIntoText1AndSendsExactlyThatText) {
  pick("Утро 1.WAV");
  click("Command1");
  const std::string command = "play " + folder() + "/Утро 1.WAV";
  EXPECT_EQ(text1(), command);
  // Text1 and PlayCommand hold UTF-8; only the text sent is converted.
  EXPECT_EQ(rig.formnew().PlayCommand, command);
  // Blanks and Cyrillic letters go out as they are, in the locale's encoding, unquoted.
  EXPECT_EQ(sent(), (std::vector<std::string>{cp1251(command)}));
  EXPECT_TRUE(pauseEnabled());
}

TEST_F(PlaybackCommands, TwoPlaysSendTwoCommandsAndPauseStaysEnabled) {
  pick("a.mp3");
  click("Command1");
  click("Command1");
  EXPECT_EQ(sent().size(), 2u);
  // Play does not check whether the file is already playing; the same text simply goes out again.
  EXPECT_EQ(sent()[0], sent()[1]);
  EXPECT_TRUE(pauseEnabled());
}

TEST_F(PlaybackCommands, PauseIsEnabledAtOpenAndDisablesItselfGivingFocusToPlay) {
  EXPECT_TRUE(pauseEnabled());
  pick("a.mp3");
  click("Command3");
  EXPECT_EQ(sent(), (std::vector<std::string>{"pause " + folder() + "/a.mp3"}));
  EXPECT_FALSE(pauseEnabled());
  // Focus moves on to the play button as PAUSE becomes disabled.
  EXPECT_EQ(media->focused, "Command1");
  EXPECT_EQ(text1(), "") << "pause leaves Text1 as it was";

  EXPECT_FALSE(media->pushButton("Command3").userClick()) << "a disabled PAUSE takes no click";
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(PlaybackCommands, PauseThenPlaySendsPlayAgainAndEnablesPause) {
  pick("a.mp3");
  click("Command1");
  click("Command3");
  click("Command1");
  const std::string path = folder() + "/a.mp3";
  // Resuming is a plain second play with the same path, not a command of its own.
  EXPECT_EQ(sent(), (std::vector<std::string>{"play " + path, "pause " + path, "play " + path}));
  EXPECT_TRUE(pauseEnabled());
}

TEST_F(PlaybackCommands, PauseThenStopKeepsPauseDisabledAndEmptiesText1) {
  pick("a.mp3");
  click("Command1");
  click("Command3");
  click("Command2");
  EXPECT_EQ(sent().back(), "stop " + folder() + "/a.mp3");
  // Only play enables PAUSE again; stop leaves it as it finds it.
  EXPECT_FALSE(pauseEnabled());
  EXPECT_EQ(text1(), "");
  EXPECT_EQ(rig.formnew().PlayCommand, "play " + folder() + "/a.mp3") << "stop leaves it";
}

TEST_F(PlaybackCommands, EveryCommandNamesTheFileSelectedWhenItsButtonIsClicked) {
  pick("a.mp3");
  click("Command1");
  pick("c.wma");
  // Pause names c.wma although a.mp3 was the file played: the path comes from the current
  // selection, not from PlayCommand.
  click("Command3");
  click("Command2");
  EXPECT_EQ(sent(),
            (std::vector<std::string>{"play " + folder() + "/a.mp3", "pause " + folder() + "/c.wma",
                                      "stop " + folder() + "/c.wma"}));
}

TEST_F(PlaybackCommands, TypingIntoText1ChangesNoCommand) {
  pick("a.mp3");
  // Text1 is output only: play overwrites what was typed, and pause and stop build their paths
  // from the lists.
  media->textBox("Text1").userType("play /etc/passwd");
  click("Command1");
  media->textBox("Text1").userType("что угодно");
  click("Command3");
  click("Command2");
  for (const std::string& command : sent())
    EXPECT_NE(command.find(folder() + "/a.mp3"), std::string::npos) << command;
}

TEST_F(PlaybackCommands, ARefusedCommandChangesNothingInTheWindow) {
  // Set before the first click, so all three commands get this result while the buttons and Text1
  // change as usual.
  rig.fakes.media.result = 263;
  pick("a.mp3");
  click("Command3");
  EXPECT_FALSE(pauseEnabled());
  click("Command1");
  EXPECT_TRUE(pauseEnabled());
  EXPECT_EQ(text1(), "play " + folder() + "/a.mp3");
  click("Command2");
  EXPECT_EQ(text1(), "");
}

TEST_F(PlaybackCommands, EachClickMakesItsOwnPathJoiningObject) {
  pick("a.mp3");
  click("Command1");
  click("Command3");
  click("Command2");
  // One for each of the three clicks, so none is kept for reuse.
  EXPECT_EQ(rig.fakes.pathJoiners.created, 3);
  EXPECT_EQ(rig.fakes.log.starting("BuildPath").front(), "BuildPath " + folder() + " | a.mp3")
      << "the folder first, the name second";
}

}  // namespace
}  // namespace otboy
