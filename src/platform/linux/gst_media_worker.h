// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/gst_bounded_calls.h"
#include "platform/linux/gst_media_queue.h"
#include "platform/linux/gst_playback.h"

namespace otboy::linux_backend::gst_media {

// A state change takes milliseconds; one that has not come back by then is stuck
// (a video sink on a display connection that died, a sound server that froze).
constexpr auto kStateChangeBound = std::chrono::seconds(2);
// Playbacks set aside stuck; while this many hang, no new one is made.
constexpr int kHangingMost = 8;

// The media service's one thread: it owns every playback and carries out the
// queued jobs in order, each state change within a bound.
class Worker {
 public:
  explicit Worker(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // Until a Quit job; then closes every playback and tells `closed`.
  void run();

 private:
  struct Kept {
    // Shared with a state change that may be left hanging on a thread of its own.
    std::shared_ptr<GstPlayback> playback;
    uint64_t lastUse = 0;
    Clock::time_point touched;  // its last command or end of run
  };
  using Playbacks = std::map<std::string, Kept>;

  // What prepare made ready, until a command takes it over or it is released.
  struct Ready {
    std::string path;
    bool built = false;  // its playback was built for it (else it was there, stopped)
    unsigned run = 0;
    // The file the path named then: another one there at the play, or this one
    // changed, is not what is ready.
    FileIdentity identity;
  };

  void carryOut(const Job& job);
  void playAfresh(Playbacks::iterator at, const std::string& why);
  void use(Kept& kept);
  std::optional<Clock::time_point> nextIdleEnd() const;
  void closeIdle();
  bool readyIsStale(const std::string& path) const;
  void prepare(const std::string& path);
  void releaseReady(const std::string& path = {});
  std::shared_ptr<GstPlayback> open(const std::string& path);
  void started(const std::string& path, GstPlayback& playback, bool wasSounding, int64_t from);
  void listen();
  void finished(const Job& job);
  std::optional<bool> change(Playbacks::iterator at, Verb verb, bool (*stateChange)(GstPlayback&),
                             bool refuseOnHang = true);
  void close(Playbacks::iterator at);
  void failed(Verb verb, const std::string& path, GstPlayback& playback);
  void refuse(const std::string& path, const std::string& why, Verb verb = Verb::Play);
  void failedToSound(const std::string& path, const std::string& why);
  void remember(const std::string& path, bool forget);
  void keepFew(const std::string& keep);
  Playbacks::iterator leastRecentlyUsed(const std::string& keep);

  static std::string seconds(std::chrono::milliseconds bound);
  static void trailUnprepared(const std::string& path, const std::string& why);
  // The state changes, as BoundedCalls runs them.
  static bool preparing(GstPlayback& playback);
  static bool playing(GstPlayback& playback);
  static bool pausing(GstPlayback& playback);
  static bool stopping(GstPlayback& playback);

  std::shared_ptr<Shared> shared_;
  Playbacks playbacks_;
  std::optional<Ready> ready_;
  // The run of the latest play that took over what was ready, until it ends.
  struct TakenOver {
    std::string path;
    unsigned run = 0;
  };
  std::optional<TakenOver> takenOver_;
  // The file whose readying was asked for last and failed, or was the user's own.
  std::optional<std::string> unready_;
  BoundedCalls calls_;
  uint64_t uses_ = 0;
};

}  // namespace otboy::linux_backend::gst_media
