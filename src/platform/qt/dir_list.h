// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QIcon>
#include <QListView>
#include <vector>

#include "platform/qt/dir_scan.h"

namespace otboy::qt {

// The rows of a folder list: the path's folders from "/" down to it, then its
// sub-folders. Each keeps its path's bytes; the text is made when it is shown,
// so a folder of a hundred thousand sub-folders fills as cheaply as a file list.
class FolderRowsModel final : public QAbstractListModel {
 public:
  static constexpr int kLevelRole = Qt::UserRole + 1;

  FolderRowsModel(QIcon open, QIcon closed, QObject* parent);
  // `path` normalised; `subfolders` in the order to show.
  void setRows(const QByteArray& path, std::vector<Entry> subfolders);
  // The row that stands for the path itself.
  int currentRow() const { return static_cast<int>(ancestors_.size()) - 1; }
  QByteArray pathOf(int row) const;
  // The rows whose shown text may be the widest: every folder down to the path,
  // and the sub-folders with the longest names (all of them when there are few).
  std::vector<int> widestCandidates() const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QByteArray path_;
  std::vector<Entry> ancestors_;  // "/" first; each one's bytes are its whole path
  std::vector<Entry> subfolders_;
  QIcon open_;
  QIcon closed_;
};

// A folder list over the file system: the path's folders from "/" down to it,
// then its sub-folders (hidden ones left out, sorted by name). Opening an item
// (double-click or Enter) makes it the path.
class DirListWidget final : public QListView {
  Q_OBJECT

 public:
  enum class Opened { Changed, Same, NotFound, Unreadable };

  // Starts at the user's home folder.
  explicit DirListWidget(QWidget* parent);
  // The path as the file system names it.
  const QByteArray& path() const { return path_; }
  // Keeps the old path unless the folder exists and can be read.
  Opened open(const QByteArray& path);

 signals:
  void openedByUser();  // the user opened another folder

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onActivated(const QModelIndex& index);
  void fill(std::vector<Entry> subfolders);

  FolderRowsModel* model_;
  QByteArray path_;
};

}  // namespace otboy::qt
