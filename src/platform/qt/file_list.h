#pragma once

#include <QListView>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

class QStringListModel;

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

// The sorted names of the files of `folder` that match; empty when the folder
// cannot be read.
QStringList matchingFiles(const QString& folder, const NamePattern& pattern);

// The files of one folder that match a pattern, sorted by name.
class FileListWidget final : public QListView {
  Q_OBJECT

 public:
  // Starts at the user's home folder.
  FileListWidget(const QString& pattern, QWidget* parent);
  const QString& path() const { return path_; }
  // A folder that is gone or cannot be read shows no files.
  void setPath(const QString& path);
  // The selected file's name; empty while none is selected.
  QString fileName() const;

 signals:
  void fileChosen();  // the user clicked a file, or moved to one with the keyboard

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  NamePattern pattern_;
  QStringListModel* model_;
  QString path_;
};

}  // namespace otboy::qt
