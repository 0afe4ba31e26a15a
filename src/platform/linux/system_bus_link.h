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
// answers again, a call waits no longer than this for the bus daemon (which
// answers a ping in a few milliseconds); once it answers, the call has its own
// bound again.
//
// The night's budget on a frozen bus, from the window's return to the last
// action: the alarm's file up to 1 s and the tone 5 s, then the hang-up's call
// that finds the bus silent 1 s (kHangUpCallBound), then each shutdown route
// 0.5 s: 8 s at worst, within the 10 s promised with room for a loaded machine.
inline constexpr std::chrono::milliseconds kSilentBusBound{500};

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

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  ServiceWait wait_;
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

// The error of a call that went to the bus and got no answer in time; its text
// says so, and that the service may still carry the call out.
inline const QString kNoAnswerError = QStringLiteral("otboy.Error.NoAnswer");
QDBusMessage noAnswer(const QDBusMessage& message, std::chrono::milliseconds bound);
// The call was sent and its answer did not come in time.
bool wentUnanswered(const QDBusMessage& reply);

// The reply says that the service could not be reached at all (no bus, the
// name not on the bus, no answer in time), as opposed to a refusal.
bool isUnreachable(const QDBusMessage& reply);

// An error reply as the trail gives it: the D-Bus error name and message, as
// they came ("not reachable: ..." or "refused: ..." put in front); a call sent
// but unanswered as "SERVICE: no answer within N s; the service may still carry
// it out".
std::string describeFailure(const QString& service, const QDBusMessage& reply);

// The same failure for the user, in Russian: the route (`route`, e.g. "Менеджер
// сеансов logind"), what it means, and the service's own words after it.
std::string describeFailureForUser(const QString& route, const QDBusMessage& reply);

}  // namespace otboy::linux_backend
