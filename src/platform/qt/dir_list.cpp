#include "platform/qt/dir_list.h"

#include <QDir>
#include <QFileInfo>
#include <QStyledItemDelegate>

#include "platform/qt/dir_scan.h"

namespace otboy::qt {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 8;

// Each folder is indented by its depth, as a classic folder list draws it.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
  }

 private:
  static int indent(const QModelIndex& index) {
    return index.data(kLevelRole).toInt() * kIndentPerLevel;
  }
};

}  // namespace

DirListWidget::DirListWidget(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QAbstractItemView::activated, this, &DirListWidget::onActivated);
  if (open(QDir::homePath()) != Opened::Changed) open(QStringLiteral("/"));
}

DirListWidget::Opened DirListWidget::open(const QString& path) {
  if (path.isEmpty()) return Opened::NotFound;
  const QString target = normalizedPath(path);
  if (!QFileInfo(target).isDir()) return Opened::NotFound;
  const std::optional<QStringList> subfolders = listEntries(target, EntryKind::Folder);
  if (!subfolders) return Opened::Unreadable;
  const bool same = target == path_;
  path_ = target;
  fill(*subfolders);
  return same ? Opened::Same : Opened::Changed;
}

void DirListWidget::onActivated(const QModelIndex& index) {
  const QString target = index.data(kPathRole).toString();
  if (target.isEmpty()) return;
  switch (open(target)) {
    case Opened::Changed:
      emit openedByUser();
      break;
    case Opened::Same:
      break;
    case Opened::NotFound:
    case Opened::Unreadable:
      // Gone or closed since it was listed: show what is there now.
      if (const auto subfolders = listEntries(path_, EntryKind::Folder)) {
        fill(*subfolders);
      } else {
        fill({});
      }
      break;
  }
}

void DirListWidget::fill(const QStringList& subfolders) {
  clear();
  const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QString& text, const QString& path, int level, const QIcon& icon) {
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(kPathRole, path);
    item->setData(kLevelRole, level);
    item->setToolTip(path);
    return item;
  };

  QListWidgetItem* current = add(QStringLiteral("/"), QStringLiteral("/"), 0, openFolder);
  QString folder = QStringLiteral("/");
  int level = 0;
  for (const QString& part : path_.split(u'/', Qt::SkipEmptyParts)) {
    folder = joinPath(folder, part);
    current = add(part, folder, ++level, openFolder);
  }
  QStringList sorted = subfolders;
  sortByName(sorted);
  for (const QString& name : sorted) add(name, joinPath(path_, name), level + 1, closedFolder);

  setCurrentItem(current);
  scrollToItem(current);
}

}  // namespace otboy::qt
