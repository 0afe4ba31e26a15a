// SPDX-License-Identifier: MIT
#include "platform/linux/gst_bounded_calls.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace otboy::linux_backend {

// One thread and the call it carries out. Shared with the thread, so that a thread
// left hanging finds it still there when it wakes.
struct BoundedCalls::Lane {
  std::mutex mutex;
  std::condition_variable given;
  std::condition_variable returned;
  std::function<void()> call;
  bool busy = false;  // a call given that has not returned yet
  bool quit = false;
  bool abandoned = false;
  std::thread thread;

  static void serve(const std::shared_ptr<Lane>& lane,
                    const std::shared_ptr<std::atomic<int>>& hanging) {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock lock(lane->mutex);
        lane->given.wait(lock, [&] { return lane->quit || lane->call; });
        if (!lane->call) return;
        call = std::move(lane->call);
        lane->call = nullptr;
      }
      call();
      call = nullptr;
      {
        std::lock_guard lock(lane->mutex);
        lane->busy = false;
        if (lane->abandoned) {
          --*hanging;
          return;
        }
      }
      lane->returned.notify_all();
    }
  }
};

BoundedCalls::BoundedCalls() : hanging_(std::make_shared<std::atomic<int>>(0)) {}

BoundedCalls::~BoundedCalls() {
  if (lane_ == nullptr) return;
  {
    std::lock_guard lock(lane_->mutex);
    lane_->quit = true;
  }
  lane_->given.notify_all();
  lane_->thread.join();
}

bool BoundedCalls::run(std::function<void()> call, std::chrono::milliseconds bound) {
  if (lane_ == nullptr) {
    auto lane = std::make_shared<Lane>();
    try {
      lane->thread = std::thread([lane, hanging = hanging_] { Lane::serve(lane, hanging); });
    } catch (const std::system_error&) {
      // No thread to spare: unbounded, as before there was a bound at all.
      call();
      return true;
    }
    lane_ = std::move(lane);
  }
  std::unique_lock lock(lane_->mutex);
  lane_->call = std::move(call);
  lane_->busy = true;
  lane_->given.notify_one();
  if (lane_->returned.wait_for(lock, bound, [&] { return !lane_->busy; })) return true;
  lane_->abandoned = true;
  ++*hanging_;
  lane_->thread.detach();
  lock.unlock();
  lane_.reset();
  return false;
}

}  // namespace otboy::linux_backend
