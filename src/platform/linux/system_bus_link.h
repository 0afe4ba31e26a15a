// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusMessage>
#include <QString>
#include <string>

namespace otboy::linux_backend {

// No call to a system service may hold the window thread for long: an absent
// service answers at once, this only bounds a hung one.
inline constexpr int kSystemBusCallTimeoutMs = 4000;

// A private connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set),
// opened at the first call and opened afresh after the bus went away. Calls
// block without running the event loop, so no window event runs meanwhile.
class SystemBusLink {
 public:
  SystemBusLink();
  ~SystemBusLink();
  SystemBusLink(const SystemBusLink&) = delete;
  SystemBusLink& operator=(const SystemBusLink&) = delete;

  // The reply, or an error message when there is no bus or no answer.
  QDBusMessage call(const QDBusMessage& message);

  // Reads one property; false when it could not be read.
  bool property(const QString& service, const QString& path, const QString& interface,
                const QString& name, QVariant& value);

 private:
  bool connect();

  QString name_;
  bool open_ = false;
};

// The reply says that the service could not be reached at all (no bus, the
// name not on the bus, no answer in time), as opposed to a refusal.
bool isUnreachable(const QDBusMessage& reply);

// An error reply as the trail gives it: the D-Bus error name and message, as
// they came ("not reachable: ..." or "refused: ..." put in front).
std::string describeFailure(const QString& service, const QDBusMessage& reply);

}  // namespace otboy::linux_backend
