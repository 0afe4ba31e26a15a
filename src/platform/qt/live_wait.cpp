// SPDX-License-Identifier: MIT
#include "platform/qt/live_wait.h"

#include "platform/qt/qt_window.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <thread>
#include <vector>

namespace otboy::qt {

namespace {

// Looks at `done` this often; also how late a repaint may come.
constexpr auto kSlice = std::chrono::milliseconds(10);

// A close box pressed during the wait: held back, then asked for again.
class HeldCloses : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || !event->spontaneous()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow()) return false;
    held_.emplace_back(widget);
    event->ignore();
    return true;
  }

  void release() {
    for (const QPointer<QWidget>& widget : held_) {
      QMetaObject::invokeMethod(
          widget,
          [widget] {
            if (widget) widget->close();
          },
          Qt::QueuedConnection);
    }
    held_.clear();
  }

 private:
  std::vector<QPointer<QWidget>> held_;
};

// Input held back by a wait is set aside by Qt's X11 queue, which looks at it
// again only when the next event comes from the X server: one that nothing
// else sends would leave a click made during the wait unhandled until the
// mouse moves. A harmless event of our own lets it run as soon as the waiting
// handler has returned.
void wakeForHeldInput() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c == nullptr) return;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->handle() == nullptr) continue;
    // The server reads 32 bytes, more than this event's fields.
    union {
      xcb_property_notify_event_t notify;
      char bytes[32];
    } event{};
    event.notify.response_type = XCB_PROPERTY_NOTIFY;
    event.notify.window = static_cast<xcb_window_t>(window->winId());
    event.notify.atom = XCB_ATOM_CUT_BUFFER0;  // a property the toolkit does not watch
    event.notify.state = XCB_PROPERTY_NEW_VALUE;
    // No event mask: the event goes to the window's own client, this program.
    xcb_send_event(c, 0, event.notify.window, XCB_EVENT_MASK_NO_EVENT, event.bytes);
    xcb_flush(c);
    return;
  }
}

void sleepingWait(const std::function<bool()>& done,
                  std::chrono::steady_clock::time_point deadline) {
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kSlice);
}

}  // namespace

ServiceWait makeLiveWait() {
  return [](const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
      sleepingWait(done, deadline);
      return;
    }
    // Paint and expose events and the window manager's pings are handled; user
    // input stays queued and timers do not fire until the wait is over (an overdue
    // timer then fires once), so the waiting handler's steps keep their order.
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
    // A wait that is done at its first look held nothing back: it wakes no one.
    if (done()) return;
    HeldCloses closes;
    app->installEventFilter(&closes);
    do {
      QCoreApplication::processEvents(flags);
      // The one timer's work that may not wait: the window back on screen.
      QtWindow::lookAtOwedRestores();
      std::this_thread::sleep_for(kSlice);
    } while (!done() && std::chrono::steady_clock::now() < deadline);
    app->removeEventFilter(&closes);
    closes.release();
    wakeForHeldInput();
  };
}

}  // namespace otboy::qt
