// SPDX-License-Identifier: MIT
// Keeping awake as logind's inhibitor lock: the lock lasts as long as the file
// descriptor logind hands out stays open, so holding it is keeping that open.

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <memory>
#include <string>

#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

class LogindKeepAwake : public KeepAwake {
 public:
  explicit LogindKeepAwake(std::shared_ptr<SystemBusLink> bus) : bus_(std::move(bus)) {}

  bool hold(const std::string& why) override {
    if (lock_.isValid() && why == why_) return true;
    // The old lock goes first: never two, even for a moment.
    release();
    // An earlier request that logind has not answered may still bring a lock:
    // no second one meanwhile. The caller asks again later.
    if (asking_ && !asking_->settled()) return false;

    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Idle too: some desktops end the session or blank and lock on idle as well.
    inhibit << QStringLiteral("sleep:idle") << QStringLiteral("Отбой")
            << QString::fromStdString(why) << QStringLiteral("block");
    asking_ = bus_->start(inhibit);
    const QDBusMessage reply = bus_->finish(asking_);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      const auto lock = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
      if (lock.isValid()) {
        lock_ = lock;
        why_ = why;
        if (!reported_.empty()) writeTrail("keep-awake", "logind gave the lock at a later try");
        reported_.clear();
        return true;
      }
      report("no lock", "logind gave no lock");
      return false;
    }
    report(reply.errorName().toStdString(), describeFailure(QStringLiteral("logind"), reply));
    return false;
  }

  void release() override { lock_ = QDBusUnixFileDescriptor(); }

 private:
  // Once for each new kind of failure: the hold is tried again at every tick.
  void report(const std::string& kind, const std::string& failure) {
    if (kind == reported_) return;
    reported_ = kind;
    writeTrail(
        "keep-awake",
        failure + " (the computer may go to sleep before the time; tried again while armed)");
  }

  std::shared_ptr<SystemBusLink> bus_;
  std::shared_ptr<PendingBusCall> asking_;
  QDBusUnixFileDescriptor lock_;
  std::string why_;
  std::string reported_;
};

}  // namespace

std::unique_ptr<KeepAwake> makeLogindKeepAwake(std::shared_ptr<SystemBusLink> bus) {
  if (!bus) bus = std::make_shared<SystemBusLink>();
  return std::make_unique<LogindKeepAwake>(std::move(bus));
}

}  // namespace otboy::linux_backend
