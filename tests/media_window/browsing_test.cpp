// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "media_window/media_folder.h"

namespace otboy {
namespace {

// Drives the media window through its fake controls and checks how drive, folder and file lists
// stay in step, with Command4 enabled only while a file is selected. A change of drive moves Dir1,
// and File1 follows; refilling File1 drops the selection. Each test starts from a fresh folder and
// a newly opened window.
class Browsing : public test::MediaFolder {
 protected:
  void SetUp() override {
    // The base must run first: it fills the folder and starts the program whose main window
    // openMedia() clicks.
    MediaFolder::SetUp();
    media = &openMedia();
  }
  std::vector<std::string> files() const { return media->fileList("File1").names(); }
  bool copiEnabled() const { return media->pushButton("Command4").enabled(); }

  test::FakeWindow* media = nullptr;
};

TEST_F(Browsing, TheWindowOpensWithItsDesignState) {
  EXPECT_EQ(media->caption(), "Avi \\ MP3");
  EXPECT_TRUE(media->visible());
  EXPECT_FALSE(copiEnabled());
  EXPECT_TRUE(media->pushButton("Command3").enabled());
  EXPECT_EQ(media->textBox("Text1").text(), "");
  EXPECT_EQ(media->focused, "Drive1");
  EXPECT_EQ(media->fileList("File1").fileName(), "");
  EXPECT_EQ(media->design().border, toolkit::BorderStyle::FixedDialog);
  EXPECT_FALSE(media->design().taskbarButton);
  // Centred: outer 4230 x 2640 on 15360 x 11520.
  EXPECT_EQ(media->left(), 5565);
  // Half the space left over: (11520 - 2640) / 2 = 4440, just as (15360 - 4230) / 2 = 5565.
  EXPECT_EQ(media->top(), 4440);
}

TEST_F(Browsing, OpeningAFolderListsItsFilesAndLeavesNoFileToHandOver) {
  // Selecting first enables Command4, so the later false shows that the refill disabled it.
  media->fileList("File1").userClick("a.mp3");
  ASSERT_TRUE(copiEnabled());

  media->dirList("Dir1").userOpen("Вложенная");
  EXPECT_EQ(media->fileList("File1").path(), folder() + "/Вложенная");
  EXPECT_EQ(files(), (std::vector<std::string>{"x.wav"}));
  EXPECT_FALSE(copiEnabled()) << "the refilled list has no selection";

  media->fileList("File1").userClick("x.wav");
  EXPECT_TRUE(copiEnabled());
  // Relative to the folder just opened, hence the step up first.
  media->dirList("Dir1").userOpen("../пустая");
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(copiEnabled());
}

// Ctrl+Space or Ctrl+click on the chosen file clears the selection.
TEST_F(Browsing, CopiIsEnabledOnlyWhileAFileIsSelected) {
  test::FakeFileList& list = media->fileList("File1");
  list.userClick("c.wma");
  ASSERT_TRUE(copiEnabled());
  list.userClearSelection();
  EXPECT_FALSE(copiEnabled());
  // A false result means the disabled button did not take the click.
  EXPECT_FALSE(media->pushButton("Command4").userClick());
  list.userClick("a.mp3");
  EXPECT_TRUE(copiEnabled());
}

TEST_F(Browsing, AReadableDriveMovesTheDirectoryListAndTheFileListFollows) {
  const std::string other = folder() + "/Вложенная";
  // A readable subfolder serves as the drive here.
  media->driveList("Drive1").userSelect(other);
  EXPECT_EQ(media->dirList("Dir1").path(), other);
  EXPECT_EQ(media->fileList("File1").path(), other);
  EXPECT_EQ(files(), (std::vector<std::string>{"x.wav"}));
}

TEST_F(Browsing, ADriveThatCannotBeReadLeavesBothListsAsTheyWereWithoutAMessage) {
  media->driveList("Drive1").userSelect("/media/нет-носителя");
  // The drive list keeps the failed choice; only the two lists below it stay put.
  EXPECT_EQ(media->driveList("Drive1").drive(), "/media/нет-носителя");
  EXPECT_EQ(media->dirList("Dir1").path(), folder());
  EXPECT_EQ(media->fileList("File1").path(), folder());
  EXPECT_EQ(files().size(), 5u) << "the media files of the folder it showed";
  EXPECT_TRUE(rig.toolkit.messages.empty());
  EXPECT_FALSE(rig.toolkit.quitCode.has_value());
}

}  // namespace
}  // namespace otboy
