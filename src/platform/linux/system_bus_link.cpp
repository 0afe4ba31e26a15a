// SPDX-License-Identifier: MIT
#include "platform/linux/system_bus_link.h"

#include "platform/linux/system_bus_probe.h"

#include <QDBusError>
#include <QDBusVariant>
#include <QList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace otboy::linux_backend {

using Clock = std::chrono::steady_clock;

namespace {
std::atomic<unsigned> linkCounter{0};

// How long the link's end waits for its thread to close the connection; a
// thread stuck at a frozen bus is left to end by itself.
constexpr auto kCloseBound = std::chrono::milliseconds(500);

QString seconds(std::chrono::milliseconds bound) {
  return QString::number(static_cast<double>(bound.count()) / 1000.0, 'g', 3);
}
}  // namespace

struct PendingBusCall::State {
  QDBusMessage message;
  std::chrono::milliseconds bound{};
  Clock::time_point deadline;
  std::mutex mutex;
  bool answered = false;  // `reply` holds the answer (or why there is none)
  bool givenUp = false;   // the caller stopped waiting: a late answer is thrown away
  bool settled = false;
  QDBusMessage reply;
};

bool PendingBusCall::settled() const {
  std::lock_guard lock(state_->mutex);
  return state_->settled;
}

// Shared by the link and its thread, which may outlive the link when it is stuck
// at a frozen bus.
struct SystemBusLink::Shared {
  QString name;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool stopped = false;
  std::condition_variable done;
  // Touched on the bus thread only.
  bool open = false;
  // A call went unanswered and nothing has answered since.
  std::atomic<bool> silent{false};

  // On the bus thread; false when the bus cannot be reached by the deadline.
  bool connect(Clock::time_point deadline) {
    if (open) {
      if (QDBusConnection(name).isConnected()) return true;
      // The bus went away (or was never there): forget the dead connection so
      // that the next attempt dials again.
      QDBusConnection::disconnectFromBus(name);
      open = false;
    }
    if (probeSystemBus(deadline) == BusProbe::silent) {
      silent = true;
      return false;
    }
    const QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    open = true;
    if (connection.isConnected()) return true;
    QDBusConnection::disconnectFromBus(name);
    open = false;
    return false;
  }

  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) break;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
    if (open) QDBusConnection::disconnectFromBus(name);
    open = false;
    std::lock_guard lock(mutex);
    stopped = true;
    done.notify_all();
  }

  void call(PendingBusCall::State& call) {
    const auto late = [&call] {
      std::lock_guard lock(call.mutex);
      return call.givenUp || Clock::now() >= call.deadline;
    };
    // Never sent after its time: a power-off asked for at night must not go
    // out in the morning when the bus wakes up.
    if (late()) return settle(call, std::nullopt);
    if (!connect(call.deadline)) {
      if (silent) {
        return settle(call, call.message.createErrorReply(
                                QDBusError::NoReply,
                                QStringLiteral("The system bus gives no answer, not connected")));
      }
      return settle(
          call, call.message.createErrorReply(QDBusError::Disconnected,
                                              QStringLiteral("The system bus is not reachable")));
    }
    if (late()) return settle(call, std::nullopt);
    if (silent && !daemonAnswers(call)) {
      // What is written to a frozen bus is delivered when it wakes up: a
      // request the user was told had failed would then be carried out.
      return settle(call,
                    call.message.createErrorReply(
                        QDBusError::NoReply,
                        QStringLiteral("The system bus itself gives no answer, nothing sent")));
    }
    if (late()) return settle(call, std::nullopt);
    const QDBusMessage reply =
        QDBusConnection(name).call(call.message, QDBus::Block, millisecondsLeft(call));
    const QDBusError::ErrorType error =
        reply.type() == QDBusMessage::ErrorMessage ? QDBusError(reply).type() : QDBusError::NoError;
    // Qt's own timeout may end the call a moment before its caller gives up.
    silent = error == QDBusError::NoReply || error == QDBusError::Timeout ||
             error == QDBusError::TimedOut;
    settle(call, reply);
  }

  static int millisecondsLeft(const PendingBusCall::State& call) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(call.deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
  }

  // The bus daemon answers a ping itself: whether the bus is alive, whatever
  // the service that went silent.
  bool daemonAnswers(const PendingBusCall::State& call) {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage reply =
        QDBusConnection(name).call(ping, QDBus::Block, millisecondsLeft(call));
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    silent = false;
    return true;
  }

  static void settle(PendingBusCall::State& call, const std::optional<QDBusMessage>& reply) {
    std::lock_guard lock(call.mutex);
    if (reply && !call.givenUp) {
      call.reply = *reply;
      call.answered = true;
    }
    call.settled = true;
  }
};

SystemBusLink::SystemBusLink(ServiceWait wait)
    : shared_(std::make_shared<Shared>()), wait_(std::move(wait)) {
  shared_->name = QStringLiteral("otboy-system-bus-%1").arg(++linkCounter);
  if (!wait_) {
    wait_ = [](const std::function<bool()>& done, Clock::time_point deadline) {
      while (!done() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
  }
}

void SystemBusLink::startThread() {
  if (started_) return;
  started_ = true;
  std::thread([shared = shared_] { shared->run(); }).detach();
}

SystemBusLink::~SystemBusLink() {
  if (!started_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
  shared_->done.wait_for(lock, kCloseBound, [this] { return shared_->stopped; });
}

std::shared_ptr<PendingBusCall> SystemBusLink::start(const QDBusMessage& message,
                                                     std::chrono::milliseconds bound) {
  auto state = std::make_shared<PendingBusCall::State>();
  state->message = message;
  state->bound = shared_->silent ? std::min(bound, kSilentBusBound) : bound;
  state->deadline = Clock::now() + state->bound;
  startThread();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.emplace_back([shared = shared_, state] { shared->call(*state); });
  }
  shared_->wake.notify_all();
  return std::make_shared<PendingBusCall>(state);
}

QDBusMessage SystemBusLink::finish(const std::shared_ptr<PendingBusCall>& call) {
  PendingBusCall::State& state = *call->state();
  wait_(
      [&state] {
        std::lock_guard lock(state.mutex);
        return state.answered || state.settled;
      },
      state.deadline);
  std::lock_guard lock(state.mutex);
  // Handed over, not kept: a reply may carry a descriptor (a lock) that lasts
  // as long as any copy of it.
  if (state.answered) return std::exchange(state.reply, QDBusMessage());
  state.givenUp = true;
  shared_->silent = true;
  return state.message.createErrorReply(
      QDBusError::NoReply,
      QStringLiteral("The system bus gave no answer in %1 s").arg(seconds(state.bound)));
}

QDBusMessage SystemBusLink::call(const QDBusMessage& message, std::chrono::milliseconds bound) {
  return finish(start(message, bound));
}

bool SystemBusLink::silent() const {
  return shared_->silent;
}

void SystemBusLink::setSilent(bool silent) {
  shared_->silent = silent;
}

bool SystemBusLink::property(const QString& service, const QString& path, const QString& interface,
                             const QString& name, QVariant& value,
                             std::chrono::milliseconds bound) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << name;
  const QDBusMessage reply = call(get, bound);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  value = reply.arguments().constFirst().value<QDBusVariant>().variant();
  return true;
}

void SystemBusLink::post(std::function<void(QDBusConnection* connection)> job) {
  startThread();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.emplace_back([shared = shared_, job = std::move(job)] {
      if (!shared->connect(Clock::now() + kSystemBusCallBound)) return job(nullptr);
      QDBusConnection connection(shared->name);
      job(&connection);
    });
  }
  shared_->wake.notify_all();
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
