// SPDX-License-Identifier: MIT
// Keeping awake against python-dbusmock's logind on a private bus: the locks
// that logind lists are what any power manager on the desktop would see.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/bus_mocks.h"
#include "platform/linux/system_bus_services.h"

namespace otboy {
namespace {

using linux_backend::makeLogindKeepAwake;
using test::MockBus;

using test::Inhibitor;
using test::listInhibitors;

// logind sees a lock go when the last copy of its descriptor is closed, which
// it notices a moment later.
std::vector<Inhibitor> settledInhibitors(MockBus& bus, size_t wanted) {
  QElapsedTimer clock;
  clock.start();
  std::vector<Inhibitor> now = listInhibitors(bus);
  while (now.size() != wanted && clock.elapsed() < 3000) {
    QThread::msleep(20);
    now = listInhibitors(bus);
  }
  return now;
}

Inhibitor ours(const std::string& why) {
  return {"sleep:idle", "Отбой", why, "block"};
}

class KeepAwakeWithLogind : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(settledInhibitors(bus, 0).empty()); }
  MockBus bus;
};

TEST_F(KeepAwakeWithLogind, OneLockWhileHeldReplacedByAHoldAndGoneWhenReleased) {
  const std::unique_ptr<KeepAwake> keepAwake = makeLogindKeepAwake();
  keepAwake->hold("Установленно на 03:45");
  EXPECT_EQ(settledInhibitors(bus, 1), std::vector<Inhibitor>{ours("Установленно на 03:45")});

  keepAwake->hold("Установленно на 04:10");
  EXPECT_EQ(settledInhibitors(bus, 1), std::vector<Inhibitor>{ours("Установленно на 04:10")});

  keepAwake->release();
  EXPECT_TRUE(settledInhibitors(bus, 0).empty());
  keepAwake->release();  // nothing held: nothing happens
  EXPECT_TRUE(settledInhibitors(bus, 0).empty());
}

TEST_F(KeepAwakeWithLogind, TheLockGoesWithTheService) {
  std::unique_ptr<KeepAwake> keepAwake = makeLogindKeepAwake();
  keepAwake->hold("Установленно на 03:45");
  ASSERT_EQ(settledInhibitors(bus, 1).size(), 1u);
  keepAwake.reset();
  EXPECT_TRUE(settledInhibitors(bus, 0).empty());
}

TEST(KeepAwakeWithoutLogind, HoldingFailsQuietlyAndSaysSoOnTheTrail) {
  const std::unique_ptr<KeepAwake> keepAwake = makeLogindKeepAwake();
  testing::internal::CaptureStderr();
  keepAwake->hold("Установленно на 03:45");
  keepAwake->release();
  const std::string trail = testing::internal::GetCapturedStderr();
  EXPECT_NE(trail.find(" keep-awake: logind not reachable: org.freedesktop.DBus.Error."),
            std::string::npos)
      << trail;
  EXPECT_EQ(std::count(trail.begin(), trail.end(), '\n'), 1) << trail;
}

}  // namespace
}  // namespace otboy
