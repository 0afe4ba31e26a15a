// SPDX-License-Identifier: MIT
// The drive, folder and file lists over this machine's real file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/dir_list.h"
#include "platform/qt/dir_scan.h"
#include "platform/qt/drive_list.h"
#include "platform/toolkit_designs.h"
#include "qt_test_support.h"
#include "runtime/run_time_error.h"

namespace otboy::qt {
namespace {

using ::otboy::test::listsDesign;
using test::theToolkit;
using test::widget;
using toolkit::ControlDesign;
using toolkit::ControlKind;

// Leaves an empty file, cutting an existing one to nothing. ASSERT_TRUE needs a void function, and
// on failure it leaves this helper only; the calling test goes on.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The shown texts of the top-level rows, in the model's order, including rows scrolled out of
// sight.
QStringList rows(QAbstractItemView* view) {
  QStringList texts;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    texts << view->model()->index(row, 0).data().toString();
  }
  return texts;
}

// Each test gets its own temporary folder and a visible window with the three lists. The folder is
// declared before the window, so the window is destroyed first and the folder removed after it.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    root = folder.path();
    window = theToolkit().createWindow(listsDesign());
    window->setVisible(true);
    // Mouse clicks and visualRect need a window that is really on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widgetOf(*window)));
    // Set after the window is made, so the count starts at 0 and covers only the changes a test
    // causes itself.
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
  // Links are resolved first, as a home reached through a link may lie on another drive than its
  // written path suggests.
  const QString home = QDir(QDir::homePath()).canonicalPath();
  // The added "/" keeps a drive "/home" from matching "/home2". The root needs its own test
  // because "/" + "/" begins no canonical path.
  EXPECT_TRUE(drive == "/" || home == drive || home.startsWith(drive + "/")) << drive.toStdString();
}

TEST_F(ListsTest, DirListStartsAtHomeAndShowsFoldersInOrder) {
  EXPECT_EQ(window->dirList("Dir1").path(), normalizedPath(QDir::homePath()).toStdString());

  ASSERT_TRUE(QDir(root).mkpath("b") && QDir(root).mkpath("A") && QDir(root).mkpath(".hidden"));
  touch(root + "/f.txt");
  window->dirList("Dir1").setPath(root.toStdString());
  // A path set by the program raises Change just as the user's opening of a folder does.
  EXPECT_EQ(dirChanges, 1);
  EXPECT_EQ(window->dirList("Dir1").path(), root.toStdString());

  auto* list = widget<QListView>(*window, "Dir1");
  // The rows are the root, each folder on the way down, then the subfolders. For a root of /tmp/x
  // that is "/", "tmp", "x", "A", "b", with the current row at 2. The hidden folder and the file
  // must not appear.
  QStringList expected = QStringList{"/"} + root.split('/', Qt::SkipEmptyParts);
  const qsizetype current = expected.size() - 1;
  expected << "A"
           << "b";
  EXPECT_EQ(rows(list), expected);
  EXPECT_EQ(list->currentIndex().row(), current);

  window->dirList("Dir1").setPath(root.toStdString() + "/");
  EXPECT_EQ(dirChanges, 1);  // the same folder
}

// Every row is as wide as the widest: a deep folder's long name is never cut, the
// list scrolls sideways instead (it sizes every row like its first, "/").
TEST_F(ListsTest, DirListGivesTheDeepestFoldersTheirWholeNames) {
  const QString deep = root + "/Музыка/Сборники/Долгое название папки";
  ASSERT_TRUE(QDir().mkpath(deep + "/Ещё одна очень длинная вложенная папка"));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(QDir(deep).mkpath(QString("п%1").arg(i)));
  window->dirList("Dir1").setPath(deep.toStdString());
  auto* list = widget<QListView>(*window, "Dir1");
  // Lets the pending layout happen, so the widths measured below belong to the new rows.
  QCoreApplication::processEvents();
  const QFontMetrics metrics(list->font());
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    const QModelIndex index = list->model()->index(row, 0);
    const int needed = metrics.horizontalAdvance(index.data().toString());
    // The text starts after the indent and the folder's picture.
    const int indent = index.data(FolderRowsModel::kLevelRole).toInt() * 8;
    const int room = list->visualRect(index).width() - indent - list->iconSize().width();
    EXPECT_GE(room, needed) << index.data().toString().toStdString();
  }
  // The names are wider than the list, so there must be something to scroll. A maximum of 0 would
  // mean that the ends are out of reach.
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ListsTest, DirListRefusesWhatItCannotOpenAndKeepsItsPath) {
  toolkit::DirList& dir = window->dirList("Dir1");
  dir.setPath(root.toStdString());
  touch(root + "/f.txt");
  // A missing folder, a plain file and an empty path all give 76. A folder that exists but cannot
  // be read gives 68 further down, so callers can tell the two apart.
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
    // An empty set of permissions takes every right away, the owner's too.
    QFile::setPermissions(root + "/closed", QFileDevice::Permissions());
    try {
      dir.setPath(root.toStdString() + "/closed");
      ADD_FAILURE() << "accepted an unreadable folder";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), 68);
    }
    // Given back so that the temporary folder can be removed when the test ends.
    QFile::setPermissions(root + "/closed",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // The one change is from the valid setPath at the start. A refused path must neither move the
  // list nor raise Change.
  EXPECT_EQ(dir.path(), root.toStdString());
  EXPECT_EQ(dirChanges, 1);
}

TEST_F(ListsTest, DoubleClickOpensASubfolderAndAVanishedOneChangesNothing) {
  ASSERT_TRUE(QDir(root).mkpath("A") && QDir(root).mkpath("b"));
  toolkit::DirList& dir = window->dirList("Dir1");
  dir.setPath(root.toStdString());
  auto* list = widget<QListView>(*window, "Dir1");
  auto doubleClick = [&](const QString& text) {
    const qsizetype row = rows(list).indexOf(text);
    ASSERT_GE(row, 0) << text.toStdString();
    // indexOf finds the first match, so a parent folder with the same name would be clicked
    // instead. The name must therefore be unique among the rows.
    ASSERT_EQ(rows(list).count(text), 1) << text.toStdString();
    const QModelIndex found = list->model()->index(static_cast<int>(row), 0);
    // Must come before visualRect, since the click needs a point inside the visible part of the
    // list.
    list->scrollTo(found);
    const QPoint at = list->visualRect(found).center();
    // A press first: QTest's first double-click after a show comes as one press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  };

  doubleClick("A");
  EXPECT_EQ(dir.path(), (root + "/A").toStdString());
  EXPECT_EQ(dirChanges, 2);

  dir.setPath(root.toStdString());
  // Removed after the list was filled, so the row is still there to be clicked though its folder
  // is gone.
  ASSERT_TRUE(QDir(root).rmdir("b"));
  doubleClick("b");
  EXPECT_EQ(dir.path(), root.toStdString());
  // The count so far: setPath 1, opening "A" 2, setPath back 3. Opening the vanished "b" adds
  // none, yet its row disappears, so the list was read again.
  EXPECT_EQ(dirChanges, 3);
  EXPECT_FALSE(rows(list).contains("b"));
}

// "будильник" as a KOI8-R system writes it: bytes that are not valid UTF-8.
const QByteArray kKoi8Name = QByteArrayLiteral("\xC2\xD5\xC4\xC9\xCC\xD8\xCE\xC9\xCB");

TEST_F(ListsTest, NamesThatAreNotUtf8KeepTheirBytesAndShowReplacementMarks) {
  // The test works on bytes and plain system calls from here on. A QString made from this name
  // would already have lost them, and the folder could not be created under it.
  const QByteArray base = QFile::encodeName(root);
  const QByteArray named = base + "/" + kKoi8Name;
  ASSERT_EQ(::mkdir(named.constData(), 0755), 0);
  const QByteArray file = named + "/" + kKoi8Name + ".wav";
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);

  toolkit::DirList& dir = window->dirList("Dir1");
  dir.setPath(base.toStdString());
  auto* list = widget<QListView>(*window, "Dir1");
  const QString shown = QString::fromUtf8(kKoi8Name);
  // Makes sure the name really cannot be shown as it is; otherwise the test would prove nothing
  // about keeping bytes.
  ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
  ASSERT_TRUE(rows(list).contains(shown)) << rows(list).join('|').toStdString();

  // Opened by the user, the folder's path holds its own bytes.
  const QModelIndex entry = list->model()->index(static_cast<int>(rows(list).indexOf(shown)), 0);
  list->scrollTo(entry);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
  // The row's text holds only replacement marks where the bytes were, so the path cannot have been
  // rebuilt from it. The list must keep the bytes beside the text.
  EXPECT_EQ(dir.path(), named.toStdString());
  EXPECT_EQ(rows(list).last(), shown);  // the folder's own row, below its parents

  toolkit::FileList& files = window->fileList("File1");
  files.setPath(dir.path());
  EXPECT_EQ(files.path(), named.toStdString());
  auto* view = widget<QListView>(*window, "File1");
  EXPECT_EQ(rows(view), QStringList{shown + ".wav"});
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(0, 0)).center());
  EXPECT_EQ(files.fileName(), (kKoi8Name + ".wav").toStdString());

  // A path set from outside with such bytes is taken as it is.
  dir.setPath(base.toStdString());
  // The trailing "/." is taken off, but tidying the path must not touch the bytes that are not
  // UTF-8.
  dir.setPath(named.toStdString() + "/.");
  EXPECT_EQ(dir.path(), named.toStdString());
}

// Names whose shown text would not give their bytes back (a byte order mark,
// an overlong form, a surrogate, a code point past U+10FFFF, a lone byte) beside
// names that do: each row clicked gives the file's own bytes.
TEST_F(ListsTest, EveryFileNameGivesBackItsOwnBytes) {
  // Some literals are split after the escapes because a hex escape in C++ takes in every hex digit
  // that follows. In "\xBFbom" the "b" would be read as part of the number, and likewise the "f"
  // of "far".
  const std::vector<QByteArray> names = {
      QByteArrayLiteral("\xEF\xBB\xBF"
                        "bom.wav"),
      QByteArrayLiteral("\xC0\xAF"
                        "overlong.wav"),
      QByteArrayLiteral("\xED\xA0\x80"
                        "half.wav"),
      QByteArrayLiteral("\xF4\x90\x80\x80"
                        "far.wav"),
      QByteArrayLiteral("lone \xFF.wav"),
      QByteArrayLiteral("cut \xD0.wav"),
      QByteArrayLiteral("\xD0\xB1\xD1\x83\xD0\xB4.wav"),
      QByteArrayLiteral("\xF0\x9F\x98\x80.wav"),
      QByteArrayLiteral("plain.wav"),
  };
  const QByteArray base = QFile::encodeName(root);
  for (const QByteArray& name : names) {
    const int fd = ::open((base + "/" + name).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << name.toHex().toStdString();
    ::close(fd);
  }
  toolkit::FileList& files = window->fileList("File1");
  files.setPath(base.toStdString());
  auto* view = widget<QListView>(*window, "File1");
  // No file may be dropped or merged with another, even where its name cannot be decoded.
  ASSERT_EQ(view->model()->rowCount(), static_cast<int>(names.size()));
  std::vector<QByteArray> given;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex entry = view->model()->index(row, 0);
    view->scrollTo(entry);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
    given.push_back(QByteArray::fromStdString(files.fileName()));
  }
  std::vector<QByteArray> expected = names;
  // The order of the rows is not the subject here, so both lists are sorted by bytes before they
  // are compared.
  std::sort(expected.begin(), expected.end());
  std::sort(given.begin(), given.end());
  EXPECT_EQ(given, expected);
}

// Past the first letters, and in any letter case, in Latin and Cyrillic.
TEST_F(ListsTest, NamesAlikeInTheirFirstLettersSortByTheRest) {
  for (const char* name :
       {"Track 10.mp3", "track 02.mp3", "TRACK 1.mp3", "Track 02b.mp3", "Запись 11.mp3",
        "запись 012.mp3", "ЗАПИСЬ 1.mp3", "Trackless.mp3", "Track.mp3"}) {
    touch(root + "/" + QString::fromUtf8(name));
  }
  toolkit::FileList& files = window->fileList("File1");
  files.setPath(root.toStdString());
  // Compared letter by letter, not by the value of the numbers: "02" comes before "1", and "1."
  // before "10" as the dot sorts before "0". The space sorts before the dot, so "Track 10.mp3"
  // precedes "Track.mp3". Case makes no difference, and Cyrillic follows Latin.
  EXPECT_EQ(
      rows(widget<QListView>(*window, "File1")),
      (QStringList{"track 02.mp3", "Track 02b.mp3", "TRACK 1.mp3", "Track 10.mp3", "Track.mp3",
                   "Trackless.mp3", "запись 012.mp3", "ЗАПИСЬ 1.mp3", "Запись 11.mp3"}));
}

TEST_F(ListsTest, TextBoxGivesBackTheBytesItWasGivenUntilTheUserEdits) {
  // The shared design has no text box, so one is added to a copy and a second window is built from
  // it.
  auto design = listsDesign();
  design.controls.push_back(
      {.name = "Text1", .kind = ControlKind::TextBox, .width = 1935, .height = 375, .tabIndex = 3});
  auto media = theToolkit().createWindow(design);
  toolkit::TextBox& text = media->textBox("Text1");
  const std::string command = "play /tmp/" + (kKoi8Name + ".wav").toStdString();
  text.setText(command);
  EXPECT_EQ(text.text(), command);
  auto* edit = widget<QLineEdit>(*media, "Text1");
  EXPECT_TRUE(edit->text().contains(QChar::ReplacementCharacter));
  // After a change in the widget the remembered bytes no longer belong to the text shown, so
  // text() must follow the widget again.
  edit->setText(QStringLiteral("play /tmp/a.wav"));  // typed over
  EXPECT_EQ(text.text(), "play /tmp/a.wav");
}

TEST_F(ListsTest, FileListShowsTheMatchingFilesSortedAndReportsTheClickedOne) {
  // Kept are b.mp3, a.WAV and C.Mid, as the endings match in any letter case. Left out are d.txt,
  // the hidden file and clip.avi.txt, where only the last ending counts.
  for (const char* name : {"b.mp3", "a.WAV", "C.Mid", "d.txt", ".hidden.mp3", "clip.avi.txt"}) {
    touch(root + "/" + name);
  }
  ASSERT_TRUE(QDir(root).mkpath("e.avi"));  // a folder, not a file
  // A link is judged by where it leads: this one reaches a file and is listed under its own name,
  // while g.mp3 below leads nowhere and is left out.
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
  // A new path starts with nothing chosen, and setting it raises no Click: the first one counted
  // is the mouse's below.
  EXPECT_EQ(files.fileName(), "");

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(1, 0)).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(files.fileName(), "b.mp3");

  // Key presses need the focus. Down then moves from row 1, "b.mp3", to row 2, "C.Mid", and counts
  // as a click.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(files.fileName(), "C.Mid");

  // Cleared by the keyboard and by the mouse: told as well, with no name.
  QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(files.fileName(), "");
  const QPoint second = view->visualRect(view->model()->index(1, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  ASSERT_EQ(files.fileName(), "b.mp3");
  // The mouse part is compared with this count and not with a fixed number, so it asks only that
  // clearing the row is reported at least once.
  const int before = clicks;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
  EXPECT_GT(clicks, before);
  EXPECT_EQ(files.fileName(), "");
}

TEST_F(ListsTest, FileListOfAFolderThatIsGoneIsEmpty) {
  touch(root + "/a.wav");
  toolkit::FileList& files = window->fileList("File1");
  files.setPath(root.toStdString());
  EXPECT_EQ(rows(widget<QListView>(*window, "File1")), QStringList{"a.wav"});
  ASSERT_TRUE(folder.remove());
  // The same path is set a second time and must still be read afresh. A folder that is gone gives
  // an empty list here and no error, whereas the folder list throws 76 for it.
  files.setPath(root.toStdString());
  EXPECT_TRUE(rows(widget<QListView>(*window, "File1")).isEmpty());
  EXPECT_EQ(files.fileName(), "");
}

}  // namespace
}  // namespace otboy::qt
