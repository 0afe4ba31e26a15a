// SPDX-License-Identifier: MIT
#include "platform/linux/gst_media_commands.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/gst_playback.h"
#include "platform/linux/gst_runtime.h"
#include "runtime/media_command_text.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;

// A path whose playback just failed is refused at once for this long, so that the
// alarm's ten passes in a row do not try a broken file or a dead server ten times.
constexpr auto kRememberFailure = std::chrono::seconds(3);
// Playbacks kept for a later play although stopped or at their end (they then
// hold no stream of the sound server, only memory); the least recently used go.
constexpr size_t kIdleKept = 8;
// Playbacks kept at all: more at once are no use to a listener, and every one that
// sounds or is paused holds one of the few streams the sound server gives a sink.
constexpr size_t kKept = 32;
// Commands waiting behind one the sound server holds up; more are refused.
constexpr size_t kQueued = 1024;
// How long the end of the program waits for the worker to close its playbacks.
constexpr auto kCloseWait = std::chrono::seconds(2);

using Verb = MediaVerb;

const char* verbText(Verb verb) {
  switch (verb) {
    case Verb::Play:
      return "play";
    case Verb::Pause:
      return "pause";
    case Verb::Stop:
      return "stop";
    case Verb::Unknown:
      break;
  }
  return "?";
}

void trailFailure(Verb verb, const std::string& path, const std::string& why) {
  writeTrail("media", std::string(verbText(verb)) + " \"" + path + "\": " + why);
}

// What the worker is asked to do: a user's command, or what a playback told of
// the end of one of its runs.
struct Job {
  enum class Kind { Command, Finished, Quit };
  Kind kind = Kind::Command;
  Verb verb = Verb::Unknown;
  std::string path;
  unsigned run = 0;
  std::string error;  // Finished: empty at the end of the stream
};

// Shared by the caller's side and the worker; it outlives both, so a worker left
// stuck in a frozen sound server never touches freed memory when it wakes.
struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable closed;
  std::deque<Job> jobs;
  // The command the worker is carrying out; it may be held up in the sound sink.
  std::optional<Job> current;
  // Paths with a playback (or a play on its way to make one).
  std::set<std::string> known;
  std::map<std::string, Clock::time_point> failedAt;
  bool done = false;

  void push(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }
};

class Worker {
 public:
  explicit Worker(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(shared_->mutex);
        shared_->wake.wait(lock, [&] { return !shared_->jobs.empty(); });
        job = std::move(shared_->jobs.front());
        shared_->jobs.pop_front();
        if (job.kind == Job::Kind::Command) shared_->current = job;
      }
      if (job.kind == Job::Kind::Quit) break;
      if (job.kind == Job::Kind::Command) {
        carryOut(job);
      } else {
        finished(job);
      }
      std::lock_guard lock(shared_->mutex);
      shared_->current.reset();
    }
    playbacks_.clear();
    {
      std::lock_guard lock(shared_->mutex);
      shared_->done = true;
    }
    shared_->closed.notify_all();
  }

 private:
  struct Kept {
    std::unique_ptr<GstPlayback> playback;
    uint64_t lastUse = 0;
  };

  void carryOut(const Job& job) {
    auto found = playbacks_.find(job.path);
    if (job.verb != Verb::Play) {
      if (found == playbacks_.end()) return;
      found->second.lastUse = ++uses_;
      if (job.verb == Verb::Pause) {
        if (!found->second.playback->pause()) failed(job.verb, job.path, *found->second.playback);
      } else {
        found->second.playback->stop();
      }
      keepFew(job.path);
      return;
    }
    if (found == playbacks_.end()) {
      std::weak_ptr<Shared> weak = shared_;
      const std::string path = job.path;
      auto playback = GstPlayback::open(path, [weak, path](unsigned run, const std::string& error) {
        if (auto shared = weak.lock()) {
          shared->push(Job{Job::Kind::Finished, Verb::Play, path, run, error});
        }
      });
      if (playback == nullptr) {
        remember(job.path, true);
        trailFailure(job.verb, job.path, "cannot build a player (GStreamer plugins missing?)");
        return;
      }
      found = playbacks_.emplace(job.path, Kept{std::move(playback), 0}).first;
    }
    found->second.lastUse = ++uses_;
    if (!found->second.playback->play()) failed(job.verb, job.path, *found->second.playback);
    keepFew(job.path);
  }

  void finished(const Job& job) {
    auto found = playbacks_.find(job.path);
    if (found == playbacks_.end()) return;
    GstPlayback& playback = *found->second.playback;
    // Told of a run that a stop has ended already.
    if (playback.run() != job.run || playback.stopped()) return;
    playback.stop();
    if (!job.error.empty()) {
      remember(job.path, false);
      trailFailure(Verb::Play, job.path, job.error);
    }
    keepFew(job.path);
  }

  void failed(Verb verb, const std::string& path, GstPlayback& playback) {
    std::string why = playback.takeError();
    if (why.empty()) why = "the player would not start";
    remember(path, false);
    trailFailure(verb, path, why);
  }

  void remember(const std::string& path, bool forget) {
    std::lock_guard lock(shared_->mutex);
    const auto now = Clock::now();
    std::erase_if(shared_->failedAt,
                  [&](const auto& failure) { return now - failure.second >= kRememberFailure; });
    shared_->failedAt[path] = now;
    if (forget) shared_->known.erase(path);
  }

  // Closes the least recently used playbacks beyond the caps; never `keep`.
  void keepFew(const std::string& keep) {
    for (;;) {
      size_t idle = 0;
      auto oldestIdle = playbacks_.end();
      auto oldest = playbacks_.end();
      for (auto it = playbacks_.begin(); it != playbacks_.end(); ++it) {
        if (it->first == keep) continue;
        const bool isIdle = it->second.playback->stopped();
        if (isIdle) ++idle;
        if (isIdle &&
            (oldestIdle == playbacks_.end() || it->second.lastUse < oldestIdle->second.lastUse)) {
          oldestIdle = it;
        }
        if (!it->second.playback->playing() &&
            (oldest == playbacks_.end() || it->second.lastUse < oldest->second.lastUse)) {
          oldest = it;
        }
      }
      auto victim = playbacks_.end();
      if (idle > kIdleKept) {
        victim = oldestIdle;
      } else if (playbacks_.size() > kKept) {
        victim = oldest != playbacks_.end() ? oldest : leastRecentlyUsed(keep);
      }
      if (victim == playbacks_.end()) return;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->known.erase(victim->first);
      }
      playbacks_.erase(victim);
    }
  }

  std::map<std::string, Kept>::iterator leastRecentlyUsed(const std::string& keep) {
    auto oldest = playbacks_.end();
    for (auto it = playbacks_.begin(); it != playbacks_.end(); ++it) {
      if (it->first != keep &&
          (oldest == playbacks_.end() || it->second.lastUse < oldest->second.lastUse)) {
        oldest = it;
      }
    }
    return oldest;
  }

  std::shared_ptr<Shared> shared_;
  std::map<std::string, Kept> playbacks_;
  uint64_t uses_ = 0;
};

// Commands are checked here and carried out in order by one worker thread that
// owns every pipeline: a state change may block inside the sound sink for as long
// as the sound server does, and the caller is the window's thread.
class GstMediaCommands : public MediaCommandService {
 public:
  ~GstMediaCommands() override {
    if (!worker_.joinable()) return;
    shared_->push(Job{Job::Kind::Quit});
    std::unique_lock lock(shared_->mutex);
    if (shared_->closed.wait_for(lock, kCloseWait, [&] { return shared_->done; })) {
      lock.unlock();
      worker_.join();
    } else {
      // Held up in a frozen sound server: it finishes by itself when the server
      // wakes, on state it shares, or ends with the process.
      lock.unlock();
      worker_.detach();
    }
  }

  int32_t mciExecute(const std::string& localeCommand) override {
    // In the locale's 8-bit encoding, which is also the file system's: a name
    // that is not valid in that encoding still names its file.
    const MediaCommandText<char> command = parseMediaCommand(localeCommand);
    if (command.verb == Verb::Unknown) {
      // A text of any length may come: the trail shows its start.
      writeTrail("media", "\"" + localeCommand.substr(0, 200) + "\": not a command");
      return kFailed;
    }
    if (command.path.empty()) {
      trailFailure(command.verb, command.path, "no file named");
      return kFailed;
    }
    if (command.verb == Verb::Play && !readableNonEmptyFile(command.path)) {
      trailFailure(command.verb, command.path, "no such file, or empty, or not readable");
      return kFailed;
    }
    if (!startGstreamer()) {
      trailFailure(command.verb, command.path, "GStreamer does not start");
      return kFailed;
    }

    std::unique_lock lock(shared_->mutex);
    const auto failed = shared_->failedAt.find(command.path);
    if (failed != shared_->failedAt.end()) {
      if (Clock::now() - failed->second < kRememberFailure) {
        lock.unlock();
        trailFailure(command.verb, command.path, "failed a moment ago");
        return kFailed;
      }
      shared_->failedAt.erase(failed);
    }
    if (command.verb != Verb::Play && shared_->known.count(command.path) == 0) {
      lock.unlock();
      // A playback comes into being with its first play; only then can it be paused or stopped.
      trailFailure(command.verb, command.path, "never played");
      return kFailed;
    }
    if (command.verb == Verb::Play && playIsPending(command.path)) return kDone;
    if (shared_->jobs.size() >= kQueued) {
      lock.unlock();
      trailFailure(command.verb, command.path, "the sound server holds up earlier commands");
      return kFailed;
    }
    if (!worker_.joinable()) worker_ = std::thread([shared = shared_] { Worker(shared).run(); });
    if (command.verb == Verb::Play) shared_->known.insert(command.path);
    shared_->jobs.push_back(Job{Job::Kind::Command, command.verb, command.path});
    lock.unlock();
    shared_->wake.notify_one();
    return kDone;
  }

 private:
  // A play of this path is the last thing asked for and not yet carried out: a
  // further one would change nothing (ten plays in a row are one playback).
  bool playIsPending(const std::string& path) const {
    const auto samePlay = [&](const Job& job) {
      return job.kind == Job::Kind::Command && job.verb == Verb::Play && job.path == path;
    };
    for (auto it = shared_->jobs.rbegin(); it != shared_->jobs.rend(); ++it) {
      if (it->kind != Job::Kind::Command || it->path != path) continue;
      return samePlay(*it);
    }
    return shared_->current && samePlay(*shared_->current);
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread worker_;
};

}  // namespace

std::unique_ptr<MediaCommandService> makeGstMediaCommands() {
  return std::make_unique<GstMediaCommands>();
}

}  // namespace otboy::linux_backend
