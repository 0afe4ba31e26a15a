// SPDX-License-Identifier: MIT
// Keeping awake as logind's inhibitor lock: the lock lasts as long as the file
// descriptor logind hands out stays open, so holding it is keeping that open.

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

class LogindKeepAwake : public KeepAwake {
 public:
  void hold(const std::string& why) override {
    // The old lock goes first: never two, even for a moment.
    release();
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Idle too: some desktops end the session or blank and lock on idle as well.
    inhibit << QStringLiteral("sleep:idle") << QStringLiteral("Отбой")
            << QString::fromStdString(why) << QStringLiteral("block");
    const QDBusMessage reply = bus_.call(inhibit);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      const auto lock = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
      if (lock.isValid()) {
        lock_ = lock;
        return;
      }
      writeTrail("keep-awake", "logind gave no lock: the computer may go to sleep before the time");
      return;
    }
    const QString outcome = (isUnreachable(reply) ? QStringLiteral("logind not reachable: ")
                                                  : QStringLiteral("logind refused: ")) +
                            reply.errorName() + QStringLiteral(": ") + reply.errorMessage() +
                            QStringLiteral(" (the computer may go to sleep before the time)");
    writeTrail("keep-awake", outcome.toStdString());
  }

  void release() override { lock_ = QDBusUnixFileDescriptor(); }

 private:
  SystemBusLink bus_;
  QDBusUnixFileDescriptor lock_;
};

}  // namespace

std::unique_ptr<KeepAwake> makeLogindKeepAwake() {
  return std::make_unique<LogindKeepAwake>();
}

}  // namespace otboy::linux_backend
