// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QListView>
#include <QRegularExpression>
#include <QString>
#include <string_view>
#include <vector>

#include "platform/qt/dir_scan.h"

namespace otboy::qt {

// Wildcard patterns separated by ";" ("*.AVI;*.MP3"), matched without regard
// to letter case. An empty pattern matches every name.
class NamePattern {
 public:
  explicit NamePattern(const QString& patterns);
  // `encodedName` as the file system holds it.
  bool matches(std::string_view encodedName) const;

 private:
  bool any_ = false;
  // "*.ext" with a plain ASCII extension, the common case: ".ext" in lower
  // case, compared on the undecoded name.
  std::vector<QByteArray> suffixes_;
  std::vector<QRegularExpression> others_;
};

// The files of `folder` that match, sorted by name; empty when the folder
// cannot be read.
std::vector<Entry> matchingFiles(const QByteArray& folder, const NamePattern& pattern);

// Rows of names: each shows its decoded text and keeps its bytes.
class NameListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void setEntries(std::vector<Entry> entries);
  const Entry& entry(int row) const { return entries_[static_cast<size_t>(row)]; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Entry> entries_;
};

// The files of one folder that match a pattern, sorted by name.
class FileListWidget final : public QListView {
  Q_OBJECT

 public:
  // Starts at the user's home folder.
  FileListWidget(const QString& pattern, QWidget* parent);
  // The folder's path as the file system names it.
  const QByteArray& path() const { return path_; }
  // A folder that is gone or cannot be read shows no files.
  void setPath(const QByteArray& path);
  // The selected file's name as the file system holds it; empty while none is selected.
  QByteArray fileName() const;

 signals:
  void fileChosen();  // the user clicked a file, or moved to one with the keyboard

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  NamePattern pattern_;
  NameListModel* model_;
  QByteArray path_;
};

}  // namespace otboy::qt
