// SPDX-License-Identifier: MIT
#include "platform/qt/file_list.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>

#include "platform/qt/memory_return.h"
#include "platform/qt/widgets.h"

namespace otboy::qt {

namespace {

// Lists the files of one folder whose names match a wildcard pattern. The widget parses its
// pattern once into a NamePattern; each setPath normalises the folder, has matchingFiles filter
// and sort its names, and hands the result to the model, whose reset drops the old selection.
// Filtering works on the undecoded bytes where it can, so a big folder need not decode names it
// rejects. Clicks and key presses both end in fileChosen, after which fileName gives the selected
// name's bytes.
char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*.mp3": a star and a dot, then only ASCII letters, digits, "_" or "-".
bool isPlainSuffix(const QString& part) {
  // At least one character must follow "*.". A second dot fails the loop below, so "*.tar.gz" is
  // matched as a regular expression instead.
  if (part.size() < 3 || !part.startsWith(u"*.")) return false;
  for (QChar c : part.mid(2)) {
    if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'_' || c == u'-')) return false;
  }
  return true;
}

}  // namespace

NamePattern::NamePattern(const QString& patterns) {
  const QStringList parts = patterns.split(u';', Qt::SkipEmptyParts);
  for (const QString& raw : parts) {
    const QString part = raw.trimmed();
    if (part.isEmpty()) continue;
    if (part == u"*" || part == u"*.*") {
      any_ = true;
    } else if (isPlainSuffix(part)) {
      // Keeps the dot: "*.MP3" becomes ".mp3". Latin-1 loses nothing here, as isPlainSuffix let
      // only ASCII through.
      suffixes_.push_back(part.mid(1).toLower().toLatin1());
    } else {
      others_.push_back(QRegularExpression::fromWildcard(part, Qt::CaseInsensitive));
    }
  }
  // Also reached when the text holds only separators and blanks, such as " ; ".
  if (suffixes_.empty() && others_.empty()) any_ = true;
}

bool NamePattern::matches(std::string_view encodedName) const {
  if (any_) return true;
  for (const QByteArray& suffix : suffixes_) {
    const auto length = static_cast<size_t>(suffix.size());
    // Something must stand before the suffix: "a.mp3" (5 bytes) can match ".mp3" (4), a name that
    // is just ".mp3" cannot.
    if (encodedName.size() <= length) continue;
    const std::string_view tail = encodedName.substr(encodedName.size() - length);
    // Only the name's side is folded, since the suffix is already in lower case.
    if (std::equal(tail.begin(), tail.end(), suffix.begin(),
                   [](char a, char b) { return asciiLower(a) == b; })) {
      return true;
    }
  }
  if (others_.empty()) return false;
  // Decoded only once no suffix has matched, because the expressions work on text, not bytes.
  const QString name =
      shownName(QByteArray(encodedName.data(), static_cast<qsizetype>(encodedName.size())));
  for (const QRegularExpression& expression : others_) {
    if (expression.match(name).hasMatch()) return true;
  }
  return false;
}

std::vector<Entry> matchingFiles(const QByteArray& folder, const NamePattern& pattern) {
  std::optional<std::vector<Entry>> names = listEntries(
      folder, EntryKind::File, [&](std::string_view name) { return pattern.matches(name); });
  if (!names) return {};
  sortByName(*names);
  return std::move(*names);
}

void NameListModel::setEntries(std::vector<Entry> entries) {
  // Looked at before the move below replaces the old rows, whose memory this is about.
  const bool wasBig = entries_.size() >= kListWorthReturning;
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
  if (wasBig) returnFreeMemorySoon();
}

int NameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return entry(index.row()).shown;
  return {};
}

FileListWidget::FileListWidget(const QString& pattern, QWidget* parent)
    : QListView(parent), pattern_(pattern), model_(new NameListModel(this)) {
  setModel(model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);  // lays out a hundred thousand names at once
  connect(this, &QAbstractItemView::clicked, this, &FileListWidget::fileChosen);
  setPath(QFile::encodeName(QDir::homePath()));
}

void FileListWidget::setPath(const QByteArray& path) {
  // The path changes even when the folder cannot be read, unlike DirListWidget::open, which keeps
  // its old one.
  path_ = normalizedLocalPath(path);
  model_->setEntries(matchingFiles(path_, pattern_));
}

QByteArray FileListWidget::fileName() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? QByteArray() : model_->entry(selected.first().row()).name();
}

void FileListWidget::keyPressEvent(QKeyEvent* event) {
  // The selection is compared by name around the base handler, so a key that leaves it alone emits
  // nothing.
  const QByteArray before = fileName();
  QListView::keyPressEvent(event);
  const QByteArray after = fileName();
  if (after != before) emit fileChosen();  // cleared (Ctrl+Space) included
}

void FileListWidget::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  paintListFocus(this);
}

void FileListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Qt 6.4's list tells a reader the focus is on its new current row also while
  // the focus is elsewhere (a list refilled for another drive or folder), and
  // the reader follows it there.
  if (hasFocus()) {
    QListView::currentChanged(current, previous);
  } else {
    QAbstractItemView::currentChanged(current, previous);
  }
}

}  // namespace otboy::qt
