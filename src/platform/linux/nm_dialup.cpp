// SPDX-License-Identifier: MIT
// Dial-up networking over NetworkManager: its active connections of a dial-up
// style become connection records, hanging up deactivates them.

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/local_8bit.h"
#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr int32_t kRasErrorInvalidParameter = 87;
constexpr int32_t kRasErrorNoConnection = 668;

// What one hang-up, from the listing to the last connection, may wait for
// NetworkManager in all, and each of its calls: a living NetworkManager answers
// each of the few calls a connection takes in milliseconds. The first call left
// unanswered ends the asking (NetworkManager or the bus has stopped), so that
// one stopping half-way costs the night one call's bound, not one a connection,
// and the power-off is asked for within 10 s of the window's return (the
// night's budget is with kSilentBusBound).
constexpr std::chrono::milliseconds kHangUpBound{3000};
constexpr std::chrono::milliseconds kHangUpCallBound{1000};

// What a user thinks of as "the dial-up": everything but the local network
// (ethernet, Wi-Fi, bridges and the like), which is never touched.
bool isDialUpStyle(const QString& type) {
  static const QStringList kTypes = {QStringLiteral("pppoe"), QStringLiteral("gsm"),
                                     QStringLiteral("cdma"),  QStringLiteral("bluetooth"),
                                     QStringLiteral("adsl"),  QStringLiteral("vpn")};
  return kTypes.contains(type);
}

struct ActiveConnection {
  QString path;
  QString uuid;
  QString id;
  QString type;
  QString deviceName;
};

enum class Lookup { found, gone, unreachable };

template <size_t N>
void putZeroEnded(uint8_t (&field)[N], const QString& text) {
  const QByteArray bytes = toLocal8BitCut(text, static_cast<qsizetype>(N - 1));
  std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
  field[bytes.size()] = 0;
}

class NetworkManagerDialUp : public DialUpService {
 public:
  explicit NetworkManagerDialUp(std::shared_ptr<SystemBusLink> bus) : bus_(std::move(bus)) {}
  std::string serviceName() const override { return "NetworkManager"; }

  int32_t RasEnumConnectionsA(RASCONN* connections, int32_t* bufferSize, int32_t* count) override {
    if (bufferSize == nullptr || count == nullptr) return kRasErrorInvalidParameter;
    // Without a buffer only the size needed can be asked for.
    if (connections == nullptr && *bufferSize != 0) return kRasErrorInvalidParameter;
    if (connections != nullptr && connections[0].dwSize != kRasConnSize) {
      *count = 0;
      return kRasErrorInvalidSize;
    }

    // A hang-up begins with the listing.
    patience_ = kHangUpBound;
    leftUnanswered_ = false;
    const std::optional<std::vector<ActiveConnection>> active = listDialUp();
    if (!active) {
      writeTrail("dial-up", lastFailure_);
      *count = 0;
      return kRasErrorServiceUnavailable;
    }
    forgetAllBut(*active);

    const size_t fits =
        connections == nullptr ? 0 : static_cast<size_t>(std::max(*bufferSize, 0)) / kRasConnSize;
    const size_t listed = std::min(
        active->size(), static_cast<size_t>(std::numeric_limits<int32_t>::max() / kRasConnSize));
    *bufferSize = static_cast<int32_t>(listed * kRasConnSize);
    *count = static_cast<int32_t>(listed);
    if (listed > fits) return kRasErrorBufferTooSmall;

    for (size_t i = 0; i < listed; ++i) {
      const ActiveConnection& connection = (*active)[i];
      RASCONN& record = connections[i];
      std::memset(&record, 0, sizeof record);
      record.dwSize = kRasConnSize;
      record.hrasconn = handleFor(connection);
      putZeroEnded(record.szEntryName, connection.id);
      putZeroEnded(record.szDeviceType, connection.type);
      putZeroEnded(record.szDeviceName, connection.deviceName);
    }
    return kRasSuccess;
  }

  int32_t RasHangUpA(uint32_t hrasconn) override {
    const auto known = known_.find(hrasconn);
    if (known == known_.end()) return kRasErrorInvalidHandle;

    // The handle may outlive its connection, and NetworkManager numbers active
    // connections afresh when it restarts: make sure the path still names the
    // connection that was listed before anything is deactivated.
    // Each line names the connection it is about, by the name it was listed under.
    const std::string name = trailQuoted(known->second.id.toStdString());
    ActiveConnection now;
    switch (readActive(QDBusObjectPath(known->second.path), now)) {
      case Lookup::unreachable:
        writeTrail("dial-up", name + " not hung up: " + lastFailure_);
        return kRasErrorServiceUnavailable;
      case Lookup::gone:
        known_.erase(known);
        return kRasErrorInvalidHandle;
      case Lookup::found:
        break;
    }
    if (now.uuid != known->second.uuid || !isDialUpStyle(now.type)) {
      known_.erase(known);
      return kRasErrorInvalidHandle;
    }

    QDBusMessage deactivate = QDBusMessage::createMethodCall(
        kService, kManagerPath, kManagerInterface, QStringLiteral("DeactivateConnection"));
    deactivate << QVariant::fromValue(QDBusObjectPath(known->second.path));
    const QDBusMessage reply = ask(deactivate);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      known_.erase(known);
      return kRasSuccess;
    }
    writeTrail("dial-up",
               name + " not hung up: " + describeFailure(QStringLiteral("NetworkManager"), reply));
    return isUnreachable(reply) ? kRasErrorServiceUnavailable : kRasErrorNoConnection;
  }

 private:
  struct Known {
    QString path;
    QString uuid;
    QString id;  // the name it was listed under
  };

  // The active dial-up style connections in NetworkManager's order; nothing
  // when NetworkManager cannot be reached.
  std::optional<std::vector<ActiveConnection>> listDialUp() {
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kManagerPath, kPropertiesInterface,
                                                      QStringLiteral("Get"));
    get << kManagerInterface << QStringLiteral("ActiveConnections");
    const QDBusMessage reply = ask(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      lastFailure_ = describeFailure(QStringLiteral("NetworkManager"), reply);
      return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    std::vector<ActiveConnection> result;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value)) {
      ActiveConnection connection;
      const Lookup lookup = readActive(path, connection);
      if (lookup == Lookup::unreachable) return std::nullopt;
      // One that went down since the list was read is simply not listed.
      if (lookup == Lookup::found && isDialUpStyle(connection.type)) {
        result.push_back(std::move(connection));
      }
    }
    return result;
  }

  Lookup readActive(const QDBusObjectPath& path, ActiveConnection& connection) {
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        kService, path.path(), kPropertiesInterface, QStringLiteral("GetAll"));
    getAll << kActiveInterface;
    const QDBusMessage reply = ask(getAll);
    if (isUnreachable(reply)) {
      lastFailure_ = describeFailure(QStringLiteral("NetworkManager"), reply);
      return Lookup::unreachable;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return Lookup::gone;
    }
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    connection.path = path.path();
    connection.uuid = properties.value(QStringLiteral("Uuid")).toString();
    connection.id = properties.value(QStringLiteral("Id")).toString();
    connection.type = properties.value(QStringLiteral("Type")).toString();
    connection.deviceName.clear();
    if (!isDialUpStyle(connection.type)) return Lookup::found;

    const auto devices =
        qdbus_cast<QList<QDBusObjectPath>>(properties.value(QStringLiteral("Devices")));
    if (!devices.isEmpty()) {
      QDBusMessage get = QDBusMessage::createMethodCall(
          kService, devices.constFirst().path(), kPropertiesInterface, QStringLiteral("Get"));
      get << kDeviceInterface << QStringLiteral("Interface");
      const QDBusMessage answer = ask(get);
      if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
        connection.deviceName =
            answer.arguments().constFirst().value<QDBusVariant>().variant().toString();
      }
    }
    return Lookup::found;
  }

  // A call within what is left of the hang-up's bound; none once it is used up.
  QDBusMessage ask(const QDBusMessage& message) {
    if (leftUnanswered_) {
      return message.createErrorReply(
          QDBusError::NoReply,
          QStringLiteral("An earlier call of the hang-up went unanswered, not asked"));
    }
    if (patience_ <= std::chrono::milliseconds::zero()) {
      return message.createErrorReply(
          QDBusError::NoReply,
          QStringLiteral("No answer within the hang-up's %1 s, not asked again")
              .arg(std::chrono::duration_cast<std::chrono::seconds>(kHangUpBound).count()));
    }
    const auto asked = std::chrono::steady_clock::now();
    const QDBusMessage reply = bus_->call(message, std::min(patience_, kHangUpCallBound));
    patience_ -= std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    if (wentUnanswered(reply)) leftUnanswered_ = true;
    return reply;
  }

  uint32_t handleFor(const ActiveConnection& connection) {
    for (auto& [handle, known] : known_) {
      if (known.path == connection.path && known.uuid == connection.uuid) {
        known.id = connection.id;
        return handle;
      }
    }
    do {
      ++lastHandle_;
    } while (lastHandle_ == 0 || known_.contains(lastHandle_));
    known_.emplace(lastHandle_, Known{connection.path, connection.uuid, connection.id});
    return lastHandle_;
  }

  // Handles stay valid while their connection stays active, and only then.
  void forgetAllBut(const std::vector<ActiveConnection>& active) {
    std::erase_if(known_, [&](const auto& entry) {
      return std::none_of(active.begin(), active.end(), [&](const ActiveConnection& c) {
        return c.path == entry.second.path && c.uuid == entry.second.uuid;
      });
    });
  }

  std::shared_ptr<SystemBusLink> bus_;
  std::chrono::milliseconds patience_ = kHangUpBound;
  bool leftUnanswered_ = false;  // NetworkManager or the bus has stopped: ask no more
  std::string lastFailure_;      // why NetworkManager could not be asked, for the trail
  std::map<uint32_t, Known> known_;
  uint32_t lastHandle_ = 0;
};

}  // namespace

std::unique_ptr<DialUpService> makeNetworkManagerDialUp(std::shared_ptr<SystemBusLink> bus) {
  if (!bus) bus = std::make_shared<SystemBusLink>();
  return std::make_unique<NetworkManagerDialUp>(std::move(bus));
}

}  // namespace otboy::linux_backend
