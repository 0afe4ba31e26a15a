// SPDX-License-Identifier: MIT
#include "platform/qt/live_wait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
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

void sleepingWait(const std::function<bool()>& done,
                  std::chrono::steady_clock::time_point deadline) {
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kSlice);
}

}  // namespace

std::function<void(const std::function<bool()>&, std::chrono::steady_clock::time_point)>
makeLiveWait() {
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
    HeldCloses closes;
    app->installEventFilter(&closes);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(flags);
      std::this_thread::sleep_for(kSlice);
    }
    app->removeEventFilter(&closes);
    closes.release();
  };
}

}  // namespace otboy::qt
