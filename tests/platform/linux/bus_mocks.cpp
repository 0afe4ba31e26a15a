// SPDX-License-Identifier: MIT
#include "platform/linux/bus_mocks.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace otboy::test {

namespace {
// Prepares mock system services over D-Bus and reads back what reached them. Every request goes
// through MockBus::call, which blocks for the reply, records an error as a non-fatal test failure
// and hands back the reply's arguments. The helpers built on it check for an empty reply before
// unpacking, so a test can run on after a failure. NetworkManagerMock and listInhibitors work on a
// MockBus owned by the caller, which must outlive them.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Qt keeps connections in a process-wide table by name, and connecting again under an open name
// returns the same connection, so only one MockBus should live at a time.
const QString kConnectionName = QStringLiteral("otboy-test-mock-control");
}  // namespace

MockBus::MockBus()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, kConnectionName)) {
  EXPECT_TRUE(connection_.isConnected()) << "no private system bus";
}

MockBus::~MockBus() {
  // This only frees the name; connection_ still refers to the connection, which can close once
  // that member is destroyed after this body.
  QDBusConnection::disconnectFromBus(kConnectionName);
}

QVariantList MockBus::call(const QString& service, const QString& path, const QString& interface,
                           const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  // Waits at most 10 s without running an event loop; a timeout comes back as an error message and
  // so fails the check below.
  const QDBusMessage reply = connection_.call(message, QDBus::Block, 10000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
      << method.toStdString() << " on " << path.toStdString() << ": "
      << reply.errorMessage().toStdString();
  return reply.arguments();
}

std::vector<QVariantList> MockBus::methodCalls(const QString& service, const QString& path,
                                               const QString& method) {
  const QVariantList reply =
      call(service, path, kMockInterface, QStringLiteral("GetMethodCalls"), {method});
  std::vector<QVariantList> calls;
  if (reply.isEmpty()) return calls;
  // The array arrives undecoded. The variable has to be const, because the const overloads of
  // beginArray and beginStructure read while the non-const ones write.
  const QDBusArgument log = reply.constFirst().value<QDBusArgument>();
  log.beginArray();
  while (!log.atEnd()) {
    qulonglong when = 0;
    QVariantList arguments;
    log.beginStructure();
    // Values come out strictly in order, so the leading time is read just to get to the arguments.
    log >> when >> arguments;
    log.endStructure();
    calls.push_back(arguments);
  }
  log.endArray();
  return calls;
}

void MockBus::clearCalls(const QString& service, const QString& path) {
  call(service, path, kMockInterface, QStringLiteral("ClearCalls"));
}

void MockBus::makeFail(const QString& service, const QString& path, const QString& interface,
                       const QString& method, const QString& inSignature, const QString& errorName,
                       const QString& errorMessage) {
  // Installs a Python body that raises. With the default texts it reads: raise
  // dbus.exceptions.DBusException('Not allowed', name='org.freedesktop.DBus.Error.AccessDenied').
  // Both texts land inside single-quoted Python literals, so they must not contain a single quote.
  // The empty QString is the output signature: nothing is returned.
  call(service, path, kMockInterface, QStringLiteral("AddMethod"),
       {interface, method, inSignature, QString(),
        QStringLiteral("raise dbus.exceptions.DBusException(%1, name='%2')")
            .arg(QStringLiteral("'%1'").arg(errorMessage), errorName)});
}

void MockBus::reset(const QString& service, const QString& mainPath) {
  call(service, mainPath, kMockInterface, QStringLiteral("Reset"));
}

// Asks the bus daemon itself, so it works when the service is absent and does not start it.
bool MockBus::hasOwner(const QString& service) {
  const QVariantList reply =
      call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {service});
  return !reply.isEmpty() && reply.constFirst().toBool();
}

void NetworkManagerMock::reset() {
  bus_.reset(kService, QStringLiteral("/org/freedesktop"));
  // The log read by deactivated() belongs to the manager object, not to the object reset above.
  // uuids_ keeps counting, so later profiles still get new uuids.
  bus_.clearCalls(kService, kManagerPath);
}

QString NetworkManagerMock::addEthernetDevice(const QString& name, const QString& interfaceName) {
  const QVariantList reply =
      bus_.call(kService, QStringLiteral("/org/freedesktop"), kMockInterface,
                QStringLiteral("AddEthernetDevice"), {name, interfaceName, 100});
  return reply.isEmpty() ? QString() : reply.constFirst().toString();
}

QString NetworkManagerMock::addWiFiDevice(const QString& name, const QString& interfaceName) {
  const QVariantList reply = bus_.call(kService, QStringLiteral("/org/freedesktop"), kMockInterface,
                                       QStringLiteral("AddWiFiDevice"), {name, interfaceName, 100});
  return reply.isEmpty() ? QString() : reply.constFirst().toString();
}

QString NetworkManagerMock::addConnection(const QString& id, const QString& type) {
  QVariantMap connection;
  connection[QStringLiteral("id")] = id;
  connection[QStringLiteral("type")] = type;
  // The counter is padded to the 12 digits of the last group: the first profile ends in
  // 000000000001, the tenth in 000000000010.
  connection[QStringLiteral("uuid")] =
      QStringLiteral("0f4b6c3e-0000-4000-8000-%1").arg(++uuids_, 12, 10, QLatin1Char('0'));
  QMap<QString, QVariantMap> settings;
  settings[QStringLiteral("connection")] = connection;
  // QtDBus can marshal this nested map only once its type is registered; repeating the
  // registration is harmless.
  qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
  const QVariantList reply =
      bus_.call(kService, kManagerPath + QStringLiteral("/Settings"),
                QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                QStringLiteral("AddConnection"), {QVariant::fromValue(settings)});
  // This reply is a typed object path, for which toString() would give an empty string.
  return reply.isEmpty() ? QString() : reply.constFirst().value<QDBusObjectPath>().path();
}

QString NetworkManagerMock::activate(const QStringList& devices, const QString& settings,
                                     const QString& name) {
  const QVariantList reply =
      bus_.call(kService, QStringLiteral("/org/freedesktop"), kMockInterface,
                QStringLiteral("AddActiveConnection"),
                {devices, settings, QStringLiteral("/"), name, 2u /* activated */});
  return reply.isEmpty() ? QString() : reply.constFirst().toString();
}

void NetworkManagerMock::removeActive(const QString& device, const QString& active) {
  bus_.call(kService, QStringLiteral("/org/freedesktop"), kMockInterface,
            QStringLiteral("RemoveActiveConnection"), {device, active});
}

QStringList NetworkManagerMock::activeConnections() {
  const QVariantList reply = bus_.call(
      kService, kManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"),
      {QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("ActiveConnections")});
  QStringList paths;
  if (reply.isEmpty()) return paths;
  // Properties.Get wraps its result in a variant, which has to be opened before the list can be
  // cast.
  const QVariant value = reply.constFirst().value<QDBusVariant>().variant();
  for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value)) {
    paths << path.path();
  }
  return paths;
}

QStringList NetworkManagerMock::deactivated() {
  QStringList paths;
  for (const QVariantList& arguments :
       bus_.methodCalls(kService, kManagerPath, QStringLiteral("DeactivateConnection"))) {
    // A logged call without arguments still adds an empty entry, keeping positions in step with
    // the calls.
    paths << (arguments.isEmpty() ? QString()
                                  : arguments.constFirst().value<QDBusObjectPath>().path());
  }
  return paths;
}

void PrintTo(const Inhibitor& inhibitor, std::ostream* out) {
  *out << inhibitor.what << " / " << inhibitor.who << " / " << inhibitor.why << " / "
       << inhibitor.mode;
}

std::vector<Inhibitor> listInhibitors(MockBus& bus) {
  const QVariantList reply =
      bus.call(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
  std::vector<Inhibitor> found;
  if (reply.isEmpty()) return found;
  const QDBusArgument list = reply.constFirst().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
    list.beginStructure();
    // uid and pid are dropped, but must be read to consume the whole structure.
    list >> what >> who >> why >> mode >> uid >> pid;
    list.endStructure();
    found.push_back({what.toStdString(), who.toStdString(), why.toStdString(), mode.toStdString()});
  }
  list.endArray();
  return found;
}

}  // namespace otboy::test
