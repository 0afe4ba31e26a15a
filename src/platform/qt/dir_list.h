#pragma once

#include <QListWidget>
#include <QString>

namespace otboy::qt {

// A folder list over the file system: the path's folders from "/" down to it,
// then its sub-folders (hidden ones left out, sorted by name). Opening an item
// (double-click or Enter) makes it the path.
class DirListWidget final : public QListWidget {
  Q_OBJECT

 public:
  enum class Opened { Changed, Same, NotFound, Unreadable };

  // Starts at the user's home folder.
  explicit DirListWidget(QWidget* parent);
  const QString& path() const { return path_; }
  // Keeps the old path unless the folder exists and can be read.
  Opened open(const QString& path);

 signals:
  void openedByUser();  // the user opened another folder

 private:
  void onActivated(const QModelIndex& index);
  void fill(const QStringList& subfolders);

  QString path_;
};

}  // namespace otboy::qt
