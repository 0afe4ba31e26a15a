// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <ostream>
#include <string>
#include <vector>

namespace otboy::test {

// The test's own connection to the private system bus that
// tests/support/system_bus.sh starts, for setting up the mocks and reading
// what reached them.
class MockBus {
 public:
  MockBus();
  ~MockBus();
  MockBus(const MockBus&) = delete;
  MockBus& operator=(const MockBus&) = delete;

  // The reply; a failed call is a test failure.
  QVariantList call(const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& arguments = {});
  // The arguments of each call of `method` that the mock object at `path` logged.
  std::vector<QVariantList> methodCalls(const QString& service, const QString& path,
                                        const QString& method);
  void clearCalls(const QString& service, const QString& path);
  // Makes `method` of the mock object at `path` fail with a D-Bus error.
  void makeFail(
      const QString& service, const QString& path, const QString& interface, const QString& method,
      const QString& inSignature,
      const QString& errorName = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
      const QString& errorMessage = QStringLiteral("Not allowed"));
  // The mock back in its state after start (the template loaded afresh).
  void reset(const QString& service, const QString& mainPath);
  bool hasOwner(const QString& service);

 private:
  QDBusConnection connection_;
};

// The system services the mocks stand in for, by their bus names and main objects.
inline const QString kLogind = QStringLiteral("org.freedesktop.login1");
inline const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
inline const QString kSystemdPath = QStringLiteral("/org/freedesktop/systemd1");

// One lock that logind (its mock) lists.
struct Inhibitor {
  std::string what, who, why, mode;
  bool operator==(const Inhibitor&) const = default;
};
void PrintTo(const Inhibitor& inhibitor, std::ostream* out);

// The locks logind lists now (ListInhibitors).
std::vector<Inhibitor> listInhibitors(MockBus& bus);

// NetworkManager mock, as python-dbusmock's networkmanager template offers it.
class NetworkManagerMock {
 public:
  static inline const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
  static inline const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");

  explicit NetworkManagerMock(MockBus& bus) : bus_(bus) {}

  void reset();
  QString addEthernetDevice(const QString& name, const QString& interfaceName);
  QString addWiFiDevice(const QString& name, const QString& interfaceName);
  // A saved connection profile; returns its settings path.
  QString addConnection(const QString& id, const QString& type);
  // Activates a profile on devices; returns the active connection's path,
  // which ends in `name`.
  QString activate(const QStringList& devices, const QString& settings, const QString& name);
  void removeActive(const QString& device, const QString& active);
  QStringList activeConnections();
  // The active-connection paths that reached DeactivateConnection, in order.
  QStringList deactivated();

 private:
  MockBus& bus_;
  int uuids_ = 0;
};

}  // namespace otboy::test
