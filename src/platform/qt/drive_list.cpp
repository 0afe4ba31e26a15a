// SPDX-License-Identifier: MIT
#include "platform/qt/drive_list.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

#include "platform/qt/dir_scan.h"

namespace otboy::qt {

namespace {

// Offers the mounted file systems in a drop-down list and keeps one of them chosen.
// browsableDrives() filters and sorts the mounts, fill() turns them into items that carry the root
// path as data, and onActivated() reads that path back, so the visible text is free to include a
// label. The constructor and showPopup() both go through fill(), which restores the choice after
// each rebuild. Paths are compared by whole components: "/mnt2" is not under "/mnt".
bool isUnder(const QString& path, const QString& folder) {
  return folder == u"/" || path == folder || path.startsWith(folder + u'/');
}

bool isBrowsedMount(const QString& root) {
  // /mnt may itself be the mount, while under /media and /run/media only what lies inside counts.
  return root == u"/" || root == u"/home" || isUnder(root, QStringLiteral("/mnt")) ||
         root.startsWith(u"/media/") || root.startsWith(u"/run/media/");
}

bool isReadable(const QString& root) {
  const QFileInfo info(root);
  // A folder needs the execute permission to be entered, besides the read permission to be listed.
  return info.isDir() && info.isReadable() && info.isExecutable();
}

QString shownText(const Drive& drive) {
  return drive.label.isEmpty() ? drive.root
                               : QStringLiteral("%1 (%2)").arg(drive.label, drive.root);
}

// The drive whose root is the longest one above `path`.
QString driveOf(const QString& path, const std::vector<Drive>& drives) {
  QString best = QStringLiteral("/");
  for (const Drive& drive : drives) {
    // For "/home/ann" with drives "/" and "/home", both match and the longer "/home" wins.
    if (isUnder(path, drive.root) && drive.root.size() > best.size()) best = drive.root;
  }
  return best;
}

}  // namespace

std::vector<Drive> browsableDrives() {
  std::vector<Drive> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    if (!volume.isValid() || !volume.isReady() || !isBrowsedMount(root) || !isReadable(root)) {
      continue;
    }
    // A root that is listed twice keeps its first entry, so each root is one item.
    const bool known = std::any_of(drives.begin(), drives.end(),
                                   [&](const Drive& drive) { return drive.root == root; });
    if (!known) drives.push_back({root, volume.name()});
  }
  const bool hasRoot = std::any_of(drives.begin(), drives.end(),
                                   [](const Drive& drive) { return drive.root == u"/"; });
  if (!hasRoot) drives.push_back({QStringLiteral("/"), QString()});
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.root < b.root; });
  return drives;
}

DriveListWidget::DriveListWidget(QWidget* parent) : QComboBox(parent) {
  // Mount roots are real paths; the home folder may be reached through a link.
  const QString home = QDir(QDir::homePath()).canonicalPath();
  // canonicalPath() is empty when the folder does not exist; the plain cleaned path then stands
  // in.
  drive_ = driveOf(home.isEmpty() ? normalizedPath(QDir::homePath()) : home, browsableDrives());
  fill();
  connect(this, &QComboBox::activated, this, &DriveListWidget::onActivated);
}

void DriveListWidget::showPopup() {
  fill();
  QComboBox::showPopup();
}

void DriveListWidget::fill() {
  // Clearing and refilling moves the current index several times; listeners should not hear of
  // those passing states.
  const QSignalBlocker quiet(this);
  std::vector<Drive> drives = browsableDrives();
  // The chosen drive stays in the list even while it is gone.
  const bool present = std::any_of(drives.begin(), drives.end(),
                                   [&](const Drive& drive) { return drive.root == drive_; });
  if (!present) drives.push_back({drive_, QString()});
  clear();
  for (const Drive& drive : drives) addItem(shownText(drive), drive.root);
  // Found by root, since the drive's position may have shifted as media came or went.
  setCurrentIndex(findData(drive_));
}

void DriveListWidget::onActivated(int index) {
  const QString chosen = itemData(index).toString();
  // Picking the drive that is already chosen is not announced.
  if (chosen.isEmpty() || chosen == drive_) return;
  drive_ = chosen;
  emit chosenByUser();
}

}  // namespace otboy::qt
