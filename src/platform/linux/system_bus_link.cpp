// SPDX-License-Identifier: MIT
#include "platform/linux/system_bus_link.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVariant>
#include <QList>
#include <QVariant>
#include <atomic>

namespace otboy::linux_backend {

namespace {
std::atomic<unsigned> linkCounter{0};
}  // namespace

SystemBusLink::SystemBusLink() : name_(QStringLiteral("otboy-system-bus-%1").arg(++linkCounter)) {}

SystemBusLink::~SystemBusLink() {
  if (open_) QDBusConnection::disconnectFromBus(name_);
}

bool SystemBusLink::connect() {
  if (open_) {
    if (QDBusConnection(name_).isConnected()) return true;
    // The bus went away (or was never there): forget the dead connection so
    // that the next attempt dials again.
    QDBusConnection::disconnectFromBus(name_);
    open_ = false;
  }
  const QDBusConnection connection =
      QDBusConnection::connectToBus(QDBusConnection::SystemBus, name_);
  open_ = true;
  if (connection.isConnected()) return true;
  QDBusConnection::disconnectFromBus(name_);
  open_ = false;
  return false;
}

QDBusMessage SystemBusLink::call(const QDBusMessage& message) {
  if (!connect()) {
    return message.createErrorReply(QDBusError::Disconnected,
                                    QStringLiteral("The system bus is not reachable"));
  }
  return QDBusConnection(name_).call(message, QDBus::Block, kSystemBusCallTimeoutMs);
}

bool SystemBusLink::property(const QString& service, const QString& path, const QString& interface,
                             const QString& name, QVariant& value) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << name;
  const QDBusMessage reply = call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  value = reply.arguments().constFirst().value<QDBusVariant>().variant();
  return true;
}

bool isUnreachable(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  switch (QDBusError(reply).type()) {
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      return true;
    default:
      break;
  }
  const QString& name = reply.errorName();
  // A service that the bus failed to start on demand is just as absent.
  return name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

std::string describeFailure(const QString& service, const QDBusMessage& reply) {
  QString text = service + (isUnreachable(reply) ? QStringLiteral(" not reachable: ")
                                                 : QStringLiteral(" refused: "));
  if (reply.type() == QDBusMessage::ErrorMessage) {
    text += reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
  } else {
    text += QStringLiteral("an answer without the expected values");
  }
  return text.toStdString();
}

}  // namespace otboy::linux_backend
