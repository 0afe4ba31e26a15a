#include "platform/qt/qt_window.h"

#include <QMetaObject>
#include <QPointer>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/qt/assets.h"
#include "platform/qt/dir_list.h"
#include "platform/qt/drive_list.h"
#include "platform/qt/file_list.h"
#include "platform/qt/twips.h"
#include "platform/qt/widgets.h"

namespace otboy::qt {

namespace {

using toolkit::BorderStyle;
using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::Twips;

// The designs were laid out for a small 8-point interface font; DejaVu Sans
// is wider, so a little smaller keeps every caption inside its control.
constexpr double kControlFontPoints = 7.5;

Qt::WindowFlags windowFlags(const toolkit::WindowDesign& design) {
  // A tool window has no task bar entry.
  Qt::WindowFlags flags = design.taskbarButton ? Qt::Window : Qt::Tool;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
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
      return std::make_unique<QtTextBox>(static_cast<QLineEdit*>(widget));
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

}  // namespace

void FormWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  const std::function<void()> ask = onCloseBox;  // the window may be destroyed inside
  if (ask) ask();
}

QtWindow::QtWindow(const toolkit::WindowDesign& design)
    : form_(new FormWidget(windowFlags(design))),
      context_(std::make_unique<QObject>()),
      caption_(design.caption) {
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
  form_->onCloseBox = [this] { raiseEvent(closeBox); };
}

QtWindow::~QtWindow() {
  // The toolkit went first: Qt has nothing left to tidy.
  if (!QCoreApplication::instance()) return;
  // No more events reach the controls going away now.
  context_.reset();
  form_->onCloseBox = nullptr;
  controls_.clear();  // stops the timers
  form_->hide();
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
    if (colouredContainer) keepUsualTextColour(widget);
    if (design.kind == ControlKind::PushButton && design.picture) {
      // The picture at its natural 32 pixels when the button has room for it.
      auto* button = static_cast<QPushButton*>(widget);
      const int side = std::max(1, std::min({32, button->width() - 8, button->height() - 8}));
      button->setIconSize(QSize(side, side));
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
    *hidePending_ = false;
    form_->setVisible(true);
    return;
  }
  if (!form_->isVisible() || *hidePending_) return;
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
    form_->setWindowState((now & ~Qt::WindowActive) | Qt::WindowMinimized);
    return;
  }
  form_->setWindowState(now & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (form_->isVisible()) {
    form_->raise();
    form_->activateWindow();
  }
}

void QtWindow::setCaption(const std::string& caption) {
  caption_ = caption;
  form_->setWindowTitle(titleText(caption_));
}

Twips QtWindow::left() const {
  return toTwips(form_->frameGeometry().x(), twipsPerPixel());
}
Twips QtWindow::top() const {
  return toTwips(form_->frameGeometry().y(), twipsPerPixel());
}
Twips QtWindow::width() const {
  return toTwips(form_->frameGeometry().width(), twipsPerPixel());
}
Twips QtWindow::height() const {
  return toTwips(form_->frameGeometry().height(), twipsPerPixel());
}

void QtWindow::setLeft(Twips left) {
  form_->move(toPixels(left, twipsPerPixel()), form_->frameGeometry().y());
}

void QtWindow::setTop(Twips top) {
  form_->move(form_->frameGeometry().x(), toPixels(top, twipsPerPixel()));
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
