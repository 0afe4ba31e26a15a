// SPDX-License-Identifier: MIT
#include "platform/qt/dir_list.h"

#include <QDir>
#include <QFile>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>

#include "platform/qt/memory_return.h"
#include "platform/qt/widgets.h"

namespace otboy::qt {

namespace {

// Shows one folder as an indented list, the folders leading down to it and then its sub-folders,
// and lets the user walk the tree by activating rows. The widget's open() checks and reads a
// folder, records it as the current path and passes the entries to fill(), which sorts them,
// rebuilds the model's rows in one reset and selects the row of the path itself. The delegate then
// measures and paints from the level the model reports for each row. Activating a row goes through
// the same open(), and only a move to a different folder is announced by signal.
constexpr int kIndentPerLevel = 8;
// Sub-folders measured for the list's width: beyond this many, the longest names.
constexpr size_t kMeasuredSubfolders = 64;

// Each folder is indented by its depth, as a classic folder list draws it. The
// list sizes every row like its first (uniform sizes): that size is as wide as the
// widest row, so the deepest folders get the room their whole names need (the
// list scrolls sideways where they are wider than it).
class IndentDelegate final : public QStyledItemDelegate {
 public:
  IndentDelegate(FolderRowsModel* model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {
    // The cached width belongs to one set of rows; without this a folder of short names would keep
    // the width of the one shown before it.
    QObject::connect(model, &QAbstractItemModel::modelReset, this, [this] { widest_ = -1; });
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented = option;
    // Only the left edge moves, so the right edge stays and the indent comes out of the row's own
    // room: at level 3 the content starts 24 pixels further in.
    indented.rect.setLeft(option.rect.left() + indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize own = rowSize(option, index);
    // Measured on the first request after a reset and then reused, since each measurement lays out
    // text. The cache is mutable because sizeHint() is const.
    if (widest_ < 0) {
      widest_ = 0;
      for (int row : model_->widestCandidates()) {
        widest_ = std::max(widest_, rowSize(option, model_->index(row, 0)).width());
      }
    }
    // The candidates are picked by character count, so a shorter name in wide letters may need
    // more room than they do; the row asked about at least gets its own width.
    return QSize(std::max(own.width(), widest_), own.height());
  }

 private:
  QSize rowSize(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
  }

  static int indent(const QModelIndex& index) {
    return index.data(FolderRowsModel::kLevelRole).toInt() * kIndentPerLevel;
  }

  FolderRowsModel* model_;
  mutable int widest_ = -1;  // of the rows as they are now; -1: not measured yet
};

}  // namespace

FolderRowsModel::FolderRowsModel(QIcon open, QIcon closed, QObject* parent)
    : QAbstractListModel(parent), open_(std::move(open)), closed_(std::move(closed)) {}

void FolderRowsModel::setRows(const QByteArray& path, std::vector<Entry> subfolders) {
  const bool wasBig = subfolders_.size() >= kListWorthReturning;
  beginResetModel();
  path_ = path;
  ancestors_.clear();
  ancestors_.push_back({QStringLiteral("/"), QByteArrayLiteral("/")});
  QByteArray folder = QByteArrayLiteral("/");
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty()) continue;
    folder = joinPath(folder, part);
    ancestors_.push_back({shownName(part), folder});
  }
  subfolders_ = std::move(subfolders);
  endResetModel();
  if (wasBig) returnFreeMemorySoon();
}

QByteArray FolderRowsModel::pathOf(int row) const {
  if (row < 0) return {};
  const auto at = static_cast<size_t>(row);
  if (at < ancestors_.size()) return ancestors_[at].bytes;
  if (at - ancestors_.size() < subfolders_.size()) {
    return joinPath(path_, subfolders_[at - ancestors_.size()].name());
  }
  return {};
}

std::vector<int> FolderRowsModel::widestCandidates() const {
  std::vector<int> rows(ancestors_.size());
  std::iota(rows.begin(), rows.end(), 0);
  std::vector<size_t> subfolders(subfolders_.size());
  std::iota(subfolders.begin(), subfolders.end(), size_t{0});
  if (subfolders.size() > kMeasuredSubfolders) {
    const auto longer = [this](size_t a, size_t b) {
      return subfolders_[a].shown.size() > subfolders_[b].shown.size();
    };
    // Brings the longest names to the front without sorting the rest, which takes linear time on
    // average. They come out in no particular order, which is enough for a caller that only wants
    // the maximum.
    std::nth_element(subfolders.begin(),
                     subfolders.begin() + static_cast<std::ptrdiff_t>(kMeasuredSubfolders),
                     subfolders.end(), longer);
    subfolders.resize(kMeasuredSubfolders);
  }
  for (size_t at : subfolders) rows.push_back(static_cast<int>(ancestors_.size() + at));
  return rows;
}

int FolderRowsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(ancestors_.size() + subfolders_.size());
}

QVariant FolderRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<size_t>(index.row());
  const bool ancestor = row < ancestors_.size();
  switch (role) {
    case Qt::DisplayRole:
      return ancestor ? ancestors_[row].shown : subfolders_[row - ancestors_.size()].shown;
    case Qt::DecorationRole:
      return ancestor ? open_ : closed_;
    case Qt::ToolTipRole:
      return shownName(pathOf(index.row()));
    case kLevelRole:
      // An ancestor's row number is its depth, and all sub-folders sit one level below the path.
      // For "/home/ann" the ancestors have levels 0 to 2 and each sub-folder has level 3.
      return ancestor ? static_cast<int>(row) : static_cast<int>(ancestors_.size());
    default:
      return {};
  }
}

DirListWidget::DirListWidget(QWidget* parent)
    : QListView(parent),
      model_(new FolderRowsModel(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                 style()->standardIcon(QStyle::SP_DirClosedIcon), this)) {
  setModel(model_);
  setItemDelegate(new IndentDelegate(model_, this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);  // lays out a hundred thousand folders at once
  connect(this, &QAbstractItemView::activated, this, &DirListWidget::onActivated);
  // path_ is still empty here, so a successful open() gives Changed and anything else means that
  // the home folder is missing or unreadable.
  if (open(QFile::encodeName(QDir::homePath())) != Opened::Changed) open(QByteArrayLiteral("/"));
}

DirListWidget::Opened DirListWidget::open(const QByteArray& path) {
  // Normalising an empty path would turn it into the program's current folder.
  if (path.isEmpty()) return Opened::NotFound;
  const QByteArray target = normalizedLocalPath(path);
  if (!isFolder(target)) return Opened::NotFound;
  std::optional<std::vector<Entry>> subfolders = listEntries(target, EntryKind::Folder);
  if (!subfolders) return Opened::Unreadable;
  // Compared before path_ is overwritten. Opening the same folder still refills the rows, so it
  // works as a refresh.
  const bool same = target == path_;
  path_ = target;
  fill(std::move(*subfolders));
  return same ? Opened::Same : Opened::Changed;
}

void DirListWidget::onActivated(const QModelIndex& index) {
  // Copied out first: a successful open() resets the model, after which the index no longer stands
  // for this row.
  const QByteArray target = model_->pathOf(index.row());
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
      if (auto subfolders = listEntries(path_, EntryKind::Folder)) {
        fill(std::move(*subfolders));
      } else {
        // The current folder cannot be read either. Its ancestor rows remain, so the user can
        // still climb to a folder that opens.
        fill({});
      }
      break;
  }
}

void DirListWidget::fill(std::vector<Entry> subfolders) {
  sortByName(subfolders);
  model_->setRows(path_, std::move(subfolders));
  // The reset dropped the view's current item. setRows() always adds the root row, so currentRow()
  // is at least 0 here.
  const QModelIndex current = model_->index(model_->currentRow(), 0);
  setCurrentIndex(current);
  scrollTo(current);
}

void DirListWidget::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  paintListFocus(this);
}

void DirListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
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
