// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QString>
#include <vector>

namespace otboy::qt {

struct Drive {
  QString root;   // where it is mounted
  QString label;  // the file system's label; may be empty
};

// The mounted, readable file systems a user browses: "/", "/home" when it is
// a mount of its own, and removable media under /media, /run/media and /mnt.
std::vector<Drive> browsableDrives();

// A drop-down list of the drives, each shown with its label and path.
class DriveListWidget final : public QComboBox {
  Q_OBJECT

 public:
  // Starts at the drive that holds the user's home folder.
  explicit DriveListWidget(QWidget* parent);
  // The selected drive's root folder.
  const QString& drive() const { return drive_; }

 signals:
  void chosenByUser();  // the user selected another drive

 protected:
  // Media come and go: the list is read afresh each time it opens.
  void showPopup() override;

 private:
  void fill();
  void onActivated(int index);

  QString drive_;
};

}  // namespace otboy::qt
