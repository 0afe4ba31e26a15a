// SPDX-License-Identifier: MIT
// The dial-up service against python-dbusmock's NetworkManager on a private bus.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <algorithm>

#include <QDBusObjectPath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialup/hang_up.h"
#include "platform/linux/bus_mocks.h"
#include "platform/linux/locale_codec.h"
#include "platform/linux/system_bus_services.h"

namespace otboy {
namespace {

using linux_backend::makeLocaleCodec;
using linux_backend::makeNetworkManagerDialUp;
using test::MockBus;
using test::NetworkManagerMock;

// "Билайн DSL" as UTF-8 bytes, written out so that the test does not trust the
// conversion it checks.
const std::string kBeelineBytes = "\xD0\x91\xD0\xB8\xD0\xBB\xD0\xB0\xD0\xB9\xD0\xBD DSL";

// The bytes of a zero-ended field up to its zero; a field without a zero is a failure.
template <size_t N>
std::string text(const uint8_t (&field)[N]) {
  // The search stops at N bytes, so a field without a zero is reported and not read past its end.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
  // the caller then gets an empty string.
  const void* zero = std::memchr(field, 0, N);
  EXPECT_NE(zero, nullptr) << "field not zero-ended";
  if (zero == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(field),
                     static_cast<size_t>(static_cast<const uint8_t*>(zero) - field));
}

// Records pre-filled with a pattern, so that writes beyond the answer show.
std::vector<RASCONN> records(size_t count) {
  // count must be at least 1, since the first record is written to below. Only that record gets
  // its dwSize; the others keep the bare pattern, which is what untouched() looks for.
  std::vector<RASCONN> buffer(count);
  std::memset(buffer.data(), 0xAB, count * sizeof(RASCONN));
  buffer[0].dwSize = kRasConnSize;
  return buffer;
}

// Compares every byte of the record, so even a single written field shows. It suits records from
// index 1 on: records() has already overwritten part of the first one.
bool untouched(const RASCONN& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    if (bytes[i] != 0xAB) return false;
  }
  return true;
}

// What one enumeration call gave back. result and count start at -1, so a 0 found in them was
// written by the call and is not a leftover.
struct Enumeration {
  int32_t result = -1;
  int32_t bufferSize = 0;
  int32_t count = -1;
  std::vector<RASCONN> buffer;
};

// Offers room for capacity records and keeps the call's outputs together with the buffer.
// bufferSize counts bytes, not records; it goes in as the room offered and, when that is too
// small, comes back as the room needed.
Enumeration enumerate(DialUpService& dialUp, size_t capacity = 8) {
  Enumeration e;
  e.buffer = records(capacity);
  e.bufferSize = static_cast<int32_t>(capacity * kRasConnSize);
  e.result = dialUp.RasEnumConnectionsA(e.buffer.data(), &e.bufferSize, &e.count);
  return e;
}

// Two local connections and three dial-up style ones, activated so that
// NetworkManager's order is neither the order of their paths, names nor types.
struct Scene {
  // The first line holds the devices, the second the active connections as nm.activate() returned
  // them, in the form that nm.deactivated() and nm.activeConnections() list them.
  QString eth0, eth1, wlan0, modem;
  QString vpn, wired, dsl, wifi, mobile;
};

class NetworkManagerDialUp : public testing::Test {
 protected:
  void SetUp() override { nm.reset(); }

  Scene addScene() {
    Scene s;
    s.eth0 = nm.addEthernetDevice(QStringLiteral("mock_Ethernet1"), QStringLiteral("eth0"));
    s.eth1 = nm.addEthernetDevice(QStringLiteral("mock_Ethernet2"), QStringLiteral("eth1"));
    s.wlan0 = nm.addWiFiDevice(QStringLiteral("mock_WiFi1"), QStringLiteral("wlan0"));
    // The modem is mocked as an ethernet device, so the "gsm" expected in its record has to come
    // from the connection's type and not from the kind of device.
    s.modem = nm.addEthernetDevice(QStringLiteral("mock_Modem1"), QStringLiteral("cdc-wdm0"));
    // The last argument sets the path's number. The dial-up style ones are activated as 7, 3, 5,
    // so a backend that sorted by path would list 3, 5, 7 and fail the order checks.
    s.vpn = nm.activate({s.eth0}, nm.addConnection(QStringLiteral("Офис VPN"), "vpn"), "7");
    s.wired = nm.activate(
        {s.eth0}, nm.addConnection(QStringLiteral("Проводное соединение 1"), "802-3-ethernet"),
        "1");
    s.dsl = nm.activate({s.eth1}, nm.addConnection(QStringLiteral("Билайн DSL"), "pppoe"), "3");
    s.wifi =
        nm.activate({s.wlan0}, nm.addConnection(QStringLiteral("Дом"), "802-11-wireless"), "2");
    s.mobile = nm.activate({s.modem}, nm.addConnection(QStringLiteral("MegaFon"), "gsm"), "5");
    // The tests index records by activation order, so the mock has to report that order itself.
    // Here too it is an EXPECT, because the function returns a Scene.
    EXPECT_EQ(nm.activeConnections(), QStringList({s.vpn, s.wired, s.dsl, s.wifi, s.mobile}));
    return s;
  }

  // The order of these members matters: the mock is built on the bus, and the service is made once
  // both exist. Destruction runs the other way round.
  MockBus bus;
  NetworkManagerMock nm{bus};
  std::unique_ptr<DialUpService> dialUp = makeNetworkManagerDialUp();
};

TEST_F(NetworkManagerDialUp, ListsTheDialUpStyleConnectionsInNetworkManagersOrder) {
  addScene();
  const Enumeration e = enumerate(*dialUp);
  ASSERT_EQ(e.result, kRasSuccess);
  ASSERT_EQ(e.count, 3);

  const struct {
    std::string name, type, device;
  } expected[] = {{"\xD0\x9E\xD1\x84\xD0\xB8\xD1\x81 VPN", "vpn", "eth0"},
                  {kBeelineBytes, "pppoe", "eth1"},
                  {"MegaFon", "gsm", "cdc-wdm0"}};
  for (size_t i = 0; i < 3; ++i) {
    const RASCONN& record = e.buffer[i];
    EXPECT_EQ(record.dwSize, kRasConnSize) << i;
    // Zero must stay free as a handle, since RasHangUpA refuses it as invalid.
    EXPECT_NE(record.hrasconn, 0u) << i;
    EXPECT_EQ(text(record.szEntryName), expected[i].name) << i;
    EXPECT_EQ(text(record.szDeviceType), expected[i].type) << i;
    EXPECT_EQ(text(record.szDeviceName), expected[i].device) << i;
  }
  EXPECT_NE(e.buffer[0].hrasconn, e.buffer[1].hrasconn);
  EXPECT_NE(e.buffer[1].hrasconn, e.buffer[2].hrasconn);
  EXPECT_NE(e.buffer[0].hrasconn, e.buffer[2].hrasconn);
  // Three records were answered, so the fourth must still hold the pattern although the buffer had
  // room for eight.
  EXPECT_TRUE(untouched(e.buffer[3]));
}

TEST_F(NetworkManagerDialUp, HangingUpDeactivatesExactlyThatConnection) {
  const Scene s = addScene();
  const Enumeration e = enumerate(*dialUp);
  ASSERT_EQ(e.count, 3);

  // Starts with the middle record, so that a hang-up that took the first connection, or went by
  // position, would show. The other two handles must still work after it.
  EXPECT_EQ(dialUp->RasHangUpA(e.buffer[1].hrasconn), kRasSuccess);
  EXPECT_EQ(nm.deactivated(), QStringList({s.dsl}));
  EXPECT_EQ(dialUp->RasHangUpA(e.buffer[2].hrasconn), kRasSuccess);
  EXPECT_EQ(dialUp->RasHangUpA(e.buffer[0].hrasconn), kRasSuccess);

  EXPECT_EQ(nm.deactivated(), QStringList({s.dsl, s.mobile, s.vpn}));
  EXPECT_EQ(nm.activeConnections(), QStringList({s.wired, s.wifi}));
}

TEST_F(NetworkManagerDialUp, HangUpProcedureHangsUpEveryDialUpConnection) {
  const Scene s = addScene();
  const auto codec = makeLocaleCodec();
  // Starts at a value other than success, so HangUp has to write the result itself.
  int32_t returnCode = -1;

  HangUp(*dialUp, *codec, "", returnCode);

  EXPECT_EQ(returnCode, kRasSuccess);
  EXPECT_EQ(nm.deactivated(), QStringList({s.vpn, s.dsl, s.mobile}));
  EXPECT_EQ(nm.activeConnections(), QStringList({s.wired, s.wifi}));
}

TEST_F(NetworkManagerDialUp, HandlesStayWhileTheirConnectionsStayActive) {
  addScene();
  const Enumeration first = enumerate(*dialUp);
  const Enumeration again = enumerate(*dialUp);
  ASSERT_EQ(again.count, 3);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(again.buffer[i].hrasconn, first.buffer[i].hrasconn);

  ASSERT_EQ(dialUp->RasHangUpA(first.buffer[1].hrasconn), kRasSuccess);
  const Enumeration after = enumerate(*dialUp);
  ASSERT_EQ(after.count, 2);
  // The modem's connection moves from index 2 to index 1 but keeps its handle: handles belong to
  // connections, not to places in the list.
  EXPECT_EQ(after.buffer[0].hrasconn, first.buffer[0].hrasconn);
  EXPECT_EQ(after.buffer[1].hrasconn, first.buffer[2].hrasconn);
}

TEST_F(NetworkManagerDialUp, UnknownHandleIsRefusedWithoutACall) {
  addScene();
  const Enumeration e = enumerate(*dialUp);
  ASSERT_EQ(e.count, 3);
  ASSERT_EQ(dialUp->RasHangUpA(e.buffer[0].hrasconn), kRasSuccess);
  // Forgets the deactivation just made, so that the empty list at the end speaks only of the three
  // refused handles.
  bus.clearCalls(NetworkManagerMock::kService, NetworkManagerMock::kManagerPath);

  // Looks for a number that neither remaining connection uses. With handles 1, 2, 3 it stays at 1,
  // the one already hung up, which is just as dead.
  uint32_t unknown = 1;
  while (unknown == e.buffer[1].hrasconn || unknown == e.buffer[2].hrasconn) ++unknown;
  EXPECT_EQ(dialUp->RasHangUpA(0), kRasErrorInvalidHandle);
  EXPECT_EQ(dialUp->RasHangUpA(unknown), kRasErrorInvalidHandle);
  EXPECT_EQ(dialUp->RasHangUpA(e.buffer[0].hrasconn), kRasErrorInvalidHandle)
      << "a handle already hung up";
  EXPECT_TRUE(nm.deactivated().isEmpty());
}

// NetworkManager numbers its active connections afresh when it restarts: an
// old handle must not take down whatever now sits at the same path.
TEST_F(NetworkManagerDialUp, HandleOfAConnectionGoneDownNeverReachesItsSuccessor) {
  const Scene s = addScene();
  const Enumeration e = enumerate(*dialUp);
  // The steps below rely on index 1 being the DSL connection.
  ASSERT_EQ(text(e.buffer[1].szDeviceType), "pppoe");
  nm.removeActive(s.eth1, s.dsl);
  const QString successor =
      nm.activate({s.eth1}, nm.addConnection(QStringLiteral("Проводное 2"), "802-3-ethernet"), "3");
  // The new wired connection must have taken over the old path; otherwise the refusal below would
  // only show that the path is gone.
  ASSERT_EQ(successor, s.dsl);

  // And one that went down for good.
  nm.removeActive(s.modem, s.mobile);

  EXPECT_EQ(dialUp->RasHangUpA(e.buffer[1].hrasconn), kRasErrorInvalidHandle);
  EXPECT_EQ(dialUp->RasHangUpA(e.buffer[2].hrasconn), kRasErrorInvalidHandle);
  EXPECT_TRUE(nm.deactivated().isEmpty());
  EXPECT_TRUE(nm.activeConnections().contains(successor));
}

TEST_F(NetworkManagerDialUp, RefusedDeactivationIsAnError) {
  const Scene s = addScene();
  // "o" is the D-Bus signature of the method's single argument, an object path.
  bus.makeFail(NetworkManagerMock::kService, NetworkManagerMock::kManagerPath,
               QStringLiteral("org.freedesktop.NetworkManager"),
               QStringLiteral("DeactivateConnection"), QStringLiteral("o"));
  const Enumeration e = enumerate(*dialUp);
  ASSERT_EQ(e.count, 3);

  EXPECT_NE(dialUp->RasHangUpA(e.buffer[1].hrasconn), kRasSuccess);
  // The mock records the call even though it fails, so this shows that the request was made, and
  // the next line that the connection stayed up.
  EXPECT_EQ(nm.deactivated(), QStringList({s.dsl}));
  EXPECT_TRUE(nm.activeConnections().contains(s.dsl));
}

TEST_F(NetworkManagerDialUp, TooSmallBufferGetsTheSizeAndCountNeeded) {
  addScene();
  // Room for two records is 824 bytes, while the three connections need 1236.
  const Enumeration e = enumerate(*dialUp, 2);
  EXPECT_EQ(e.result, kRasErrorBufferTooSmall);
  EXPECT_EQ(e.bufferSize, 3 * 412);
  EXPECT_EQ(e.count, 3);
  // No partial list is written: the second record would have fitted, yet it keeps its pattern.
  EXPECT_TRUE(untouched(e.buffer[1]));

  // No buffer at all, only the question of its size.
  int32_t bufferSize = 0;
  int32_t count = 0;
  // A null buffer with a size of 0 is a valid question and gets the size as its answer; with a
  // size that claims room, MissingArgumentsAreRefused expects only that it does not succeed.
  EXPECT_EQ(dialUp->RasEnumConnectionsA(nullptr, &bufferSize, &count), kRasErrorBufferTooSmall);
  EXPECT_EQ(bufferSize, 3 * 412);
  EXPECT_EQ(count, 3);
}

TEST_F(NetworkManagerDialUp, WrongRecordSizeIsRefused) {
  addScene();
  // 411 and 413 lie one byte to either side of the accepted 412, so the size has to match exactly
  // and not merely be large enough.
  for (const uint32_t size : {0u, 411u, 413u, 632u}) {
    std::vector<RASCONN> buffer = records(8);
    buffer[0].dwSize = size;
    int32_t bufferSize = static_cast<int32_t>(8 * kRasConnSize);
    // Any value but 0 will do: the refusal has to reset the count.
    int32_t count = 7;
    EXPECT_EQ(dialUp->RasEnumConnectionsA(buffer.data(), &bufferSize, &count), kRasErrorInvalidSize)
        << size;
    EXPECT_EQ(count, 0) << size;
    EXPECT_TRUE(untouched(buffer[1])) << size;
  }
}

TEST_F(NetworkManagerDialUp, MissingArgumentsAreRefused) {
  addScene();
  std::vector<RASCONN> buffer = records(8);
  int32_t bufferSize = static_cast<int32_t>(8 * kRasConnSize);
  int32_t count = 0;
  EXPECT_NE(dialUp->RasEnumConnectionsA(buffer.data(), nullptr, &count), kRasSuccess);
  EXPECT_NE(dialUp->RasEnumConnectionsA(buffer.data(), &bufferSize, nullptr), kRasSuccess);
  EXPECT_NE(dialUp->RasEnumConnectionsA(nullptr, &bufferSize, &count), kRasSuccess);
  EXPECT_TRUE(nm.deactivated().isEmpty());
}

TEST_F(NetworkManagerDialUp, NamesAreCutWholeToTheField) {
  const QString eth = nm.addEthernetDevice(QStringLiteral("mock_Ethernet1"), "eth0");
  const struct {
    QString id;
    std::string stored;
  } cases[] = {
      {QString(300, QLatin1Char('x')), std::string(256, 'x')},
      // Two bytes a letter: 255 bytes fit, the 128th letter would not.
      {QStringLiteral("a") + QString(200, QChar(0x0414)), "a" +
                                                              [] {
                                                                // The leading "a" puts the letters at odd offsets: 1
                                                                // + 127 * 2 = 255 bytes, so a cut at 256 would split
                                                                // the 128th letter. Without it, 128 letters would
                                                                // fill 256 bytes exactly and no cut would fall
                                                                // inside one.
                                                                std::string letters;
                                                                for (int i = 0; i < 127; ++i)
                                                                  letters += "\xD0\x94";
                                                                return letters;
                                                              }()},
  };
  int name = 0;
  for (const auto& c : cases) {
    // Each connection gets its own number, hence its own path, and the listing follows activation
    // order, so record i belongs to cases[i].
    nm.activate({eth}, nm.addConnection(c.id, "pppoe"), QString::number(++name));
  }
  const Enumeration e = enumerate(*dialUp);
  ASSERT_EQ(e.count, 2);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(text(e.buffer[i].szEntryName), cases[i].stored) << i;
}

TEST_F(NetworkManagerDialUp, OnlyLocalConnectionsGiveAnEmptyList) {
  const QString eth = nm.addEthernetDevice(QStringLiteral("mock_Ethernet1"), "eth0");
  const QString wlan = nm.addWiFiDevice(QStringLiteral("mock_WiFi1"), "wlan0");
  nm.activate({eth}, nm.addConnection(QStringLiteral("Проводное"), "802-3-ethernet"), "1");
  nm.activate({wlan}, nm.addConnection(QStringLiteral("Дом"), "802-11-wireless"), "2");
  const auto codec = makeLocaleCodec();
  int32_t returnCode = -1;

  const Enumeration e = enumerate(*dialUp);
  // With nothing to hang up, HangUp still reports success and not an error.
  HangUp(*dialUp, *codec, "", returnCode);

  EXPECT_EQ(e.result, kRasSuccess);
  EXPECT_EQ(e.count, 0);
  EXPECT_EQ(returnCode, kRasSuccess);
  EXPECT_TRUE(nm.deactivated().isEmpty());
}

// NetworkManager stops while the program holds handles of its connections.
TEST(DialUpWhenNetworkManagerLeaves, HandlesFailAsUnreachable) {
  // Has its own bus and mock instead of the fixture's, because it stops the mock's process for
  // good.
  MockBus bus;
  NetworkManagerMock nm(bus);
  const QString eth = nm.addEthernetDevice(QStringLiteral("mock_Ethernet1"), "eth0");
  nm.activate({eth}, nm.addConnection(QStringLiteral("Билайн DSL"), "pppoe"), "1");
  const auto dialUp = makeNetworkManagerDialUp();
  const Enumeration before = enumerate(*dialUp);
  ASSERT_EQ(before.count, 1);

  // Asks the bus itself which process owns NetworkManager's name, which gives the process to stop.
  const QVariantList pid =
      bus.call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
               {NetworkManagerMock::kService});
  ASSERT_FALSE(pid.isEmpty());
  ASSERT_EQ(::kill(static_cast<pid_t>(pid.constFirst().toUInt()), SIGTERM), 0);
  // The name is released some time after the signal, so this polls every 10 ms, for about 10
  // seconds at most.
  for (int i = 0; i < 1000 && bus.hasOwner(NetworkManagerMock::kService); ++i) {
    ::usleep(10000);
  }
  ASSERT_FALSE(bus.hasOwner(NetworkManagerMock::kService));

  // The handle was given out and not hung up, so the answer is that the service is out of reach,
  // not that the handle is invalid.
  EXPECT_EQ(dialUp->RasHangUpA(before.buffer[0].hrasconn), kRasErrorServiceUnavailable);
  const Enumeration after = enumerate(*dialUp);
  EXPECT_EQ(after.result, kRasErrorServiceUnavailable);
  EXPECT_EQ(after.count, 0);
}

// Run with a bus on which NetworkManager is absent, then with no bus at all.
class DialUpWithoutNetworkManager : public testing::Test {};

TEST_F(DialUpWithoutNetworkManager, NothingIsListedOrHungUp) {
  const auto dialUp = makeNetworkManagerDialUp();
  const auto codec = makeLocaleCodec();

  // Captures the messages of this one enumeration only; the HangUp below runs after the capture
  // has ended and does not count towards the single line.
  testing::internal::CaptureStderr();
  Enumeration e = enumerate(*dialUp);
  const std::string trail = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.result, kRasErrorServiceUnavailable);
  EXPECT_EQ(e.count, 0);
  EXPECT_TRUE(untouched(e.buffer[1]));
  // One line, with the bus's own words on why.
  EXPECT_NE(trail.find(" dial-up: NetworkManager not reachable: org.freedesktop.DBus.Error."),
            std::string::npos)
      << trail;
  EXPECT_EQ(std::count(trail.begin(), trail.end(), '\n'), 1) << trail;

  int32_t returnCode = -1;
  HangUp(*dialUp, *codec, "", returnCode);
  EXPECT_EQ(returnCode, kRasErrorServiceUnavailable);
  // No handle was ever given out here, so 1 is refused as unknown, even though the service cannot
  // be reached either.
  EXPECT_EQ(dialUp->RasHangUpA(1), kRasErrorInvalidHandle);
}

}  // namespace
}  // namespace otboy
