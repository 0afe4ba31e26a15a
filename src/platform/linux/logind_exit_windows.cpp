// SPDX-License-Identifier: MIT
// ExitWindowsEx as a power-off request to logind, which runs the orderly
// shutdown. It never lets polkit ask for a password: nobody answers one at
// night, and one typed in the morning would power the computer off then.

#include <QDBusMessage>
#include <QString>
#include <string>

#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

constexpr uint32_t kExitPowerOff = 0x8;
constexpr uint32_t kExitForce = 0x4;
constexpr uint32_t kExitForceIfHung = 0x10;

class LogindExitWindows : public ExitWindowsService {
 public:
  explicit LogindExitWindows(std::shared_ptr<SystemBusLink> bus) : bus_(std::move(bus)) {}

  int32_t ExitWindowsEx(uint32_t flags, uint32_t /*reserved*/) override {
    // Forcing only says how hard to push other programs; logind decides that.
    const uint32_t action = flags & ~(kExitForce | kExitForceIfHung);
    if (action != EWX_SHUTDOWN && action != kExitPowerOff &&
        action != (EWX_SHUTDOWN | kExitPowerOff)) {
      writeTrail("shutdown", "ExitWindowsEx flags " + std::to_string(flags) + " not supported");
      refusal_.clear();
      return 0;
    }
    QDBusMessage powerOff = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    powerOff << false;  // not interactive: refused at once where polkit would ask
    const QDBusMessage reply = bus_->call(powerOff);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      writeTrail("shutdown", describeFailure(QStringLiteral("logind"), reply));
      refusal_ = describeFailureForUser(QStringLiteral("Менеджер сеансов logind"), reply);
      return 0;
    }
    writeTrail("shutdown", "logind accepted the power-off");
    refusal_.clear();
    return 1;
  }

  std::string refusalForUser() const override { return refusal_; }

 private:
  std::shared_ptr<SystemBusLink> bus_;
  std::string refusal_;
};

}  // namespace

std::unique_ptr<ExitWindowsService> makeLogindExitWindows(std::shared_ptr<SystemBusLink> bus) {
  if (!bus) bus = std::make_shared<SystemBusLink>();
  return std::make_unique<LogindExitWindows>(std::move(bus));
}

}  // namespace otboy::linux_backend
