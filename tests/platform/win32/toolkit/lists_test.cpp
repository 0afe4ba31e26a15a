// SPDX-License-Identifier: MIT
// The drive, folder and file lists over the file system Wine gives (C: is the
// prefix's drive, Z: the Linux root).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/toolkit_designs.h"
#include "platform/win32/toolkit/win32_lists.h"
#include "runtime/run_time_error.h"
#include "win32_test_support.h"

namespace otboy::win32 {
namespace {

using ::otboy::test::listsDesign;
using test::control;
using test::theToolkit;
using test::win32;
using toolkit::ControlKind;
namespace fs = std::filesystem;

// An ASSERT_ in a helper leaves just the helper, so after a failure here the calling test runs on
// with the failure recorded. A file already there is emptied.
void touch(const fs::path& path) {
  std::ofstream file(path);
  ASSERT_TRUE(file.good()) << path.string();
}

std::vector<std::wstring> listRows(HWND list) {
  std::vector<std::wstring> rows;
  // On failure LB_GETCOUNT gives LB_ERR, which is -1, so the loop does not run and the result is
  // empty.
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT row = 0; row < count; ++row) {
    // LB_GETTEXT is told no buffer length, so a row must fit in MAX_PATH characters with its
    // closing null.
    wchar_t text[MAX_PATH] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

// The middle of a row of a list.
POINT rowPoint(HWND list, int row) {
  // A row scrolled out of view has its rectangle outside the list's client area, where a click
  // would miss it, so the row is scrolled into view before it is measured.
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
}

// The search starts at the top (-1), compares whole rows and ignores case. A text that is not
// there gives LB_ERR, which the tests also use to show that a row has gone.
int rowOf(HWND list, const std::wstring& text) {
  return static_cast<int>(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text.c_str())));
}

// Gives each case an empty folder of its own and a visible window whose Dir1 changes are counted.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two runs at the same time apart. Cases of one run share the name, so
    // whatever is left under it is removed before the folder is made again.
    root = fs::path(temp) / (L"otboy lists " + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(root);
    fs::create_directories(root);
    // The lists report normalised paths, so the tests compare with this form and not with root
    // itself.
    rootText = files::normalizedPath(root.wstring());
    window = theToolkit().createWindow(listsDesign());
    window->setVisible(true);
    // Attached after the window is made, so the starting path is not counted: the first setPath of
    // a case brings the count to 1.
    window->dirList("Dir1").change.handler = [this] { ++dirChanges; };
  }
  void TearDown() override {
    // The window goes before the folder it may be showing. The error_code overload keeps a failed
    // removal from throwing out of TearDown.
    window.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // The toolkit takes paths as UTF-8 in std::string, while u8string() gives char8_t, which does
  // not convert by itself, so the bytes are copied over.
  std::string u8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }

  fs::path root;
  std::wstring rootText;
  std::unique_ptr<toolkit::Window> window;
  int dirChanges = 0;
};

TEST_F(ListsTest, DriveListShowsTheLettersWithLabelsAndStartsAtTheHomeDrive) {
  HWND combo = control(*window, "Drive1");
  std::vector<std::wstring> shown;
  for (LRESULT row = 0; row < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++row) {
    wchar_t text[MAX_PATH] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    shown.emplace_back(text);
  }
  ASSERT_FALSE(shown.empty());
  // Bit 0 stands for A, bit 1 for B and so on: with bit 2 set, i is 2, letter is 'c' and a row
  // beginning "c:" must exist.
  const DWORD letters = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(letters & (1u << i))) continue;
    const wchar_t letter = static_cast<wchar_t>(L'a' + i);
    const bool listed = std::any_of(shown.begin(), shown.end(), [&](const std::wstring& text) {
      return text.size() >= 2 && text[0] == letter && text[1] == L':';
    });
    EXPECT_TRUE(listed) << static_cast<char>(letter);
  }
  // Labels as a Windows user knows them: "c: [LABEL]".
  for (const std::wstring& text : shown) {
    // A drive without a label is the two characters "c:". With one, the shortest row is "c: [X]",
    // six characters, so an empty pair of brackets fails.
    EXPECT_TRUE(text.size() == 2 ||
                (text.size() > 5 && text.substr(2, 2) == L" [" && text.back() == L']'))
        << narrow(text);
  }
  const std::string drive = window->driveList("Drive1").drive();
  EXPECT_EQ(drive, narrow(files::rootOf(files::homeFolder())));
  wchar_t selected[MAX_PATH] = {};
  SendMessageW(combo, CB_GETLBTEXT, SendMessageW(combo, CB_GETCURSEL, 0, 0),
               reinterpret_cast<LPARAM>(selected));
  // Rows show the letter in lower case but drive() gives it in upper case, hence the conversion on
  // one side.
  EXPECT_EQ(towupper(selected[0]), static_cast<wint_t>(drive[0]));

  // The user picks another drive: one Change, and the drive is its root.
  int changes = 0;
  window->driveList("Drive1").change.handler = [&] { ++changes; };
  const LRESULT other = SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
  if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > 1) {
    // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE a user's choice would cause is sent
    // to the parent by hand.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
    SendMessageW(win32(*window).hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(changes, 1);
    EXPECT_NE(window->driveList("Drive1").drive(), drive);
    EXPECT_EQ(window->driveList("Drive1").drive().substr(1), ":\\");
  }
}

TEST_F(ListsTest, DirListStartsAtHomeAndShowsTheHierarchy) {
  EXPECT_EQ(window->dirList("Dir1").path(), narrow(files::homeFolder()));

  // Made out of order and in mixed case, so that the expected A, b shows a sort that ignores case.
  // The hidden folder and the file must not appear among the rows.
  fs::create_directories(root / "b");
  fs::create_directories(root / "A");
  fs::create_directories(root / L"Моя музыка");
  fs::create_directories(root / "hidden");
  SetFileAttributesW((root / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  touch(root / "f.txt");
  window->dirList("Dir1").setPath(u8(root));
  EXPECT_EQ(dirChanges, 1);
  EXPECT_EQ(window->dirList("Dir1").path(), narrow(rootText));

  // The drive's root, each folder down to the path (open), then its sub-folders.
  std::vector<std::wstring> expected = {files::rootOf(rootText)};
  // Cuts off the drive's root: "C:\Temp\x" leaves "Temp\x". The loop then adds "Temp", and the
  // remaining "x" is added after it.
  std::wstring rest = rootText.substr(3);
  for (size_t at; (at = rest.find(L'\\')) != std::wstring::npos; rest.erase(0, at + 1)) {
    expected.push_back(rest.substr(0, at));
  }
  expected.push_back(rest);
  // Taken before the sub-folders are added, so it is the row of the path itself. As the root is
  // row 0 at level 0, this number is also the folder's level.
  const size_t current = expected.size() - 1;
  expected.insert(expected.end(), {L"A", L"b", L"Моя музыка"});
  HWND list = control(*window, "Dir1");
  EXPECT_EQ(listRows(list), expected);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), static_cast<LRESULT>(current));
  // Level and open state cannot be read through list box messages, so the test asks the Win32
  // class. The cast to a reference throws if the list is of another type.
  const auto& rows = dynamic_cast<Win32DirList&>(window->dirList("Dir1")).rows();
  EXPECT_EQ(rows[current].level, static_cast<int>(current));
  EXPECT_TRUE(rows[current].open);
  EXPECT_FALSE(rows.back().open);
  EXPECT_EQ(rows.back().level, static_cast<int>(current) + 1);

  window->dirList("Dir1").setPath(u8(root) + "\\");
  EXPECT_EQ(dirChanges, 1);  // the same folder
}

TEST_F(ListsTest, DirListRefusesWhatItCannotOpenAndKeepsItsPath) {
  toolkit::DirList& dir = window->dirList("Dir1");
  // A good path first, so that there is something to keep; this is the one change counted at the
  // end.
  dir.setPath(u8(root));
  touch(root / "f.txt");
  struct Case {
    std::string path;
    int32_t error;
  };
  // A letter no drive has: the drive cannot be read, as one without a medium.
  const DWORD letters = GetLogicalDrives();
  char absent = 'Q';
  // Runs from Y down to E and overwrites as it goes, so the lowest free letter wins: with just C
  // and Z in use, absent becomes 'E'. 'Q' stays if none of them is free.
  for (char letter = 'Y'; letter > 'D'; --letter) {
    if (!(letters & (1u << (letter - 'A')))) absent = letter;
  }
  // A missing folder, a file and an empty path give 76. An absent drive gives 68 even with a
  // folder named after it, so the drive has to be judged before the folder.
  for (const Case& c :
       {Case{u8(root / "missing"), 76}, Case{u8(root / "f.txt"), 76}, Case{"", 76},
        Case{std::string(1, absent) + ":\\", 68}, Case{std::string(1, absent) + ":\\Music", 68}}) {
    try {
      dir.setPath(c.path);
      ADD_FAILURE() << "accepted " << c.path;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), c.error) << c.path;
    }
  }
  EXPECT_EQ(dir.path(), narrow(rootText));
  EXPECT_EQ(dirChanges, 1);
}

TEST_F(ListsTest, OpeningAFolderByDoubleClickOrEnterAndOneThatVanished) {
  fs::create_directories(root / "A");
  fs::create_directories(root / "b");
  toolkit::DirList& dir = window->dirList("Dir1");
  dir.setPath(u8(root));
  HWND list = control(*window, "Dir1");

  test::clickAt(list, rowPoint(list, rowOf(list, L"A")), true);
  EXPECT_EQ(dir.path(), narrow(files::joinPath(rootText, L"A")));
  EXPECT_EQ(dirChanges, 2);

  // Enter on the drive's folder above.
  SetFocus(list);
  // LB_SETCURSEL moves the selection without notifying the parent, so the path changes through the
  // Enter that follows and not through this line.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(rowOf(list, root.filename().wstring())), 0);
  PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(test::waitUntil([&] { return dirChanges == 3; }));
  EXPECT_EQ(dir.path(), narrow(rootText));

  // Removed behind the list's back, so its row is still there to be double-clicked. Opening it
  // must keep the path, raise no Change and drop the row.
  fs::remove(root / "b");
  test::clickAt(list, rowPoint(list, rowOf(list, L"b")), true);
  EXPECT_EQ(dir.path(), narrow(rootText));
  EXPECT_EQ(dirChanges, 3);
  EXPECT_EQ(rowOf(list, L"b"), LB_ERR);
}

TEST_F(ListsTest, FileListShowsTheMatchingFilesSortedAndReportsTheClickedOne) {
  // Mixed-case endings must match. The name clip.avi.txt has a media ending in the middle and must
  // not.
  for (const wchar_t* name : {L"b.mp3", L"a.WAV", L"C.Mid", L"d.txt", L"clip.avi.txt",
                              L"Песня 1 'live'.Mp3", L"secret.mp3"}) {
    touch(root / name);
  }
  SetFileAttributesW((root / "secret.mp3").c_str(), FILE_ATTRIBUTE_HIDDEN);
  fs::create_directories(root / "e.avi");  // a folder, not a file

  toolkit::FileList& files = window->fileList("File1");
  int clicks = 0;
  files.click.handler = [&] { ++clicks; };
  EXPECT_EQ(files.path(), narrow(files::homeFolder()));
  files.setPath(u8(root));
  EXPECT_EQ(files.path(), narrow(rootText));
  HWND list = control(*window, "File1");
  // Case is ignored in the order too: by character code "C.Mid" would come before "a.WAV".
  EXPECT_EQ(listRows(list),
            (std::vector<std::wstring>{L"a.WAV", L"b.mp3", L"C.Mid", L"Песня 1 'live'.Mp3"}));
  EXPECT_EQ(files.fileName(), "");

  test::clickAt(list, rowPoint(list, 1));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(files.fileName(), "b.mp3");

  SetFocus(list);
  // Moving the selection by key counts as a click too. The message is sent, so the handler has run
  // when the call returns and no waiting is needed.
  SendMessageW(list, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(files.fileName(), "Песня 1 'live'.Mp3");

  // A new path empties the selection.
  files.setPath(u8(root));
  EXPECT_EQ(files.fileName(), "");
}

TEST_F(ListsTest, FileListOfAFolderThatIsGoneIsEmpty) {
  touch(root / "a.wav");
  toolkit::FileList& files = window->fileList("File1");
  files.setPath(u8(root));
  EXPECT_EQ(listRows(control(*window, "File1")), std::vector<std::wstring>{L"a.wav"});
  fs::remove_all(root);
  // Unlike DirList, which raises 76 for a missing folder, the file list accepts the path and shows
  // nothing.
  files.setPath(u8(root));
  EXPECT_TRUE(listRows(control(*window, "File1")).empty());
  EXPECT_EQ(files.fileName(), "");
}

}  // namespace
}  // namespace otboy::win32
