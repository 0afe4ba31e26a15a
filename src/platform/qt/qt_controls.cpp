// SPDX-License-Identifier: MIT
#include "platform/qt/qt_controls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/announcements.h"
#include "platform/qt/dir_list.h"
#include "platform/qt/drive_list.h"
#include "platform/qt/file_list.h"
#include "platform/qt/widgets.h"
#include "runtime/run_time_error.h"

namespace otboy::qt {

namespace {
// Ties each toolkit control to a Qt widget: reads and writes go straight to the widget, and the
// user's actions come back as signals that raise the control's own event. The lambdas hold a bare
// `this`, so `context` has to be destroyed before the control, which cuts the connections. A check
// box or folder list also raises its event when the program changes the value, before the setter
// returns; setting a text box raises none.
constexpr int32_t kInvalidPropertyValue = 380;

QString fromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}
}  // namespace

std::string QtTextBox::text() const {
  // Example: a file name with the lone byte FF shows a replacement mark, which would read back as
  // the three bytes EF BF BD and name no such file. Text the user edits and then types back
  // exactly counts as unedited.
  const QString now = edit_->text();
  // Shown, an invalid byte became a replacement mark; as long as the box shows
  // what was set, the bytes set are its text.
  if (hasSet_ && now == shown_) return set_;
  return now.toStdString();
}
void QtTextBox::setText(const std::string& text) {
  // Compared before the box is overwritten, or there would be no old text left to compare with.
  const bool changed = edit_->text() != fromUtf8(text);
  edit_->setText(fromUtf8(text));
  set_ = text;
  // Read back from the box, not taken from `text`: a line edit may alter what it is given (cut it
  // to its maximum length, say), and text() compares with what is really shown.
  shown_ = edit_->text();
  hasSet_ = true;
  // Also in the focus: a reader speaks a field's new text only as the echo of a key.
  if (announcesText_ && changed && edit_->isVisible()) {
    announceText(edit_, shown_);
  }
}
QWidget* QtTextBox::widget() const {
  return edit_;
}

QtCheckBox::QtCheckBox(CheckBoxWidget* box, QObject* context) : box_(box) {
  // The user's click has toggled the box already when `clicked` comes.
  QObject::connect(box_, &QAbstractButton::clicked, context, [this] { click.raise(); });
}

int16_t QtCheckBox::value() const {
  switch (box_->checkState()) {
    case Qt::Unchecked:
      return 0;
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
  }
  return 0;
}

// Out of range throws before the box is touched. Setting 1 on an unchecked box checks it and
// raises one Click; setting 1 again returns early without any.
void QtCheckBox::setValue(int16_t value) {
  if (value < 0 || value > 2) {
    throw RunTimeError(kInvalidPropertyValue, "Недопустимое значение свойства");
  }
  if (value == this->value()) return;
  box_->setStateFromProgram(value == 0   ? Qt::Unchecked
                            : value == 1 ? Qt::Checked
                                         : Qt::PartiallyChecked);
  // setCheckState does not emit `clicked`, so this is the one Click.
  click.raise();
}

QWidget* QtCheckBox::widget() const {
  return box_;
}

QtPushButton::QtPushButton(QPushButton* button, QObject* context) : button_(button) {
  QObject::connect(button_, &QAbstractButton::clicked, context, [this] {
    // Asked again here because another slot of the same click may have disabled the button
    // meanwhile.
    if (button_->isEnabled()) click.raise();
  });
}

bool QtPushButton::enabled() const {
  // Also false while a parent widget is disabled, whatever setEnabled was last given.
  return button_->isEnabled();
}
void QtPushButton::setEnabled(bool enabled) {
  button_->setEnabled(enabled);
}
void QtPushButton::setFocus() {
  // Qt gives no focus to a disabled button, so enable it first.
  button_->setFocus(Qt::OtherFocusReason);
}
QWidget* QtPushButton::widget() const {
  return button_;
}

QtTimer::QtTimer(QTimer* qtimer, int intervalMs, QObject* context)
    : timer_(qtimer), intervalMs_(intervalMs) {
  // Qt's default coarse timer may be off by 5 percent, 50 ms in a second.
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(intervalMs_);
  QObject::connect(timer_, &QTimer::timeout, context, [this] { timer.raise(); });
}

QtTimer::~QtTimer() {
  // The QTimer belongs to the window's form, which is deleted later than this control.
  timer_->stop();
}

void QtTimer::setEnabled(bool enabled) {
  enabled_ = enabled;
  // An interval of 0 would make a QTimer fire at every turn of the event loop. Such a timer stays
  // stopped, though enabled() still answers true.
  if (!enabled_ || intervalMs_ <= 0) {
    timer_->stop();
  } else if (!timer_->isActive()) {
    timer_->start();  // switching on a running timer keeps its rhythm
  }
}

QtDriveList::QtDriveList(DriveListWidget* list, QObject* context) : list_(list) {
  QObject::connect(list_, &DriveListWidget::chosenByUser, context, [this] { change.raise(); });
}

std::string QtDriveList::drive() const {
  return list_->drive().toStdString();
}
QWidget* QtDriveList::widget() const {
  return list_;
}

QtDirList::QtDirList(DirListWidget* list, QObject* context) : list_(list) {
  QObject::connect(list_, &DirListWidget::openedByUser, context, [this] { change.raise(); });
}

std::string QtDirList::path() const {
  return list_->path().toStdString();
}

void QtDirList::setPath(const std::string& path) {
  // Passed on as bytes, so a folder name that is not valid UTF-8 arrives unchanged. Both failures
  // throw without raising `change`.
  switch (list_->open(QByteArray::fromStdString(path))) {
    case DirListWidget::Opened::Changed:
      change.raise();
      return;
    case DirListWidget::Opened::Same:
      return;
    case DirListWidget::Opened::NotFound:
      throw RunTimeError(ErrorNumber::PathNotFound, "Путь не найден: " + path);
    case DirListWidget::Opened::Unreadable:
      throw RunTimeError::deviceUnavailable(path);
  }
}

QWidget* QtDirList::widget() const {
  return list_;
}

QtFileList::QtFileList(FileListWidget* list, QObject* context) : list_(list) {
  QObject::connect(list_, &FileListWidget::fileChosen, context, [this] { click.raise(); });
}

std::string QtFileList::path() const {
  return list_->path().toStdString();
}
void QtFileList::setPath(const std::string& path) {
  // Unlike QtDirList::setPath, reports no outcome to the caller and raises nothing itself.
  list_->setPath(QByteArray::fromStdString(path));
}
std::string QtFileList::fileName() const {
  return list_->fileName().toStdString();
}
QWidget* QtFileList::widget() const {
  return list_;
}

}  // namespace otboy::qt
