// The drive, folder and file lists over this machine's real file system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/dir_scan.h"
#include "platform/qt/drive_list.h"
#include "runtime/run_time_error.h"
#include "qt_test_support.h"

namespace otboy::qt {
namespace {

using testing::theToolkit;
using testing::widget;
using toolkit::ControlDesign;
using toolkit::ControlKind;

toolkit::WindowDesign listsDesign() {
  toolkit::WindowDesign d;
  d.caption = "Avi \\ MP3";
  d.border = toolkit::BorderStyle::FixedDialog;
  d.taskbarButton = false;
  d.clientWidth = 4110;
  d.clientHeight = 2220;
  d.controls = {
      {.name = "Drive1",
       .kind = ControlKind::DriveList,
       .left = 120,
       .top = 120,
       .width = 1815,
       .height = 315,
       .tabIndex = 0},
      {.name = "Dir1",
       .kind = ControlKind::DirList,
       .left = 120,
       .top = 480,
       .width = 1815,
       .height = 1215,
       .tabIndex = 1},
      {.name = "File1",
       .kind = ControlKind::FileList,
       .left = 2040,
       .top = 120,
       .width = 1935,
       .height = 1065,
       .tabIndex = 2,
       .pattern = "*.AVI;*.MP3;*.WAV;*.mid;*.wma"},
  };
  return d;
}

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList rows(QAbstractItemView* view) {
  QStringList texts;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    texts << view->model()->index(row, 0).data().toString();
  }
  return texts;
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    root = folder.path();
    window = theToolkit().createWindow(listsDesign());
    window->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widgetOf(*window)));
    window->dirList("Dir1").change.handler = [this] { ++dirChanges; };
  }

  QTemporaryDir folder;
  QString root;
  std::unique_ptr<toolkit::Window> window;
  int dirChanges = 0;
};

TEST_F(ListsTest, DriveListOffersRootAndStartsAtTheHomeDrive) {
  auto* combo = widget<QComboBox>(*window, "Drive1");
  EXPECT_NE(combo->findData(QStringLiteral("/")), -1);
  const QString drive = QString::fromStdString(window->driveList("Drive1").drive());
  EXPECT_EQ(combo->currentData().toString(), drive);
  const QString home = QDir(QDir::homePath()).canonicalPath();
  EXPECT_TRUE(drive == "/" || home == drive || home.startsWith(drive + "/")) << drive.toStdString();
}

TEST_F(ListsTest, DirListStartsAtHomeAndShowsFoldersInOrder) {
  EXPECT_EQ(window->dirList("Dir1").path(), normalizedPath(QDir::homePath()).toStdString());

  ASSERT_TRUE(QDir(root).mkpath("b") && QDir(root).mkpath("A") && QDir(root).mkpath(".hidden"));
  touch(root + "/f.txt");
  window->dirList("Dir1").setPath(root.toStdString());
  EXPECT_EQ(dirChanges, 1);
  EXPECT_EQ(window->dirList("Dir1").path(), root.toStdString());

  auto* list = widget<QListWidget>(*window, "Dir1");
  QStringList expected = QStringList{"/"} + root.split('/', Qt::SkipEmptyParts);
  const qsizetype current = expected.size() - 1;
  expected << "A"
           << "b";
  EXPECT_EQ(rows(list), expected);
  EXPECT_EQ(list->currentRow(), current);

  window->dirList("Dir1").setPath(root.toStdString() + "/");
  EXPECT_EQ(dirChanges, 1);  // the same folder
}

TEST_F(ListsTest, DirListRefusesWhatItCannotOpenAndKeepsItsPath) {
  toolkit::DirList& dir = window->dirList("Dir1");
  dir.setPath(root.toStdString());
  touch(root + "/f.txt");
  for (const QString& bad : {root + "/missing", root + "/f.txt", QString()}) {
    try {
      dir.setPath(bad.toStdString());
      ADD_FAILURE() << "accepted " << bad.toStdString();
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), 76) << bad.toStdString();
    }
  }
  if (geteuid() != 0) {  // root reads every folder
    ASSERT_TRUE(QDir(root).mkpath("closed"));
    QFile::setPermissions(root + "/closed", QFileDevice::Permissions());
    try {
      dir.setPath(root.toStdString() + "/closed");
      ADD_FAILURE() << "accepted an unreadable folder";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), 68);
    }
    QFile::setPermissions(root + "/closed",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  EXPECT_EQ(dir.path(), root.toStdString());
  EXPECT_EQ(dirChanges, 1);
}

TEST_F(ListsTest, DoubleClickOpensASubfolderAndAVanishedOneChangesNothing) {
  ASSERT_TRUE(QDir(root).mkpath("A") && QDir(root).mkpath("b"));
  toolkit::DirList& dir = window->dirList("Dir1");
  dir.setPath(root.toStdString());
  auto* list = widget<QListWidget>(*window, "Dir1");
  auto doubleClick = [&](const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found.first());
    const QPoint at = list->visualItemRect(found.first()).center();
    // A press first: QTest's first double-click after a show comes as one press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  };

  doubleClick("A");
  EXPECT_EQ(dir.path(), (root + "/A").toStdString());
  EXPECT_EQ(dirChanges, 2);

  dir.setPath(root.toStdString());
  ASSERT_TRUE(QDir(root).rmdir("b"));
  doubleClick("b");
  EXPECT_EQ(dir.path(), root.toStdString());
  EXPECT_EQ(dirChanges, 3);
  EXPECT_TRUE(list->findItems("b", Qt::MatchExactly).isEmpty());
}

TEST_F(ListsTest, FileListShowsTheMatchingFilesSortedAndReportsTheClickedOne) {
  for (const char* name : {"b.mp3", "a.WAV", "C.Mid", "d.txt", ".hidden.mp3", "clip.avi.txt"}) {
    touch(root + "/" + name);
  }
  ASSERT_TRUE(QDir(root).mkpath("e.avi"));  // a folder, not a file
  ASSERT_TRUE(QFile::link(root + "/a.WAV", root + "/f.wma"));
  ASSERT_TRUE(QFile::link(root + "/none", root + "/g.mp3"));  // leads nowhere

  toolkit::FileList& files = window->fileList("File1");
  int clicks = 0;
  files.click.handler = [&] { ++clicks; };
  EXPECT_EQ(files.path(), normalizedPath(QDir::homePath()).toStdString());
  files.setPath(root.toStdString());
  EXPECT_EQ(files.path(), root.toStdString());
  auto* view = widget<QListView>(*window, "File1");
  EXPECT_EQ(rows(view), (QStringList{"a.WAV", "b.mp3", "C.Mid", "f.wma"}));
  EXPECT_EQ(files.fileName(), "");

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(1, 0)).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(files.fileName(), "b.mp3");

  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(files.fileName(), "C.Mid");
}

TEST_F(ListsTest, FileListOfAFolderThatIsGoneIsEmpty) {
  touch(root + "/a.wav");
  toolkit::FileList& files = window->fileList("File1");
  files.setPath(root.toStdString());
  EXPECT_EQ(rows(widget<QListView>(*window, "File1")), QStringList{"a.wav"});
  ASSERT_TRUE(folder.remove());
  files.setPath(root.toStdString());
  EXPECT_TRUE(rows(widget<QListView>(*window, "File1")).isEmpty());
  EXPECT_EQ(files.fileName(), "");
}

}  // namespace
}  // namespace otboy::qt
