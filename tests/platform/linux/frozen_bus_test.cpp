// SPDX-License-Identifier: MIT
// The system-bus services when a peer stops answering (stopped with SIGSTOP):
// the bus daemon itself, NetworkManager in the middle of a hang-up, logind while
// the computer is to be held awake. Every call comes back within its bound, and
// what the program gave up on is never carried out when the peer wakes up.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusArgument>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dialup/hang_up.h"
#include "platform/linux/bus_mocks.h"
#include "platform/linux/locale_codec.h"
#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/run_time_error.h"

namespace otboy {
namespace {

using linux_backend::SystemBusLink;
using test::kLogind;
using test::kLogindPath;
using test::kSystemd;
using test::kSystemdPath;
using test::MockBus;
using test::NetworkManagerMock;
const std::string kMoniker = "winmgmts:{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2";
const std::string kQuery = "SELECT * FROM Win32_OperatingSystem WHERE Primary=true";

// Far above each bound (4 s a call, 3 s a hang-up), far below waiting for ever.
constexpr qint64 kNoticedMs = 10000;

// A process stopped for the life of this object.
class Frozen {
 public:
  explicit Frozen(pid_t pid) : pid_(pid) { EXPECT_EQ(::kill(pid_, SIGSTOP), 0); }
  ~Frozen() { ::kill(pid_, SIGCONT); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;

 private:
  pid_t pid_;
};

pid_t busDaemon() {
  const std::string config =
      std::string("--config-file=") + std::getenv("OTBOY_SYSTEM_BUS_DIR") + "/bus.conf";
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find("dbus-daemon") != std::string::npos && line.find(config) != std::string::npos) {
      return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
  }
  ADD_FAILURE() << "no bus daemon";
  return 0;
}

pid_t owner(MockBus& bus, const QString& service) {
  const QVariantList pid =
      bus.call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
               {service});
  return pid.isEmpty() ? 0 : static_cast<pid_t>(pid.constFirst().toUInt());
}

size_t inhibitors(MockBus& bus) {
  return test::listInhibitors(bus).size();
}

// logind notices a closed lock a moment later.
size_t settledInhibitors(MockBus& bus, size_t wanted) {
  QElapsedTimer clock;
  clock.start();
  size_t now = inhibitors(bus);
  while (now != wanted && clock.elapsed() < 3000) {
    QThread::msleep(20);
    now = inhibitors(bus);
  }
  return now;
}

void settle(std::chrono::milliseconds pause) {
  QThread::msleep(static_cast<unsigned long>(pause.count()));
}

// The night's actions on one link: the hang-up and both routes of the shutdown request.
struct NightServices {
  explicit NightServices(const std::shared_ptr<SystemBusLink>& link)
      : dialUp(linux_backend::makeNetworkManagerDialUp(link)),
        exitWindows(linux_backend::makeLogindExitWindows(link)),
        monikers(linux_backend::makeManagementMonikers(link)),
        codec(linux_backend::makeLocaleCodec()) {}

  // On a silent bus each of them fails, all within what a user would notice from `clock` on.
  void failInTime(const QElapsedTimer& clock) {
    int32_t returnCode = -1;
    HangUp(*dialUp, *codec, "", returnCode);
    EXPECT_EQ(returnCode, kRasErrorServiceUnavailable);
    EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
    const auto systems = monikers->bindMoniker(kMoniker)->ExecQuery(kQuery);
    EXPECT_THROW(systems->next()->Win32Shutdown(1), RunTimeError);
    EXPECT_LT(clock.elapsed(), kNoticedMs);
  }

  std::unique_ptr<DialUpService> dialUp;
  std::unique_ptr<ExitWindowsService> exitWindows;
  std::unique_ptr<ManagementMonikers> monikers;
  std::unique_ptr<LocaleCodec> codec;
};

class FrozenBus : public testing::Test {
 protected:
  void SetUp() override {
    nm.reset();
    bus.clearCalls(kLogind, kLogindPath);
    bus.clearCalls(kSystemd, kSystemdPath);
  }

  // Once the bus answers again, nothing asked for while it was silent reaches logind or
  // systemd.
  void expectNoShutdownLater() {
    settle(std::chrono::milliseconds(1500));
    EXPECT_TRUE(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("PowerOff")).empty());
    EXPECT_TRUE(bus.methodCalls(kSystemd, kSystemdPath, QStringLiteral("StartUnit")).empty());
  }

  std::shared_ptr<SystemBusLink> link = std::make_shared<SystemBusLink>();
  MockBus bus;
  NetworkManagerMock nm{bus};
};

// Stopped before the first call: the connection itself never completes.
TEST_F(FrozenBus, BeforeConnectingEveryServiceAnswersInTimeAndNothingGoesOutLater) {
  const QString eth = nm.addEthernetDevice(QStringLiteral("mock_Ethernet1"), "eth0");
  nm.activate({eth}, nm.addConnection(QStringLiteral("Билайн DSL"), "pppoe"), "1");
  const auto keepAwake = linux_backend::makeLogindKeepAwake(link);
  NightServices night(link);
  {
    Frozen frozen(busDaemon());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(keepAwake->hold("Установленно на 03:45"));
    EXPECT_FALSE(keepAwake->hold("Установленно на 03:45")) << "still unanswered: no second lock";
    // Qt's D-Bus thread, which every connection of the process shares, was never
    // handed the silent bus: it still serves others (here a bus that is not there).
    const QString elsewhere = QStringLiteral("otboy-test-elsewhere");
    EXPECT_FALSE(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/otboy"), elsewhere)
            .isConnected());
    QDBusConnection::disconnectFromBus(elsewhere);
    night.failInTime(clock);
  }
  expectNoShutdownLater();
  EXPECT_TRUE(nm.deactivated().isEmpty());
  EXPECT_EQ(settledInhibitors(bus, 0), 0u) << "a lock given up on came back";
  // Awake again, the bus serves as before.
  EXPECT_TRUE(keepAwake->hold("Установленно на 03:45"));
  EXPECT_EQ(settledInhibitors(bus, 1), 1u);
  EXPECT_NE(night.exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
}

// Stopped after the connection was made: the first call waits its bound, the
// later ones no longer than it takes to see that the bus daemon is silent, and
// none of them is delivered when it wakes.
TEST_F(FrozenBus, AfterConnectingTheShutdownRequestsAreNotLeftForTheMorning) {
  NightServices night(link);
  int32_t returnCode = -1;
  HangUp(*night.dialUp, *night.codec, "", returnCode);
  ASSERT_EQ(returnCode, kRasSuccess) << "connected and answered before the freeze";
  std::string trail;
  {
    Frozen frozen(busDaemon());
    QElapsedTimer clock;
    clock.start();
    testing::internal::CaptureStderr();
    night.failInTime(clock);
    trail = testing::internal::GetCapturedStderr();
  }
  // The two requests were never sent, and the trail says no more than that.
  for (const std::string service : {"logind", "systemd"}) {
    const std::string line = " shutdown: " + service + " not reachable: ";
    EXPECT_NE(trail.find(line), std::string::npos) << trail;
    EXPECT_EQ(trail.find(" shutdown: " + service + ": no answer"), std::string::npos) << trail;
  }
  expectNoShutdownLater();
  EXPECT_NE(night.exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  EXPECT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("PowerOff")).size(), 1u);
}

// NetworkManager stops at one of eight hang-ups: the hang-up as a whole keeps
// its bound, the rest are not asked for, logind is still served, and each line
// names the connection it is about.
class FrozenBusNetworkManagerStopping : public FrozenBus,
                                        public testing::WithParamInterface<int> {};

TEST_P(FrozenBusNetworkManagerStopping, CostsTheHangUpOneBoundAndEveryLineNamesItsConnection) {
  const int stopsAt = GetParam();  // the DeactivateConnection call that freezes it
  QStringList active;
  for (int i = 0; i < 8; ++i) {
    const QString device =
        nm.addEthernetDevice(QStringLiteral("mock_Modem%1").arg(i), QStringLiteral("ppp%1").arg(i));
    active << nm.activate({device},
                          nm.addConnection(QStringLiteral("Модем %1").arg(i + 1),
                                           i % 2 == 0 ? QStringLiteral("pppoe") : "vpn"),
                          QString::number(i + 1));
  }
  bus.call(NetworkManagerMock::kService, NetworkManagerMock::kManagerPath,
           QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
           {QStringLiteral("org.freedesktop.NetworkManager"),
            QStringLiteral("DeactivateConnection"), QStringLiteral("o"), QString(),
            QStringLiteral("self._otboy_calls = getattr(self, '_otboy_calls', 0) + 1\n"
                           "if self._otboy_calls == %1:\n"
                           "    import os, signal\n"
                           "    os.kill(os.getpid(), signal.SIGSTOP)\n"
                           "self.deactivate_connection(self, args[0])\n")
                .arg(stopsAt)});
  const pid_t networkManager = owner(bus, NetworkManagerMock::kService);
  ASSERT_NE(networkManager, 0);
  const auto dialUp = linux_backend::makeNetworkManagerDialUp(link);
  const auto exitWindows = linux_backend::makeLogindExitWindows(link);
  const auto codec = linux_backend::makeLocaleCodec();

  QElapsedTimer clock;
  clock.start();
  testing::internal::CaptureStderr();
  int32_t returnCode = -1;
  HangUp(*dialUp, *codec, "", returnCode);
  const qint64 hangUpMs = clock.elapsed();
  EXPECT_NE(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0) << "logind is not frozen";
  const std::string trail = testing::internal::GetCapturedStderr();
  ::kill(networkManager, SIGCONT);

  EXPECT_EQ(returnCode, kRasErrorServiceUnavailable);
  EXPECT_LT(hangUpMs, kNoticedMs);
  EXPECT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("PowerOff")).size(), 1u);
  // The ones before went down; the one under way when NetworkManager stopped was
  // delivered; the others were never asked for.
  EXPECT_EQ(nm.deactivated(), active.mid(0, stopsAt));
  EXPECT_NE(trail.find("An earlier call of the hang-up went unanswered, not asked"),
            std::string::npos)
      << trail;
  // One line for each connection not hung up, each under its own name; the one
  // that was under way may still go down.
  for (int i = stopsAt; i <= 8; ++i) {
    const std::string line = " dial-up: \"Модем " + std::to_string(i) + "\" not hung up: ";
    const size_t at = trail.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << trail;
    EXPECT_EQ(trail.find(line, at + 1), std::string::npos) << "twice: " << line;
    const std::string rest = trail.substr(at, trail.find('\n', at) - at);
    if (i == stopsAt) {
      EXPECT_NE(rest.find("NetworkManager: no answer within 1 s"), std::string::npos) << rest;
      EXPECT_NE(rest.find("the service may still carry it out"), std::string::npos) << rest;
    } else {
      EXPECT_NE(rest.find("NetworkManager not reachable: "), std::string::npos) << rest;
    }
  }
  size_t dialUpLines = 0;
  for (size_t at = trail.find(" dial-up: "); at != std::string::npos;
       at = trail.find(" dial-up: ", at + 1)) {
    ++dialUpLines;
  }
  EXPECT_EQ(dialUpLines, static_cast<size_t>(9 - stopsAt)) << trail;
}

INSTANTIATE_TEST_SUITE_P(AtTheFirstOrSecond, FrozenBusNetworkManagerStopping,
                         testing::Values(1, 2));

// logind stops with the power-off request in hand and wakes later: the bus
// cannot take a sent call back, so the line says it may still be carried out,
// as it then is.
TEST_F(FrozenBus, AnUnansweredPowerOffIsWrittenAsOneThatMayStillBeCarriedOut) {
  const auto exitWindows = linux_backend::makeLogindExitWindows(link);
  testing::internal::CaptureStderr();
  {
    Frozen frozen(owner(bus, kLogind));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
    EXPECT_LT(clock.elapsed(), kNoticedMs);
  }
  const std::string trail = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      trail.find(" shutdown: logind: no answer within 4 s; the service may still carry it out"),
      std::string::npos)
      << trail;
  EXPECT_EQ(trail.find("not reachable"), std::string::npos) << trail;
  QElapsedTimer clock;
  clock.start();
  while (bus.methodCalls(kLogind, kLogindPath, QStringLiteral("PowerOff")).empty() &&
         clock.elapsed() < kNoticedMs) {
    QThread::msleep(50);
  }
  EXPECT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("PowerOff")).size(), 1u)
      << "woken, logind does what it was asked";
}

// logind stops while the computer is to be held awake: the hold says it failed,
// no second request goes out while the first is unanswered, and once logind is
// back one lock is held, never two.
TEST_F(FrozenBus, FrozenLogindNeverLeavesTwoLocks) {
  const auto keepAwake = linux_backend::makeLogindKeepAwake(link);
  ASSERT_TRUE(keepAwake->hold("Установленно на 03:44"));
  keepAwake->release();
  ASSERT_EQ(settledInhibitors(bus, 0), 0u);
  testing::internal::CaptureStderr();
  {
    Frozen frozen(owner(bus, kLogind));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(keepAwake->hold("Установленно на 03:45"));
    EXPECT_FALSE(keepAwake->hold("Установленно на 03:45"));
    EXPECT_LT(clock.elapsed(), kNoticedMs);
  }
  const std::string trail = testing::internal::GetCapturedStderr();
  EXPECT_NE(trail.find(" keep-awake: logind: no answer within 4 s; the service may still carry it "
                       "out"),
            std::string::npos)
      << trail;
  EXPECT_EQ(std::count(trail.begin(), trail.end(), '\n'), 1) << trail;
  EXPECT_EQ(settledInhibitors(bus, 0), 0u) << "the late lock was kept";
  EXPECT_TRUE(keepAwake->hold("Установленно на 03:45"));
  EXPECT_TRUE(keepAwake->hold("Установленно на 03:45"));
  EXPECT_EQ(settledInhibitors(bus, 1), 1u);
  EXPECT_EQ(inhibitors(bus), 1u);
}

}  // namespace
}  // namespace otboy
