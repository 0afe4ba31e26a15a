#include "platform/qt/file_list.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStringListModel>
#include <algorithm>

#include "platform/qt/dir_scan.h"

namespace otboy::qt {

namespace {

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*.mp3": a star and a dot, then only ASCII letters, digits, "_" or "-".
bool isPlainSuffix(const QString& part) {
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
      suffixes_.push_back(part.mid(1).toLower().toLatin1());
    } else {
      others_.push_back(QRegularExpression::fromWildcard(part, Qt::CaseInsensitive));
    }
  }
  if (suffixes_.empty() && others_.empty()) any_ = true;
}

bool NamePattern::matches(std::string_view encodedName) const {
  if (any_) return true;
  for (const QByteArray& suffix : suffixes_) {
    const auto length = static_cast<size_t>(suffix.size());
    if (encodedName.size() <= length) continue;
    const std::string_view tail = encodedName.substr(encodedName.size() - length);
    if (std::equal(tail.begin(), tail.end(), suffix.begin(),
                   [](char a, char b) { return asciiLower(a) == b; })) {
      return true;
    }
  }
  if (others_.empty()) return false;
  const QString name =
      QFile::decodeName(QByteArray(encodedName.data(), static_cast<qsizetype>(encodedName.size())));
  for (const QRegularExpression& expression : others_) {
    if (expression.match(name).hasMatch()) return true;
  }
  return false;
}

QStringList matchingFiles(const QString& folder, const NamePattern& pattern) {
  std::optional<QStringList> names = listEntries(
      folder, EntryKind::File, [&](std::string_view name) { return pattern.matches(name); });
  if (!names) return {};
  sortByName(*names);
  return *names;
}

FileListWidget::FileListWidget(const QString& pattern, QWidget* parent)
    : QListView(parent), pattern_(pattern), model_(new QStringListModel(this)) {
  setModel(model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);  // lays out a hundred thousand names at once
  connect(this, &QAbstractItemView::clicked, this, &FileListWidget::fileChosen);
  setPath(QDir::homePath());
}

void FileListWidget::setPath(const QString& path) {
  path_ = normalizedPath(path);
  model_->setStringList(matchingFiles(path_, pattern_));
}

QString FileListWidget::fileName() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? QString() : selected.first().data().toString();
}

void FileListWidget::keyPressEvent(QKeyEvent* event) {
  const QString before = fileName();
  QListView::keyPressEvent(event);
  const QString after = fileName();
  if (!after.isEmpty() && after != before) emit fileChosen();
}

}  // namespace otboy::qt
