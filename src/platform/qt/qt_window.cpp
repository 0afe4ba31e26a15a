// SPDX-License-Identifier: MIT
#include "platform/qt/qt_window.h"

#include <QMetaObject>
#include <QPointer>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/qt/announcements.h"
#include "platform/qt/assets.h"
#include "platform/qt/dir_list.h"
#include "platform/qt/drive_list.h"
#include "platform/qt/file_list.h"
#include "platform/qt/live_wait.h"
#include "platform/qt/memory_return.h"
#include "platform/qt/twips.h"
#include "platform/qt/widgets.h"
#include "platform/qt/x11_manners.h"

namespace otboy::qt {

namespace {

using toolkit::BorderStyle;
using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::Twips;

// How long after a restore the window is looked at to see whether the desktop
// refused it; and, once refused, how often it is asked again where the desktop
// tells nothing of its lock.
constexpr int kRestoreLookMs = 1000;
constexpr int kRestoreRetryMs = 30000;
// How long a restore is waited for before the handler that asked goes on: the window
// manager answers in milliseconds; a refusal (a locked screen) is then asked again later.
constexpr auto kRestoreSeenWithin = std::chrono::milliseconds(1000);

bool sessionIsLocked = false;

std::set<QtWindow*>& owingRestores() {
  static std::set<QtWindow*> windows;
  return windows;
}

// The designs were laid out for a small 8-point interface font; DejaVu Sans
// is wider, so a little smaller keeps every caption inside its control.
constexpr double kControlFontPoints = 7.5;

Qt::WindowFlags windowFlags(const toolkit::WindowDesign& design) {
  // A window without a task bar entry is a dialog of the program's other windows
  // (Qt makes it transient for the program's group): every window manager frames a
  // dialog with a title bar and a close box, and none minimises it.
  Qt::WindowFlags flags = design.taskbarButton ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;  // and no maximise button
  if (design.border == BorderStyle::Sizable) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

// Qt shows "[*]" in a title only when written twice.
QString titleText(const std::string& caption) {
  return QString::fromStdString(caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// A caption colour of a frame would pass to the frame's controls; they keep
// the usual text colour.
void keepUsualTextColour(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QApplication::palette(widget).color(QPalette::WindowText));
  widget->setPalette(palette);
}

QWidget* makeWidget(const ControlDesign& design, QWidget* parent) {
  const QString caption = QString::fromStdString(design.caption);
  switch (design.kind) {
    case ControlKind::Frame: {
      auto* frame = new FrameBox(caption, parent);
      if (design.captionColor) {
        QPalette palette = frame->palette();
        const toolkit::Rgb& c = *design.captionColor;
        palette.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue));
        frame->setPalette(palette);
      }
      return frame;
    }
    case ControlKind::TextBox: {
      auto* edit = new TextBoxWidget(caption, parent);
      edit->setAlignment((design.centeredText ? Qt::AlignHCenter : Qt::AlignLeft) |
                         Qt::AlignVCenter);
      return edit;
    }
    case ControlKind::CheckBox:
      return new CheckBoxWidget(caption, parent);
    case ControlKind::PushButton: {
      auto* button = new PushButtonWidget(parent);
      if (design.picture) {
        button->setIcon(assetIcon(*design.picture));
      } else {
        button->setText(caption);
      }
      return button;
    }
    case ControlKind::DriveList:
      return new DriveListWidget(parent);
    case ControlKind::DirList:
      return new DirListWidget(parent);
    case ControlKind::FileList:
      return new FileListWidget(QString::fromStdString(design.pattern), parent);
    case ControlKind::Timer:
      break;
  }
  return nullptr;
}

std::unique_ptr<Control> wrap(const ControlDesign& design, QWidget* widget, QObject* context) {
  switch (design.kind) {
    case ControlKind::Frame:
      return std::make_unique<FrameControl>(widget);
    case ControlKind::TextBox:
      return std::make_unique<QtTextBox>(static_cast<QLineEdit*>(widget), design.announcesText);
    case ControlKind::CheckBox:
      return std::make_unique<QtCheckBox>(static_cast<CheckBoxWidget*>(widget), context);
    case ControlKind::PushButton:
      return std::make_unique<QtPushButton>(static_cast<QPushButton*>(widget), context);
    case ControlKind::DriveList:
      return std::make_unique<QtDriveList>(static_cast<DriveListWidget*>(widget), context);
    case ControlKind::DirList:
      return std::make_unique<QtDirList>(static_cast<DirListWidget*>(widget), context);
    case ControlKind::FileList:
      return std::make_unique<QtFileList>(static_cast<FileListWidget*>(widget), context);
    case ControlKind::Timer:
      break;
  }
  return nullptr;
}

// The biggest of the picture's drawn sizes that fits `room` (device-independent
// pixels) at the screen's pixel density, so it is shown pixel for pixel: 32 px at
// 96 DPI, the 48 px drawing at 144 DPI. In device-independent pixels.
QSize pictureSize(const QIcon& icon, int room) {
  const double ratio = qApp->devicePixelRatio();
  const int deviceRoom = static_cast<int>(room * ratio);
  int best = 0, smallest = 0;
  for (const QSize& size : icon.availableSizes()) {
    const int side = std::min(size.width(), size.height());
    if (side <= deviceRoom) best = std::max(best, side);
    smallest = smallest == 0 ? side : std::min(smallest, side);
  }
  const int chosen = best > 0 ? best : smallest;
  if (chosen == 0) return QSize(std::min(32, room), std::min(32, room));  // no picture
  const int side = std::max(1, static_cast<int>(std::lround(chosen / ratio)));
  return QSize(side, side);
}

}  // namespace

void FormWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  const std::function<void()> ask = onCloseBox;  // the window may be destroyed inside
  if (ask) ask();
}

void FormWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates state = windowState();
  // A window manager may still maximise a window that offers no maximise (openbox
  // does for any window that can be resized), or minimise one without a minimise
  // button on request of another program: a minimised window without a task bar
  // entry could then be reached by no one.
  const bool unwanted = state.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen) ||
                        (!minimisable_ && state.testFlag(Qt::WindowMinimized));
  if (!unwanted) return;
  QPointer<FormWidget> self = this;
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self || !self->isVisible()) return;
        Qt::WindowStates now = self->windowState();
        now &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
        if (!self->minimisable_) now &= ~Qt::WindowMinimized;
        if (now == self->windowState()) return;
        self->setWindowState(now);
        if (!now.testFlag(Qt::WindowMinimized)) {
          self->raise();
          self->activateWindow();
        }
      },
      Qt::QueuedConnection);
}

QtWindow::QtWindow(const toolkit::WindowDesign& design)
    : form_(new FormWidget(windowFlags(design), design.border == BorderStyle::Sizable)),
      toolWindow_(!design.taskbarButton),
      context_(std::make_unique<QObject>()),
      caption_(design.caption) {
  announceFormsAsWindows();
  const double tpp = twipsPerPixel();
  QFont font = QApplication::font();
  font.setPointSizeF(kControlFontPoints);
  form_->setFont(font);
  form_->setWindowTitle(titleText(caption_));
  if (design.icon) form_->setWindowIcon(assetIcon(*design.icon));

  // Not shown yet, so the frame is the client area for now.
  form_->move(toPixels(design.clientLeft, tpp), toPixels(design.clientTop, tpp));
  const QSize client(toPixels(design.clientWidth, tpp), toPixels(design.clientHeight, tpp));
  if (design.border == BorderStyle::FixedDialog) {
    form_->setFixedSize(client);
  } else {
    form_->resize(client);  // no layout: the controls keep their places
  }

  for (const ControlDesign& control : design.controls) addControl(control, tpp);
  orderFocus(design);
  form_->onCloseBox = [this] { closeBox.raise(); };
  restoreCheck_ = new QTimer(form_);
  restoreCheck_->setSingleShot(true);
  QObject::connect(restoreCheck_, &QTimer::timeout, context_.get(), [this] { checkRestore(); });

  // The Load that follows centres the window by its outer size: the window manager is
  // asked now for the frame it will add, with every hint it decides that by in place.
  if (toolWindow_) x11::markAsDialog(form_);
  if (toolWindow_) x11::skipTaskbar(form_);
  expectedFrame_ = x11::frameExtentsBeforeMapping(form_);
}

QtWindow::~QtWindow() {
  // The toolkit went first: Qt has nothing left to tidy.
  if (!QCoreApplication::instance()) return;
  owingRestores().erase(this);
  // No more events reach the controls going away now.
  context_.reset();
  form_->onCloseBox = nullptr;
  controls_.clear();  // stops the timers
  form_->hide();
  returnFreeMemoryAfter(form_);
  form_->deleteLater();
}

void QtWindow::addControl(const ControlDesign& design, double tpp) {
  QWidget* container = form_;
  bool colouredContainer = false;
  if (!design.container.empty()) {
    const auto found = controls_.find(design.container);
    if (found == controls_.end() || !found->second->widget()) {
      throw std::invalid_argument("no container " + design.container + " for " + design.name);
    }
    container = found->second->widget();
    colouredContainer = container->palette().isBrushSet(QPalette::Active, QPalette::WindowText);
  }

  std::unique_ptr<Control> control;
  if (design.kind == ControlKind::Timer) {
    control = std::make_unique<QtTimer>(new QTimer(form_), design.intervalMs, context_.get());
  } else {
    QWidget* widget = makeWidget(design, container);
    widget->setObjectName(QString::fromStdString(design.name));
    widget->setGeometry(toPixels(design.left, tpp), toPixels(design.top, tpp),
                        toPixels(design.width, tpp), toPixels(design.height, tpp));
    widget->setEnabled(design.enabled);
    if (!design.toolTip.empty()) widget->setToolTip(QString::fromStdString(design.toolTip));
    nameForScreenReaders(widget, design);
    if (colouredContainer) keepUsualTextColour(widget);
    if (design.kind == ControlKind::PushButton && design.picture) {
      auto* button = static_cast<QPushButton*>(widget);
      const int room = std::max(1, std::min(button->width() - 8, button->height() - 8));
      button->setIconSize(pictureSize(button->icon(), room));
    }
    control = wrap(design, widget, context_.get());
  }
  controls_.emplace(design.name, std::move(control));
}

void QtWindow::orderFocus(const toolkit::WindowDesign& design) {
  std::vector<std::pair<int, QWidget*>> order;
  for (const ControlDesign& control : design.controls) {
    QWidget* widget = controls_.find(control.name)->second->widget();
    if (!widget) continue;
    if (control.kind == ControlKind::Frame || control.tabIndex < 0) {
      widget->setFocusPolicy(Qt::NoFocus);
    } else {
      widget->setFocusPolicy(Qt::StrongFocus);
      order.emplace_back(control.tabIndex, widget);
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order[i - 1].second, order[i].second);
  }
  // Focus waits in the first control that can take it until the window opens.
  for (const auto& [index, widget] : order) {
    if (widget->isEnabled()) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

bool QtWindow::visible() const {
  return form_->isVisible() && !*hidePending_;
}

void QtWindow::setVisible(bool visible) {
  if (visible) {
    const bool hideWasPending = *hidePending_;
    *hidePending_ = false;
    if (!form_->isVisible() || hideWasPending) {
      // Mapped afresh: in the state the program holds, whatever hint an earlier
      // minimising left behind.
      if (toolWindow_) x11::skipTaskbar(form_);
      x11::setInitialState(form_, form_->windowState().testFlag(Qt::WindowMinimized));
      // Unframed, Qt no longer tells the frame from the client area and would map the
      // client area where the frame was (mutter: a title bar higher each time). The
      // client area goes back where it was, which is where the frame belongs around it.
      if (hiddenAt_ && !hideWasPending) form_->setGeometry(*hiddenAt_);
      hiddenAt_.reset();
      form_->setVisible(true);
      // A tool window is not given the focus by every window manager (openbox
      // leaves it where it was) though it is the one the user works in now.
      if (toolWindow_ && !form_->isMinimized()) form_->activateWindow();
      return;
    }
    form_->setVisible(true);
    return;
  }
  if (!form_->isVisible() || *hidePending_) return;
  if (form_->frameGeometry() != form_->geometry() && !form_->isMinimized()) {
    hiddenAt_ = form_->geometry();
  }
  // The hide reaches the display once the running handler is over. A window hidden and shown
  // again within one handler (the hand-over does that) is then never unmapped and mapped again
  // in a row, which a window manager may leave withdrawn: mapped by nobody, shown nowhere.
  *hidePending_ = true;
  QPointer<QWidget> form = form_;
  std::shared_ptr<bool> pending = hidePending_;
  QMetaObject::invokeMethod(
      form_,
      [form, pending] {
        if (!*pending) return;
        *pending = false;
        if (form) form->hide();
      },
      Qt::QueuedConnection);
}

toolkit::WindowState QtWindow::windowState() const {
  return form_->windowState().testFlag(Qt::WindowMinimized) ? toolkit::WindowState::Minimized
                                                            : toolkit::WindowState::Normal;
}

void QtWindow::setWindowState(toolkit::WindowState state) {
  const Qt::WindowStates now = form_->windowState();
  if (state == toolkit::WindowState::Minimized) {
    restoreOwed_ = false;
    owingRestores().erase(this);
    form_->setWindowState((now & ~Qt::WindowActive) | Qt::WindowMinimized);
    return;
  }
  form_->setWindowState(now & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (!form_->isVisible()) return;
  form_->raise();
  form_->activateWindow();
  if (!now.testFlag(Qt::WindowMinimized)) return;
  // Qt asks as the program itself, which a window manager that keeps the focus with the
  // program the user works in (mutter) refuses; a task bar's request it carries out.
  x11::activate(form_);
  oweRestore();
  // What the handler does next (the alarm) comes after the window is back on screen.
  // Still owed once seen: a desktop may minimise it again (the first look, a second on,
  // asks once more then).
  if (!sessionIsLocked) {
    makeLiveWait()([this] { return !x11::isIconic(form_).value_or(false); },
                   std::chrono::steady_clock::now() + kRestoreSeenWithin);
  }
  // Shown but not given the focus: the task bar says the window wants the user.
  if (!form_->isActiveWindow()) QApplication::alert(form_);
}

void QtWindow::oweRestore() {
  restoreOwed_ = true;
  owingRestores().insert(this);
  lookAgainIn(kRestoreLookMs);
}

void QtWindow::lookAgainIn(int ms) {
  restoreCheck_->start(ms);
  nextLook_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

void QtWindow::lookAtOwedRestores() {
  const auto now = std::chrono::steady_clock::now();
  const std::set<QtWindow*> owing = owingRestores();
  for (QtWindow* window : owing) {
    if (owingRestores().count(window) != 0 && window->nextLook_ <= now) window->checkRestore();
  }
}

void QtWindow::checkRestore() {
  if (!restoreOwed_) return;
  // Qt takes the restore for done once asked; the window manager's WM_STATE says.
  const bool iconic = x11::isIconic(form_).value_or(form_->isMinimized());
  if (!form_->isVisible() || (!iconic && !sessionIsLocked)) {
    restoreOwed_ = false;
    owingRestores().erase(this);
    restoreCheck_->stop();
    return;
  }
  if (iconic && !sessionIsLocked) {
    // As the window's task bar button would: Qt's own request went by unheard.
    x11::activate(form_);
    lookAgainIn(kRestoreLookMs);
    return;
  }
  // Locked: the desktop refuses now; the unlock asks again (or this, much later).
  lookAgainIn(kRestoreRetryMs);
}

void QtWindow::sessionLocked(bool locked) {
  sessionIsLocked = locked;
  if (locked) return;
  const std::set<QtWindow*> owing = owingRestores();
  for (QtWindow* window : owing) window->checkRestore();
}

void QtWindow::setCaption(const std::string& caption) {
  caption_ = caption;
  form_->setWindowTitle(titleText(caption_));
  announceNewCaption(form_);
}

Twips QtWindow::left() const {
  const QMarginsF frame = frameBeforeMapping();
  return static_cast<Twips>((form_->frameGeometry().x() - frame.left()) * twipsPerPixel());
}
Twips QtWindow::top() const {
  const QMarginsF frame = frameBeforeMapping();
  return static_cast<Twips>((form_->frameGeometry().y() - frame.top()) * twipsPerPixel());
}

QMarginsF QtWindow::frameBeforeMapping() const {
  // Once the window manager has framed the window, Qt knows the frame itself.
  if (!expectedFrame_ || form_->frameGeometry() != form_->geometry()) return {};
  // The window manager counts screen pixels; Qt's pixels may be bigger (144 DPI: 1.5 of them).
  return QMarginsF(*expectedFrame_) / form_->devicePixelRatioF();
}

Twips QtWindow::width() const {
  const QMarginsF frame = frameBeforeMapping();
  return static_cast<Twips>((form_->frameGeometry().width() + frame.left() + frame.right()) *
                            twipsPerPixel());
}
Twips QtWindow::height() const {
  const QMarginsF frame = frameBeforeMapping();
  return static_cast<Twips>((form_->frameGeometry().height() + frame.top() + frame.bottom()) *
                            twipsPerPixel());
}

void QtWindow::placeFrame(double x, double y) {
  const QMarginsF frame = frameBeforeMapping();
  if (!frame.isNull()) {
    // Not framed yet, the frame known: the client area goes inside where the frame
    // will be, so the frame lands at (x, y) whatever gravity Qt tells the manager.
    // Rounded once, at the end: Qt's pixels may be 1.5 screen pixels.
    const QPoint client(static_cast<int>(std::lround(x + frame.left())),
                        static_cast<int>(std::lround(y + frame.top())));
    form_->setGeometry(QRect(client, form_->size()));
  } else {
    form_->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  }
}

void QtWindow::setLeft(Twips left) {
  const double tpp = twipsPerPixel();
  placeFrame(left / tpp, top() / tpp);
}

void QtWindow::setTop(Twips top) {
  const double tpp = twipsPerPixel();
  placeFrame(left() / tpp, top / tpp);
}

template <class T>
T& QtWindow::control(std::string_view name) {
  const auto found = controls_.find(name);
  T* control = found == controls_.end() ? nullptr : dynamic_cast<T*>(found->second.get());
  if (!control) throw std::invalid_argument("no such control: " + std::string(name));
  return *control;
}

toolkit::CheckBox& QtWindow::checkBox(std::string_view name) {
  return control<QtCheckBox>(name);
}
toolkit::TextBox& QtWindow::textBox(std::string_view name) {
  return control<QtTextBox>(name);
}
toolkit::PushButton& QtWindow::pushButton(std::string_view name) {
  return control<QtPushButton>(name);
}
toolkit::Timer& QtWindow::timer(std::string_view name) {
  return control<QtTimer>(name);
}
toolkit::DriveList& QtWindow::driveList(std::string_view name) {
  return control<QtDriveList>(name);
}
toolkit::DirList& QtWindow::dirList(std::string_view name) {
  return control<QtDirList>(name);
}
toolkit::FileList& QtWindow::fileList(std::string_view name) {
  return control<QtFileList>(name);
}

QWidget* widgetOf(toolkit::Window& window) {
  auto* qtWindow = dynamic_cast<QtWindow*>(&window);
  return qtWindow ? qtWindow->widget() : nullptr;
}

}  // namespace otboy::qt
