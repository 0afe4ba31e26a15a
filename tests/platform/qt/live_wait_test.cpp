// SPDX-License-Identifier: MIT
// The toolkit's wait for a service that holds up the window thread (the tone): the
// windows repaint meanwhile, while the program's own timers wait until it is over.
#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>
#include <QWidget>

#include "platform/toolkit_designs.h"
#include "platform/window_system.h"
#include "qt_test_support.h"
#include "support/time_printing.h"

namespace otboy::qt {
namespace {

using namespace std::chrono_literals;
using ::otboy::test::testDesign;
using test::processEventsFor;
using test::theToolkit;
using test::waitUntil;

class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST(ToolkitWait, RepaintsWhileATimerDueInsideItWaitsAndFiresOnceAfterwards) {
  std::unique_ptr<toolkit::Window> window = theToolkit().createWindow(testDesign());
  QWidget* form = widgetOf(*window);
  window->setVisible(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

  toolkit::Timer& timer = window->timer("Timer1");  // 20 ms: due many times inside the wait
  int ticks = 0;
  timer.timer.handler = [&] { ++ticks; };
  timer.setEnabled(true);

  PaintCounter counter;
  form->installEventFilter(&counter);
  const ServiceWait wait = makeToolkitWait();
  int looks = 0;
  wait(
      [&] {
        if (++looks % 5 == 0) form->update();  // what a restored window asks for
        return false;
      },
      std::chrono::steady_clock::now() + 400ms);
  form->removeEventFilter(&counter);

  EXPECT_GT(counter.paints, 0) << "the window did not repaint during the wait";
  EXPECT_EQ(ticks, 0) << "a timer of the program fired inside the wait";
  EXPECT_TRUE(waitUntil([&] { return ticks >= 1; })) << "the timer did not fire after the wait";
  timer.setEnabled(false);
}

TEST(ToolkitWait, EndsAsSoonAsItsConditionHolds) {
  const ServiceWait wait = makeToolkitWait();
  int looks = 0;
  const auto start = std::chrono::steady_clock::now();
  wait([&] { return ++looks >= 3; }, start + 60s);
  EXPECT_EQ(looks, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace otboy::qt
