// SPDX-License-Identifier: MIT
// Keeping awake as logind's inhibitor lock: the lock lasts as long as the file
// descriptor logind hands out stays open, so holding it is keeping that open.
// Asked for over a connection of its own, on the window thread (sd-bus): when
// logind answers at once, as it does, pressing OK wakes no other thread of the
// program. Only a request left unanswered at its bound is handed to a thread
// of its own, which waits for the late answer and closes a late lock.

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

using Clock = std::chrono::steady_clock;

// How long one look at the connection may wait before the windows are painted.
constexpr auto kSlice = std::chrono::milliseconds(10);
// A given-up request is waited for this long at most before its connection goes.
constexpr auto kLateBound = std::chrono::minutes(2);

const char* const kNoReply = "org.freedesktop.DBus.Error.NoReply";
const char* const kDisconnected = "org.freedesktop.DBus.Error.Disconnected";

// One Inhibit call on a connection of its own. Touched by one thread at a
// time: the window thread, or the late-answer thread once it was handed over.
struct Request {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  std::atomic<bool> settled{false};
  std::atomic<bool> givenUp{false};
  int lock = -1;
  std::string errorName;
  std::string errorMessage;

  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() {
    if (lock >= 0) ::close(lock);
    sd_bus_slot_unref(slot);
    // Closed without flushing: nothing here may wait for the bus.
    if (bus) sd_bus_close_unref(bus);
  }

  void fail(const char* name, const std::string& message) {
    errorName = name;
    errorMessage = message;
    settled = true;
  }

  static int answered(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* request = static_cast<Request*>(self);
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
      request->fail(error->name ? error->name : kNoReply, error->message ? error->message : "");
      return 0;
    }
    int fd = -1;
    if (sd_bus_message_read(reply, "h", &fd) > 0 && fd >= 0 && !request->givenUp) {
      // The message owns its descriptor: the lock is a copy of our own.
      request->lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    request->settled = true;
    return 0;
  }

  // Handles what the connection has for it, waiting at most `wait` for more.
  void pump(std::chrono::microseconds wait) {
    const auto until = Clock::now() + wait;
    while (!settled) {
      const int worked = sd_bus_process(bus, nullptr);
      if (worked < 0) return fail(kDisconnected, "The system bus is not reachable");
      if (worked > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
      if (left.count() <= 0) return;
      sd_bus_wait(bus, static_cast<uint64_t>(left.count()));
    }
  }

  // Whether the call is still in this process, unsent: then it can bring no lock.
  bool unsent() {
    uint64_t queued = 0;
    return sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued > 0;
  }
};

std::unique_ptr<Request> ask(const std::string& why) {
  auto request = std::make_unique<Request>();
  // DBUS_SYSTEM_BUS_ADDRESS, when set, names the system bus (as for every service).
  const int opened = sd_bus_open_system(&request->bus);
  if (opened < 0) {
    request->bus = nullptr;
    request->fail(kDisconnected, "The system bus is not reachable");
    return request;
  }
  // Idle too: some desktops end the session or blank and lock on idle as well.
  const int sent = sd_bus_call_method_async(
      request->bus, &request->slot, "org.freedesktop.login1", "/org/freedesktop/login1",
      "org.freedesktop.login1.Manager", "Inhibit", &Request::answered, request.get(), "ssss",
      "sleep:idle", "Отбой", why.c_str(), "block");
  if (sent < 0) request->fail(kDisconnected, "The system bus is not reachable");
  return request;
}

// Waits for a given-up request's late answer, so that a lock it brings is
// closed at once instead of lying unread at the connection all night.
void awaitLateAnswer(std::shared_ptr<Request> request) {
  std::thread([request] {
    const auto until = Clock::now() + kLateBound;
    while (!request->settled && Clock::now() < until) {
      request->pump(std::chrono::milliseconds(100));
    }
    if (request->lock >= 0) {
      ::close(request->lock);
      request->lock = -1;
    }
    // Settled for the window thread's sake even when never answered: the
    // connection goes now, and with it any answer still to come.
    request->settled = true;
  }).detach();
}

class LogindKeepAwake : public KeepAwake {
 public:
  LogindKeepAwake(std::shared_ptr<SystemBusLink> link, ServiceWait wait)
      : link_(std::move(link)), wait_(std::move(wait)) {}
  ~LogindKeepAwake() override { release(); }
  LogindKeepAwake(const LogindKeepAwake&) = delete;
  LogindKeepAwake& operator=(const LogindKeepAwake&) = delete;

  bool hold(const std::string& why) override {
    if (lock_ >= 0 && why == why_) return true;
    // The old lock goes first: never two, even for a moment.
    release();
    // An earlier request that logind has not answered may still bring a lock:
    // no second one meanwhile. The caller asks again later.
    if (late_ && !late_->settled) return false;
    late_.reset();

    std::unique_ptr<Request> request = ask(why);
    // A bus that left the last call unanswered gets the shorter bound, as the
    // other services give it.
    const auto bound = link_->silent() ? kSilentBusBound : kSystemBusCallBound;
    const auto deadline = Clock::now() + bound;
    if (!request->settled) {
      wait_(
          [&request, deadline] {
            request->pump(std::chrono::duration_cast<std::chrono::microseconds>(
                std::min<Clock::duration>(kSlice, deadline - Clock::now())));
            return request->settled.load();
          },
          deadline);
    }
    link_->setSilent(!request->settled || request->errorName == kNoReply);
    if (!request->settled) {
      request->givenUp = true;
      if (!request->unsent()) {
        late_ = std::shared_ptr<Request>(std::move(request));
        awaitLateAnswer(late_);
      }
      report(
          kNoReply,
          "logind not reachable: " + std::string(kNoReply) + ": The system bus gave no answer in " +
              QString::number(static_cast<double>(bound.count()) / 1000.0, 'g', 3).toStdString() +
              " s");
      return false;
    }
    if (request->errorName.empty()) {
      if (request->lock >= 0) {
        lock_ = std::exchange(request->lock, -1);
        why_ = why;
        if (!reported_.empty()) writeTrail("keep-awake", "logind gave the lock at a later try");
        reported_.clear();
        return true;
      }
      report("no lock", "logind gave no lock");
      return false;
    }
    const QDBusMessage error = QDBusMessage::createError(
        QString::fromStdString(request->errorName), QString::fromStdString(request->errorMessage));
    report(request->errorName,
           (isUnreachable(error) ? "logind not reachable: " : "logind refused: ") +
               request->errorName + ": " + request->errorMessage);
    return false;
  }

  void release() override {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
  }

 private:
  // Once for each new kind of failure: the hold is tried again at every tick.
  void report(const std::string& kind, const std::string& failure) {
    if (kind == reported_) return;
    reported_ = kind;
    writeTrail(
        "keep-awake",
        failure + " (the computer may go to sleep before the time; tried again while armed)");
  }

  std::shared_ptr<SystemBusLink> link_;  // for what it knows of the bus's silence
  ServiceWait wait_;
  std::shared_ptr<Request> late_;  // given up on, its answer awaited elsewhere
  int lock_ = -1;
  std::string why_;
  std::string reported_;
};

}  // namespace

std::unique_ptr<KeepAwake> makeLogindKeepAwake(std::shared_ptr<SystemBusLink> bus) {
  if (!bus) bus = std::make_shared<SystemBusLink>();
  ServiceWait wait = bus->wait();
  return std::make_unique<LogindKeepAwake>(std::move(bus), std::move(wait));
}

}  // namespace otboy::linux_backend
