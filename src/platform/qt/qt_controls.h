// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QWidget>

#include "platform/toolkit.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace otboy::qt {

class CheckBoxWidget;
class DriveListWidget;
class DirListWidget;
class FileListWidget;

// A control of a window. Its widget belongs to the window's widget; every
// connection uses `context`, which the window destroys before the controls.
class Control {
 public:
  virtual ~Control() = default;
  // Null for a control that has no widget (a timer).
  virtual QWidget* widget() const = 0;
};

class FrameControl final : public Control {
 public:
  explicit FrameControl(QWidget* frame) : frame_(frame) {}
  QWidget* widget() const override { return frame_; }

 private:
  QWidget* frame_;
};

class QtTextBox final : public toolkit::TextBox, public Control {
 public:
  QtTextBox(QLineEdit* edit, bool announcesText) : edit_(edit), announcesText_(announcesText) {}
  // The text as set, byte for byte (a file name that is not valid UTF-8
  // included), until the user edits it.
  std::string text() const override;
  void setText(const std::string& text) override;
  QWidget* widget() const override;

 private:
  QLineEdit* edit_;
  bool announcesText_;
  std::string set_;  // the text last set by the program
  QString shown_;    // what the box showed for it
  bool hasSet_ = false;
};

class QtCheckBox final : public toolkit::CheckBox, public Control {
 public:
  QtCheckBox(CheckBoxWidget* box, QObject* context);
  int16_t value() const override;
  void setValue(int16_t value) override;
  QWidget* widget() const override;

 private:
  CheckBoxWidget* box_;
};

class QtPushButton final : public toolkit::PushButton, public Control {
 public:
  QtPushButton(QPushButton* button, QObject* context);
  bool enabled() const override;
  void setEnabled(bool enabled) override;
  void setFocus() override;
  QWidget* widget() const override;

 private:
  QPushButton* button_;
};

class QtTimer final : public toolkit::Timer, public Control {
 public:
  QtTimer(QTimer* qtimer, int intervalMs, QObject* context);
  ~QtTimer() override;
  int intervalMs() const override { return intervalMs_; }
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;
  QWidget* widget() const override { return nullptr; }

 private:
  QTimer* timer_;
  int intervalMs_;
  bool enabled_ = false;
};

class QtDriveList final : public toolkit::DriveList, public Control {
 public:
  QtDriveList(DriveListWidget* list, QObject* context);
  std::string drive() const override;
  QWidget* widget() const override;

 private:
  DriveListWidget* list_;
};

class QtDirList final : public toolkit::DirList, public Control {
 public:
  QtDirList(DirListWidget* list, QObject* context);
  std::string path() const override;
  void setPath(const std::string& path) override;
  QWidget* widget() const override;

 private:
  DirListWidget* list_;
};

class QtFileList final : public toolkit::FileList, public Control {
 public:
  QtFileList(FileListWidget* list, QObject* context);
  std::string path() const override;
  void setPath(const std::string& path) override;
  std::string fileName() const override;
  QWidget* widget() const override;

 private:
  FileListWidget* list_;
};

}  // namespace otboy::qt
