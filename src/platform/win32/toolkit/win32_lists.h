// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "platform/win32/toolkit/win32_controls.h"
#include "platform/win32/toolkit/win32_text.h"

namespace otboy::win32 {

// The file system as the lists see it, in wide text.
namespace files {

enum class Opened { Changed, Same, NotFound, Unreadable };

// Absolute, without "." and ".." parts; no trailing "\" except at a drive's root.
std::wstring normalizedPath(const std::wstring& path);
// "C:\" for "C:\Music\a": the root of the path's drive; empty when it has none.
std::wstring rootOf(const std::wstring& path);
// `folder`\`name` with exactly one separator.
std::wstring joinPath(const std::wstring& folder, const std::wstring& name);
// The user's own folder, where the lists start.
std::wstring homeFolder();
// The names of the sub-folders (`folders`) or files of `folder`, hidden ones
// left out, sorted as a user expects; false when the folder cannot be read.
bool listEntries(const std::wstring& folder, bool folders, std::vector<std::wstring>& names,
                 const NamePattern* pattern = nullptr);
void sortByName(std::vector<std::wstring>& names);

struct Drive {
  std::wstring root;   // "C:\"
  std::wstring label;  // the volume's label; may be empty
};
// The drives of the system, by letter, with their labels.
std::vector<Drive> drives();
// As the list shows it: "c: [SYSTEM]".
std::wstring shownText(const Drive& drive);

}  // namespace files

// A drop-down list of the drives.
class Win32DriveList final : public toolkit::DriveList, public Win32Control {
 public:
  Win32DriveList(HWND hwnd, const TwipsRect& place);
  // The selected drive's root, "C:\".
  std::string drive() const override;
  void notify(WORD code) override;
  void dpiChanged(unsigned dpi) override;

 private:
  void fill();
  std::wstring drive_;
  std::vector<std::wstring> roots_;  // by row
};

// The folder list: the path's folders from the drive's root down to it, open,
// then its sub-folders, closed, each indented by its depth. Opening an item
// (double-click or Enter) makes it the path.
class Win32DirList final : public toolkit::DirList, public Win32Control {
 public:
  Win32DirList(HWND hwnd, const TwipsRect& place);
  ~Win32DirList() override;
  std::string path() const override;
  void setPath(const std::string& path) override;
  void notify(WORD code) override;
  bool drawItem(const DRAWITEMSTRUCT& item) override;
  void dpiChanged(unsigned dpi) override;

  // Keeps the old path unless the folder exists and can be read.
  files::Opened open(const std::wstring& path);
  // What the list shows, one row each: the text and its depth.
  struct Row {
    std::wstring text;
    std::wstring path;
    int level = 0;
    bool open = false;
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  static LRESULT CALLBACK keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR self);
  void fill(const std::vector<std::wstring>& subfolders);
  // Opens `path` as the program or the user asks, telling the program when it is another
  // folder; what kept the old path, if anything.
  std::optional<files::Opened> openAndTell(const std::wstring& path);
  // The list from its top, as far as the current folder's row stays in sight
  // (filled while it had no size yet, it would show that row on top).
  void showTopWithCurrent();
  void openSelected();

  std::wstring path_;
  std::vector<Row> rows_;
  unsigned dpi_ = 96;
};

// The files of one folder that match a pattern, sorted by name.
class Win32FileList final : public toolkit::FileList, public Win32Control {
 public:
  Win32FileList(HWND hwnd, const TwipsRect& place, const std::string& pattern);
  std::string path() const override;
  void setPath(const std::string& path) override;
  std::string fileName() const override;
  void notify(WORD code) override;

  const std::vector<std::wstring>& names() const { return names_; }

 private:
  NamePattern pattern_;
  std::wstring path_;
  std::vector<std::wstring> names_;
};

}  // namespace otboy::win32
