// SPDX-License-Identifier: MIT
// Calls that hang (a state change stuck in a sink) are left to their own thread
// and never hold up the calls after them.
#include "platform/linux/gst_bounded_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace otboy::linux_backend {
namespace {

using namespace std::chrono_literals;

// Tells when it is destroyed, and on which thread.
class Held {
 public:
  explicit Held(std::promise<std::thread::id>& gone) : gone_(gone) {}
  ~Held() { gone_.set_value(std::this_thread::get_id()); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  std::promise<std::thread::id>& gone_;
};

TEST(BoundedCalls, AHangingCallIsLeftBehindAndTheNextOneRuns) {
  BoundedCalls calls;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> gone;
  std::future<std::thread::id> goneOn = gone.get_future();
  std::promise<std::thread::id> hung;

  EXPECT_FALSE(calls.run(
      [released, held = std::make_shared<Held>(gone), &hung] {
        hung.set_value(std::this_thread::get_id());
        released.wait();
      },
      200ms));
  EXPECT_EQ(calls.hanging(), 1);
  const std::thread::id hungOn = hung.get_future().get();

  bool ran = false;
  std::thread::id ranOn;
  EXPECT_TRUE(calls.run(
      [&] {
        ran = true;
        ranOn = std::this_thread::get_id();
      },
      10s));
  EXPECT_TRUE(ran);
  EXPECT_NE(ranOn, hungOn) << "a fresh thread";
  EXPECT_NE(ranOn, std::this_thread::get_id());

  // Released at last: it ends, and what it held goes with it on its own thread.
  release.set_value();
  ASSERT_EQ(goneOn.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(goneOn.get(), hungOn);
  for (int i = 0; i < 1000 && calls.hanging() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls.hanging(), 0);
}

TEST(BoundedCalls, CallsThatReturnShareOneThreadInOrder) {
  BoundedCalls calls;
  std::vector<int> order;
  std::thread::id first;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(calls.run(
        [&, i] {
          if (i == 0) first = std::this_thread::get_id();
          EXPECT_EQ(std::this_thread::get_id(), first);
          order.push_back(i);
        },
        10s));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(calls.hanging(), 0);
}

}  // namespace
}  // namespace otboy::linux_backend
