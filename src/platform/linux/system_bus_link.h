// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/system_services.h"

namespace otboy::linux_backend {

// No call to a system service may hold the program for long: an absent service
// answers at once, this only bounds a hung one. Connecting is part of the call.
inline constexpr std::chrono::milliseconds kSystemBusCallBound{4000};
// Once a call has gone unanswered, the bus itself may be frozen: until anything
// answers again, a call waits no longer than this (the bus daemon answers for an
// absent service in a few milliseconds, a living service as fast).
inline constexpr std::chrono::milliseconds kSilentBusBound{1000};

// One call on its way: made by start(), answered by the bus thread.
class PendingBusCall;

// A private connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set),
// shared by the services. Connecting and every call run on a thread of its own
// (libdbus may wait without end for a frozen bus daemon, and Qt's D-Bus thread
// with it), so the window thread is only handed results: it waits for them with
// the toolkit's wait, windows painted meanwhile, at most until the call's bound.
// A call the bus thread cannot start before its bound is over is never sent.
// Opened at the first call, and afresh after the bus went away.
class SystemBusLink {
 public:
  // `wait` as the toolkit gives it; empty: a plain wait.
  explicit SystemBusLink(ServiceWait wait = {});
  ~SystemBusLink();
  SystemBusLink(const SystemBusLink&) = delete;
  SystemBusLink& operator=(const SystemBusLink&) = delete;

  // Hands the call to the bus thread and returns at once.
  std::shared_ptr<PendingBusCall> start(const QDBusMessage& message,
                                        std::chrono::milliseconds bound = kSystemBusCallBound);
  // Waits until the call is answered or its bound is over; the reply, or an
  // error message when there is no bus or no answer in time (a late answer is
  // then thrown away).
  QDBusMessage finish(const std::shared_ptr<PendingBusCall>& call);
  QDBusMessage call(const QDBusMessage& message,
                    std::chrono::milliseconds bound = kSystemBusCallBound);

  // Reads one property; false when it could not be read.
  bool property(const QString& service, const QString& path, const QString& interface,
                const QString& name, QVariant& value,
                std::chrono::milliseconds bound = kSystemBusCallBound);

  // Runs `job` on the bus thread with the open connection, or with none when the
  // bus cannot be reached; for what outlives one call, such as a subscription to
  // a signal (QDBusConnection::connect to a receiver living on the window thread,
  // whose slot Qt then runs there). Returns at once.
  void post(std::function<void(QDBusConnection* connection)> job);

  // The wait it was given (a plain one when it was given none).
  const ServiceWait& wait() const { return wait_; }
  // Whether a call went unanswered and nothing has answered since; told by a
  // service that calls the bus over a connection of its own, too.
  bool silent() const;
  void setSilent(bool silent);

  struct Shared;

 private:
  // The bus thread comes with the first call: a program that never calls has none.
  void startThread();

  std::shared_ptr<Shared> shared_;
  ServiceWait wait_;
  bool started_ = false;
};

class PendingBusCall {
 public:
  // The bus thread is done with it: answered, failed, or dropped unsent. Until
  // then a call given up by finish() may still be at the bus.
  bool settled() const;

  struct State;
  explicit PendingBusCall(std::shared_ptr<State> state) : state_(std::move(state)) {}
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// The reply says that the service could not be reached at all (no bus, the
// name not on the bus, no answer in time), as opposed to a refusal.
bool isUnreachable(const QDBusMessage& reply);

// An error reply as the trail gives it: the D-Bus error name and message, as
// they came ("not reachable: ..." or "refused: ..." put in front).
std::string describeFailure(const QString& service, const QDBusMessage& reply);

}  // namespace otboy::linux_backend
