// SPDX-License-Identifier: MIT
#include "platform/linux/gst_media_commands.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/gst_media_queue.h"
#include "platform/linux/gst_media_worker.h"
#include "platform/linux/gst_playback.h"
#include "platform/linux/gst_runtime.h"
#include "runtime/media_command_text.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

using namespace gst_media;

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;

// Commands waiting behind one the sound server holds up; more are refused.
constexpr size_t kQueued = 1024;
// How long the end of the program waits for the worker to close its playbacks.
constexpr auto kCloseWait = std::chrono::seconds(2);

// Commands are checked here and carried out in order by one worker thread that
// owns every pipeline: a state change may block inside the sound sink for as long
// as the sound server does, and the caller is the window's thread.
class GstMediaCommands : public MediaCommandService {
 public:
  explicit GstMediaCommands(ServiceWait wait) : wait_(std::move(wait)) {}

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

  PlaybackSound waitForSound(const std::string& localeCommand,
                             std::chrono::steady_clock::time_point until) override {
    const MediaCommandText<char> command = parseMediaCommand(localeCommand);
    if (command.verb != Verb::Play || command.path.empty()) {
      return PlaybackSound{PlaybackSound::State::Failed, "not a play command"};
    }
    const auto told = [&]() -> std::optional<PlaybackSound> {
      std::lock_guard lock(shared_->mutex);
      const auto found = shared_->sounds.find(command.path);
      if (found == shared_->sounds.end()) {
        return PlaybackSound{PlaybackSound::State::Failed, "never played"};
      }
      if (found->second.sound.state == PlaybackSound::State::Unknown) return std::nullopt;
      return found->second.sound;
    };
    wait_([&] { return told().has_value(); }, until);
    return told().value_or(PlaybackSound{});
  }

  void prepare(const std::string& localeCommand) override {
    const MediaCommandText<char> command = parseMediaCommand(localeCommand);
    if (command.verb != Verb::Play || command.path.empty()) return;
    // GStreamer starts on the worker: this minute the window need not wait for it.
    push(Job{Job::Kind::Prepare, Verb::Play, command.path});
  }

  void releasePrepared() override {
    if (!worker_.joinable()) return;
    push(Job{Job::Kind::Release});
  }

  int32_t mciExecute(const std::string& localeCommand) override {
    // In the locale's 8-bit encoding, which is also the file system's: a name
    // that is not valid in that encoding still names its file.
    const MediaCommandText<char> command = parseMediaCommand(localeCommand);
    if (command.verb == Verb::Unknown) {
      // A text of any length may come: the trail shows its start.
      writeTrail("media", trailQuoted(localeCommand.substr(0, 200)) + ": not a command");
      return kFailed;
    }
    if (command.path.empty()) {
      trailFailure(command.verb, command.path, "no file named");
      return kFailed;
    }
    if (command.verb == Verb::Play && !readableNonEmptyFile(command.path)) {
      refused(command, "no such file, or empty, or not readable");
      // What was made ready of it is of no use now, and holds the sound server's probe.
      if (worker_.joinable()) shared_->push(Job{Job::Kind::Release, Verb::Play, command.path});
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
        // Its failure was said then: the alarm's further passes are refused unsaid.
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
    if (command.verb == Verb::Play) {
      shared_->known.insert(command.path);
      shared_->awaitSound(command.path);
    }
    shared_->jobs.push_back(Job{Job::Kind::Command, command.verb, command.path});
    lock.unlock();
    shared_->wake.notify_one();
    return kDone;
  }

 private:
  // One refusal is one line: the same refusal of the same command again within a
  // moment (the alarm's further passes) is not said again.
  void refused(const MediaCommandText<char>& command, const std::string& why) {
    std::string said = std::string(verbText(command.verb)) + '\n' + command.path + '\n' + why;
    const auto now = Clock::now();
    if (said == lastRefusal_ && now - lastRefusalAt_ < kRememberFailure) return;
    const auto moment = std::chrono::duration_cast<std::chrono::seconds>(kRememberFailure);
    trailFailure(command.verb, command.path,
                 why + "; the same asked again within " + std::to_string(moment.count()) +
                     " s is refused without another line");
    lastRefusal_ = std::move(said);
    lastRefusalAt_ = now;
  }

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

  // A job of the service's own: never refused for the queue's length, as at
  // most one of them waits at the queue's end.
  void push(Job job) {
    std::unique_lock lock(shared_->mutex);
    if (!worker_.joinable()) worker_ = std::thread([shared = shared_] { Worker(shared).run(); });
    lock.unlock();
    shared_->push(std::move(job));
  }

  ServiceWait wait_;
  std::string lastRefusal_;
  Clock::time_point lastRefusalAt_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread worker_;
};

}  // namespace

std::unique_ptr<MediaCommandService> makeGstMediaCommands(ServiceWait wait) {
  return std::make_unique<GstMediaCommands>(wait ? std::move(wait) : plainWait());
}

}  // namespace otboy::linux_backend
