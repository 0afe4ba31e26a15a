// SPDX-License-Identifier: MIT
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/qt/qt_toolkit.h"

namespace otboy::qt::test {

namespace {

// Keeps one toolkit for the test process and pumps its events while tests wait. theToolkit() fills
// the slot on first use, and the global environment empties it after the last test, ahead of
// static destruction.
std::unique_ptr<toolkit::Toolkit>& slot() {
  static std::unique_ptr<toolkit::Toolkit> toolkit;
  return toolkit;
}

class QtEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { slot().reset(); }
};

// Registered during static initialisation, before the tests run; googletest owns the environment
// and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

toolkit::Toolkit& theToolkit() {
  // Static because QApplication refers to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "otboy_qt_toolkit_tests";
  static char* argv[] = {name, nullptr};
  if (!slot()) slot() = makeQtToolkit(argc, argv);
  return *slot();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // The condition is looked at before the clock, so one that already holds succeeds even with a
    // zero timeout.
    if (clock.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

void processEventsFor(std::chrono::milliseconds duration) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < duration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

}  // namespace otboy::qt::test
