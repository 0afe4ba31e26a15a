// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/win32_lists.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <algorithm>

#include "platform/win32/binding.h"
#include "runtime/run_time_error.h"

namespace otboy::win32 {

namespace files {

namespace {

// Matches exactly three characters, as in "C:\". normalizedPath asks this before it drops a
// trailing separator, because "C:" without one means the current folder of that drive, not its
// root.
bool isDriveRoot(const std::wstring& path) {
  return path.size() == 3 && path[1] == L':' && path[2] == L'\\';
}

// No "insert a disk" box from the system for a drive without a medium.
class QuietDriveErrors {
 public:
  // The mode belongs to the calling thread and lasts as long as the object, so an instance has to
  // stay in scope around all the disk calls it covers and be destroyed on the thread that made it.
  QuietDriveErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_); }
  ~QuietDriveErrors() { SetThreadErrorMode(old_, nullptr); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  DWORD old_ = 0;
};

// The share a network drive stands for ("\\\\server\\share"), as the system
// remembers the connection: no question reaches the server. (mpr.dll is no
// KnownDLL: bound from the system folder, never imported.)
std::wstring networkPath(const std::wstring& root) {
  using GetConnection = DWORD WINAPI(LPCWSTR, LPWSTR, LPDWORD);
  // Looked up on the first call and kept, also when it was not found: then every network drive
  // goes without a label.
  static GetConnection* const getConnection = [] {
    HMODULE mpr = loadSystemLibrary("mpr.dll");
    FARPROC found = mpr ? GetProcAddress(mpr, "WNetGetConnectionW") : nullptr;
    return reinterpret_cast<GetConnection*>(reinterpret_cast<void (*)()>(found));
  }();
  if (getConnection == nullptr) return {};
  wchar_t remote[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH + 1;
  // The call takes the local device name without the backslash: "Z:" for the root "Z:\".
  const std::wstring letter = root.substr(0, 2);
  const DWORD result = getConnection(letter.c_str(), remote, &size);
  // A connection whose server is away is still named.
  if (result != NO_ERROR && result != ERROR_CONNECTION_UNAVAIL) return {};
  return remote;
}

}  // namespace

std::wstring normalizedPath(const std::wstring& path) {
  if (path.empty()) return {};
  // Asked with no buffer, the function returns the length with the terminating null; the second
  // call returns it without. A second result of `needed` or more did not fit, and the path comes
  // out empty.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  full.resize(got < needed ? got : 0);
  // "C:\Music\" becomes "C:\Music", while "C:\" stays whole.
  while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/') && !isDriveRoot(full)) {
    full.pop_back();
  }
  // Paths and roots are compared with plain ==, and drives() builds its roots with capital
  // letters, so "c:\Music" has to become "C:\Music" here. The rest of the path keeps its case.
  if (full.size() >= 2 && full[1] == L':') full[0] = static_cast<wchar_t>(towupper(full[0]));
  return full;
}

// A network path such as "\\server\share" has no drive letter and gives an empty string, which the
// callers test for.
std::wstring rootOf(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  return {};
}

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  return folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

std::wstring homeFolder() {
  wchar_t path[MAX_PATH] = {};
  // Only S_OK counts: S_FALSE means the folder is known but does not exist. In that case the
  // program's current folder is used.
  if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) {
    return normalizedPath(path);
  }
  return normalizedPath(L".");
}

void sortByName(std::vector<std::wstring>& names) {
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order =
        CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                       b.c_str(), static_cast<int>(b.size()));
    // Names that differ only in letter case compare as equal in the user's locale. Their code
    // units then decide, so "A" comes before "a" and the order is the same on each listing.
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a < b;
  });
}

// `names` is emptied first, so after a false result it holds nothing. The pattern is applied here
// to the long name rather than given to the system, whose search knows no ";" lists and may also
// match short 8.3 names.
bool listEntries(const std::wstring& folder, bool folders, std::vector<std::wstring>& names,
                 const NamePattern* pattern) {
  names.clear();
  QuietDriveErrors quiet;
  WIN32_FIND_DATAW found{};
  const std::wstring query = joinPath(folder, L"*");
  HANDLE search = FindFirstFileExW(query.c_str(), FindExInfoBasic, &found,
                                   folders ? FindExSearchLimitToDirectories : FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive's root that holds nothing at all.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The search's limit to directories is only a hint that a file system may ignore, so each
    // entry's own attribute decides.
    if (isFolder != folders) continue;
    if (pattern && !pattern->matches(name)) continue;
    names.emplace_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  sortByName(names);
  return true;
}

std::vector<Drive> drives() {
  QuietDriveErrors quiet;
  std::vector<Drive> found;
  const DWORD letters = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A:, bit 2 for C:, and so on; letters without a drive are skipped.
    if (!(letters & (1u << i))) continue;
    Drive drive{std::wstring{static_cast<wchar_t>(L'A' + i), L':', L'\\'}, {}};
    const UINT type = GetDriveTypeW(drive.root.c_str());
    // Labels are read where that is quick: a floppy drive would spin up or wait
    // for a disk, and a network drive whose server is away holds the window for
    // the network's timeout; it is named by its share's path instead.
    const bool floppy = type == DRIVE_REMOVABLE && i < 2;
    wchar_t label[MAX_PATH + 1] = {};
    if (type == DRIVE_REMOTE) {
      drive.label = networkPath(drive.root);
    } else if (!floppy && type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN &&
               GetVolumeInformationW(drive.root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                     nullptr, nullptr, 0)) {
      drive.label = label;
    }
    found.push_back(std::move(drive));
  }
  return found;
}

std::wstring shownText(const Drive& drive) {
  // The root must not be empty. A drive without a label is shown as "c:" alone, with no brackets.
  std::wstring text{static_cast<wchar_t>(towlower(drive.root[0])), L':'};
  if (!drive.label.empty()) text += L" [" + drive.label + L"]";
  return text;
}

}  // namespace files

namespace {

// The system's small folder pictures, closed and open, loaded once.
HICON folderIcon(bool open) {
  // The icons belong to this cache and stay for the life of the program, so callers must not
  // destroy them. A failed load leaves the slot null and is tried again at the next call.
  static HICON icons[2] = {};
  HICON& icon = icons[open ? 1 : 0];
  if (!icon) {
    SHFILEINFOW info{};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the attribute passed in and does not look at
    // the disk, so no folder named "folder" has to exist.
    UINT flags = SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
    if (open) flags |= SHGFI_OPENICON;
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags)) {
      icon = info.hIcon;
    }
  }
  return icon;
}

int scaled(int pixelsAt96, unsigned dpi) {
  // MulDiv rounds to the nearest pixel: 3 at 120 DPI is 3.75 and becomes 4.
  return MulDiv(pixelsAt96, static_cast<int>(dpi), 96);
}

}  // namespace

Win32DriveList::Win32DriveList(HWND hwnd, const TwipsRect& place) : Win32Control(hwnd, place) {
  drive_ = files::rootOf(files::homeFolder());
  if (drive_.empty()) drive_ = L"C:\\";
  fill();
}

std::string Win32DriveList::drive() const {
  return narrow(drive_);
}

// Rebuilds the combo box and roots_ together: row n of the box must be roots_[n], since notify
// turns the selected row into a drive that way. The box therefore has to keep the rows in the
// order they are added.
void Win32DriveList::fill() {
  std::vector<files::Drive> found = files::drives();
  // The chosen drive stays in the list even while it is gone.
  const bool present = std::any_of(found.begin(), found.end(),
                                   [&](const files::Drive& d) { return d.root == drive_; });
  if (!present) found.push_back({drive_, {}});
  // A chosen drive that is gone was appended at the end; sorting puts it back in its place by
  // letter.
  std::sort(found.begin(), found.end(),
            [](const files::Drive& a, const files::Drive& b) { return a.root < b.root; });
  SendMessageW(hwnd(), CB_RESETCONTENT, 0, 0);
  roots_.clear();
  int selected = -1;
  for (const files::Drive& drive : found) {
    SendMessageW(hwnd(), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(files::shownText(drive).c_str()));
    if (drive.root == drive_) selected = static_cast<int>(roots_.size());
    roots_.push_back(drive.root);
  }
  // Setting the selection by message sends no CBN_SELCHANGE, so refilling the list does not raise
  // `change`.
  SendMessageW(hwnd(), CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void Win32DriveList::notify(WORD code) {
  if (code == CBN_DROPDOWN) {
    fill();  // media come and go: read afresh each time the list opens
    return;
  }
  if (code != CBN_SELCHANGE) return;
  const LRESULT row = SendMessageW(hwnd(), CB_GETCURSEL, 0, 0);
  if (row < 0 || static_cast<size_t>(row) >= roots_.size()) return;
  const std::wstring chosen = roots_[static_cast<size_t>(row)];
  // Choosing the drive that is already current raises nothing. For another one drive_ is stored
  // before the event, so that a handler asking drive() gets the new root.
  if (chosen == drive_) return;
  drive_ = chosen;
  change.raise();
}

void Win32DriveList::dpiChanged(unsigned dpi) {
  // The closed list is as high as its design says (315 twips: 21 pixels at 96
  // DPI, where the combo box's own is 23): its selection field's height is what
  // can be set, so it is set until the whole comes out right. What the field's
  // height is asked for is not always what it reads back (Wine adds 2), so each
  // try corrects the last request by what is still off.
  const int wanted = toPixels(place().height, twipsPerPixelAt(dpi));
  // An index of -1 means the selection field, not the rows of the opened list. An error result is
  // negative and skips the loop.
  LRESULT request = SendMessageW(hwnd(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 4 && request > 0; ++attempt) {
    RECT box{};
    GetWindowRect(hwnd(), &box);
    const int off = wanted - (box.bottom - box.top);
    if (off == 0) break;
    // If the box measures 23 pixels where 21 are wanted, `off` is -2 and a request of 17 becomes
    // 15. The whole box is measured again on the next try.
    request += off;
    if (request <= 0) break;
    SendMessageW(hwnd(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), request);
  }
}

Win32DirList::Win32DirList(HWND hwnd, const TwipsRect& place) : Win32Control(hwnd, place) {
  // The window keeps a raw pointer to this object for `keys`; the destructor must take it away
  // with the same procedure and id.
  SetWindowSubclass(hwnd, &Win32DirList::keys, 1, reinterpret_cast<DWORD_PTR>(this));
  // path_ is still empty, so a home folder that opens counts as Changed. Calling open directly
  // raises no event during construction.
  if (open(files::homeFolder()) != files::Opened::Changed) open(L"C:\\");
}

Win32DirList::~Win32DirList() {
  RemoveWindowSubclass(hwnd(), &Win32DirList::keys, 1);
}

std::string Win32DirList::path() const {
  return narrow(path_);
}

// All checks come before path_ and the rows are touched, so a failure leaves the list as it was.
// Opening the current folder again still refills the rows, which picks up new sub-folders, but
// reports Same.
files::Opened Win32DirList::open(const std::wstring& path) {
  if (path.empty()) return files::Opened::NotFound;
  const std::wstring target = files::normalizedPath(path);
  // The root is tested before the folder, so that an absent drive is told apart from a missing
  // folder: Unreadable, not NotFound. A path without a drive letter skips this test.
  const std::wstring root = files::rootOf(target);
  {
    // A drive without a medium, or one that is not there at all.
    const DWORD rootAttributes = root.empty() ? 0 : GetFileAttributesW(root.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES) return files::Opened::Unreadable;
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return files::Opened::NotFound;
  }
  std::vector<std::wstring> subfolders;
  if (!files::listEntries(target, true, subfolders)) return files::Opened::Unreadable;
  const bool same = target == path_;
  path_ = target;
  fill(subfolders);
  return same ? files::Opened::Same : files::Opened::Changed;
}

// An empty result means success, whether or not the folder is another one. After change.raise() no
// member is used, because the handler may have destroyed this control; callers must likewise leave
// the object alone when they get an empty result.
std::optional<files::Opened> Win32DirList::openAndTell(const std::wstring& path) {
  const files::Opened opened = open(path);
  switch (opened) {
    case files::Opened::Changed:
      change.raise();
      return std::nullopt;
    case files::Opened::Same:
      return std::nullopt;
    case files::Opened::NotFound:
    case files::Opened::Unreadable:
      break;
  }
  return opened;
}

void Win32DirList::setPath(const std::string& path) {
  // An empty optional equals neither value below, so success falls through both tests. On failure
  // the old path stays and the caller gets the error.
  const std::optional<files::Opened> failed = openAndTell(widen(path));
  if (failed == files::Opened::NotFound) {
    throw RunTimeError(ErrorNumber::PathNotFound, "Путь не найден: " + path);
  }
  if (failed == files::Opened::Unreadable) throw RunTimeError::deviceUnavailable(path);
}

// Builds rows_ first, then the list box from it, so that row n of the box is rows_[n]; drawItem
// and openSelected rely on that. For "C:\Music\a" the rows are "C:\" at level 0, "Music" at 1 and
// "a" at 2, then the sub-folders at level 3.
void Win32DirList::fill(const std::vector<std::wstring>& subfolders) {
  rows_.clear();
  std::wstring folder = files::rootOf(path_);
  if (folder.empty()) folder = path_;  // a network path: shown as one folder
  rows_.push_back({folder, folder, 0, true});
  if (path_.size() > folder.size()) {
    std::wstring_view rest(path_);
    rest.remove_prefix(folder.size());
    int level = 0;
    while (!rest.empty()) {
      const size_t end = rest.find(L'\\');
      const std::wstring part(rest.substr(0, end));
      folder = files::joinPath(folder, part);
      rows_.push_back({part, folder, ++level, true});
      if (end == std::wstring_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  // The last row of the path itself is the current folder; it becomes the selected one, ahead of
  // its sub-folders.
  const size_t current = rows_.size() - 1;
  const int level = rows_.back().level + 1;
  for (const std::wstring& name : subfolders) {
    rows_.push_back({name, files::joinPath(path_, name), level, false});
  }

  // Drawing is held back while the rows change, to avoid flicker. Turning it on again does not
  // repaint by itself, hence the InvalidateRect at the end.
  SendMessageW(hwnd(), WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd(), LB_RESETCONTENT, 0, 0);
  for (const Row& row : rows_) {
    SendMessageW(hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text.c_str()));
  }
  SendMessageW(hwnd(), LB_SETCURSEL, current, 0);
  showTopWithCurrent();
  SendMessageW(hwnd(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd(), nullptr, TRUE);
}

void Win32DirList::showTopWithCurrent() {
  const LRESULT current = SendMessageW(hwnd(), LB_GETCURSEL, 0, 0);
  const LRESULT item = SendMessageW(hwnd(), LB_GETITEMHEIGHT, 0, 0);
  RECT client{};
  GetClientRect(hwnd(), &client);
  if (current < 0 || item <= 0 || client.bottom <= 0) return;
  // With a client height of 200 and rows of 18 pixels, 11 rows fit. Row 5 leaves the list at its
  // top; row 14 makes row 4 the first, so that row 14 is the last one in full view.
  const LRESULT rows = std::max<LRESULT>(1, client.bottom / item);
  SendMessageW(hwnd(), LB_SETTOPINDEX, static_cast<WPARAM>(current < rows ? 0 : current - rows + 1),
               0);
}

void Win32DirList::openSelected() {
  const LRESULT row = SendMessageW(hwnd(), LB_GETCURSEL, 0, 0);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  // A copy, since opening the folder rebuilds rows_ and would invalidate a reference into it.
  const std::wstring target = rows_[static_cast<size_t>(row)].path;
  // A value here means the folder did not open and no event was raised, so the members may still
  // be used. Should the old folder be unreadable too, the sub-folders stay empty and only the
  // path's own rows are shown.
  if (openAndTell(target)) {
    // Gone or closed since it was listed: show what is there now.
    std::vector<std::wstring> subfolders;
    files::listEntries(path_, true, subfolders);
    fill(subfolders);
  }
}

void Win32DirList::notify(WORD code) {
  if (code == LBN_DBLCLK) openSelected();
}

LRESULT CALLBACK Win32DirList::keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR self) {
  // Enter opens the selected folder, as a double-click does.
  if (message == WM_GETDLGCODE && lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
      // Without this flag the dialog keyboard handling would take Enter for the default button.
      // Only Enter is claimed, so Tab and Escape keep their usual meaning.
      return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTMESSAGE;
    }
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    // Opening may end in a handler that destroys the window and this control, so neither is used
    // afterwards.
    reinterpret_cast<Win32DirList*>(self)->openSelected();
    return 0;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

bool Win32DirList::drawItem(const DRAWITEMSTRUCT& item) {
  // An item number of -1 comes when an empty list has the focus. True is returned all the same, as
  // there is nothing to draw.
  if (item.itemID == static_cast<UINT>(-1) || item.itemID >= rows_.size()) return true;
  const Row& row = rows_[item.itemID];
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  // The whole row is painted over each time. DrawFocusRect below inverts pixels, so it needs a
  // fresh background to come out right.
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const int icon = scaled(16, dpi_);
  const int height = item.rcItem.bottom - item.rcItem.top;
  // At 96 DPI a level 2 row has its icon 2 + 2 * 8 = 18 pixels from the left edge and its text at
  // 18 + 16 + 3 = 37.
  int x = item.rcItem.left + scaled(2, dpi_) + row.level * scaled(8, dpi_);
  if (HICON picture = folderIcon(row.open)) {
    DrawIconEx(dc, x, item.rcItem.top + (height - icon) / 2, picture, icon, icon, 0, nullptr,
               DI_NORMAL);
  }
  x += icon + scaled(3, dpi_);
  RECT text = item.rcItem;
  text.left = x;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextW(dc, row.text.c_str(), static_cast<int>(row.text.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
  return true;
}

void Win32DirList::dpiChanged(unsigned dpi) {
  // Kept for drawItem, whose icon and indents must fit the row height set here.
  dpi_ = dpi;
  HDC dc = GetDC(hwnd());
  // A fresh device context does not carry the list's font, so it is selected for measuring and the
  // old one put back before the release. The list must already have its font for the new DPI.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(hwnd(), dc);
  // The taller of icon and text, plus a margin: with a 13 pixel font at 96 DPI that is 16 + 2 =
  // 18.
  const int height = std::max<int>(scaled(16, dpi), metrics.tmHeight) + scaled(2, dpi);
  SendMessageW(hwnd(), LB_SETITEMHEIGHT, 0, height);
  // Another row height changes how many rows fit, so the top row is worked out again.
  showTopWithCurrent();
  InvalidateRect(hwnd(), nullptr, TRUE);
}

Win32FileList::Win32FileList(HWND hwnd, const TwipsRect& place, const std::string& pattern)
    : Win32Control(hwnd, place), pattern_(widen(pattern)) {
  setPath(narrow(files::homeFolder()));
}

std::string Win32FileList::path() const {
  return narrow(path_);
}

// Unlike the folder list's setPath, this neither throws nor keeps the old folder: path_ takes the
// new path even when nothing can be listed. No event is raised, and the selection is gone
// afterwards, so fileName() is empty until a file is picked.
void Win32FileList::setPath(const std::string& path) {
  path_ = files::normalizedPath(widen(path));
  // A folder that is gone or cannot be read shows no files.
  if (!files::listEntries(path_, false, names_, &pattern_)) names_.clear();
  SendMessageW(hwnd(), WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd(), LB_RESETCONTENT, 0, 0);
  // Reserves memory ahead for long lists: 100 names ask for 3200 bytes. It is an estimate, and
  // longer names still fit.
  SendMessageW(hwnd(), LB_INITSTORAGE, names_.size(), names_.size() * 32);
  for (const std::wstring& name : names_) {
    SendMessageW(hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageW(hwnd(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd(), nullptr, TRUE);
}

std::string Win32FileList::fileName() const {
  // Without a selection the result is negative and the name empty. Otherwise the row indexes
  // names_, which setPath fills in the same order as the list box.
  const LRESULT row = SendMessageW(hwnd(), LB_GETCURSEL, 0, 0);
  if (row < 0 || static_cast<size_t>(row) >= names_.size()) return {};
  return narrow(names_[static_cast<size_t>(row)]);
}

void Win32FileList::notify(WORD code) {
  // A click on a file, or a move to one with the keyboard.
  if (code == LBN_SELCHANGE && !fileName().empty()) click.raise();
}

}  // namespace otboy::win32
