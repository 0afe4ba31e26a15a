// SPDX-License-Identifier: MIT
#include "platform/linux/gst_media_commands.h"

#include <algorithm>
#include <atomic>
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
#include <vector>

#include "platform/linux/gst_bounded_calls.h"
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
// A state change takes milliseconds; one that has not come back by then is stuck
// (a video sink on a display connection that died, a sound server that froze).
constexpr auto kStateChangeBound = std::chrono::seconds(2);
// Playbacks set aside stuck; while this many hang, no new one is made.
constexpr int kHangingMost = 8;
// Sound outcomes kept for waitForSound beyond those still unknown.
constexpr size_t kSoundsKept = 64;
// From its audio sink's start, how often and for how long the worker looks
// whether a run's first samples are out.
constexpr auto kListenEvery = std::chrono::milliseconds(5);
constexpr auto kListenAtMost = std::chrono::seconds(2);
// The sink's position is the sound server's clock as the client reckons it, which
// runs ahead of what the server has mixed by up to a block of its own: a run
// counts as heard once that much more of it has been played out.
constexpr std::chrono::nanoseconds kHeardAfter = std::chrono::milliseconds(50);
// A run that reached its end without its audio sink ever playing: no sound in it.
constexpr const char* kEndedSilent = "it ended without sound";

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
  writeTrail("media", std::string(verbText(verb)) + " " + trailQuoted(path) + ": " + why);
}

std::string seconds(std::chrono::milliseconds bound) {
  return std::to_string(bound.count() / 1000) + " s";
}

// What the worker is asked to do: a user's command, or what a playback told of
// the end of one of its runs.
struct Job {
  // Prepare and Release: the alarm's file made ready ahead of its play, and let go.
  enum class Kind { Command, Finished, Prepare, Release, Quit };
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
  // What became of the sound of each path's latest play, for waitForSound.
  struct Awaited {
    PlaybackSound sound;
    std::optional<unsigned> run;  // the playback's run, once the worker has started it
    int64_t from = 0;             // where in the file that run started
    // Since when its audio sink plays: from then on the worker listens for the
    // first samples played out.
    std::optional<Clock::time_point> sinkPlaying;
  };
  std::map<std::string, Awaited> sounds;
  bool done = false;

  // A play of `path` is on its way: its sound is not known yet.
  void awaitSound(const std::string& path) {
    if (sounds.size() >= kSoundsKept) {
      std::erase_if(sounds, [](const auto& entry) {
        return entry.second.sound.state != PlaybackSound::State::Unknown;
      });
    }
    sounds[path] = Awaited{};
  }
  // Tells the sound of `path`'s latest play, if that is still unknown and (when
  // `run` is given) the play started that run.
  void tellSound(const std::string& path, std::optional<unsigned> run, PlaybackSound sound) {
    const auto found = sounds.find(path);
    if (found == sounds.end() || found->second.sound.state != PlaybackSound::State::Unknown) {
      return;
    }
    if (run && found->second.run != run) return;
    found->second.sound = std::move(sound);
  }
  // `path`'s run ended (at the end of the stream when `error` is empty). One that
  // played to its end sounded, if only for a moment, though nobody heard it begin.
  void tellEnded(const std::string& path, unsigned run, const std::string& error) {
    const auto found = sounds.find(path);
    const bool played = found != sounds.end() && found->second.sinkPlaying && error.empty();
    tellSound(
        path, run,
        played ? PlaybackSound{PlaybackSound::State::Sounding, {}}
               : PlaybackSound{PlaybackSound::State::Failed, error.empty() ? kEndedSilent : error});
  }
  // The audio sink of `path`'s latest play began playing in `run`.
  void tellSinkPlaying(const std::string& path, unsigned run) {
    const auto found = sounds.find(path);
    if (found == sounds.end() || found->second.sound.state != PlaybackSound::State::Unknown ||
        found->second.run != run || found->second.sinkPlaying) {
      return;
    }
    found->second.sinkPlaying = Clock::now();
  }
  // Whether the worker has a first sample to listen for.
  bool listening() const {
    return std::any_of(sounds.begin(), sounds.end(), [](const auto& entry) {
      return entry.second.sound.state == PlaybackSound::State::Unknown && entry.second.sinkPlaying;
    });
  }

  static bool readiness(const Job& job) {
    return job.kind == Job::Kind::Prepare || job.kind == Job::Kind::Release;
  }

  // The end of a run goes before the commands still waiting: a play that came
  // after the end then starts the file again instead of being taken for one that
  // changes nothing, and the ended playback gives its stream back at once.
  void push(Job job) {
    {
      std::lock_guard lock(mutex);
      auto at = jobs.end();
      // The latest word on the ready file is all that counts: a worker held up
      // in the sound server never finds a pile of them.
      if (readiness(job) && !jobs.empty() && readiness(jobs.back())) {
        jobs.back() = std::move(job);
        return;
      }
      if (job.kind == Job::Kind::Finished) {
        at = std::find_if(jobs.begin(), jobs.end(),
                          [](const Job& queued) { return queued.kind != Job::Kind::Finished; });
      }
      jobs.insert(at, std::move(job));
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
        while (shared_->jobs.empty()) {
          if (!shared_->listening()) {
            shared_->wake.wait(lock);
            continue;
          }
          shared_->wake.wait_for(lock, kListenEvery);
          lock.unlock();
          listen();
          lock.lock();
        }
        job = std::move(shared_->jobs.front());
        shared_->jobs.pop_front();
        if (job.kind == Job::Kind::Command) shared_->current = job;
      }
      if (job.kind == Job::Kind::Quit) break;
      switch (job.kind) {
        case Job::Kind::Command:
          carryOut(job);
          break;
        case Job::Kind::Finished:
          finished(job);
          break;
        case Job::Kind::Prepare:
          prepare(job.path);
          break;
        case Job::Kind::Release:
          releaseReady();
          break;
        case Job::Kind::Quit:
          break;
      }
      std::unique_lock lock(shared_->mutex);
      shared_->current.reset();
      // Commands in a row do not keep a first sample from being heard.
      if (shared_->listening()) {
        lock.unlock();
        listen();
      }
    }
    while (!playbacks_.empty()) close(playbacks_.begin());
    {
      std::lock_guard lock(shared_->mutex);
      shared_->done = true;
    }
    shared_->closed.notify_all();
  }

 private:
  struct Kept {
    // Shared with a state change that may be left hanging on a thread of its own.
    std::shared_ptr<GstPlayback> playback;
    uint64_t lastUse = 0;
  };
  using Playbacks = std::map<std::string, Kept>;

  void carryOut(const Job& job) {
    // Whatever was made ready for this file is the command's playback from now on.
    if (ready_ && ready_->path == job.path) ready_.reset();
    if (unready_ == job.path) unready_.reset();
    auto found = playbacks_.find(job.path);
    if (job.verb != Verb::Play) {
      if (found == playbacks_.end()) return;
      found->second.lastUse = ++uses_;
      const std::shared_ptr<GstPlayback> playback = found->second.playback;
      const std::optional<bool> done = job.verb == Verb::Pause ? change(found, job.verb, &pausing)
                                                               : change(found, job.verb, &stopping);
      if (!done) return;
      if (!*done) failed(job.verb, job.path, *playback);
      keepFew(job.path);
      return;
    }
    if (found == playbacks_.end()) {
      if (calls_.hanging() >= kHangingMost) {
        refuse(job.path, std::to_string(calls_.hanging()) +
                             " players are stuck (the sound server or the display does not "
                             "answer)");
        return;
      }
      std::shared_ptr<GstPlayback> playback = open(job.path);
      if (playback == nullptr) {
        refuse(job.path, "cannot build a player (GStreamer plugins missing?)");
        return;
      }
      found = playbacks_.emplace(job.path, Kept{std::move(playback), 0}).first;
    }
    found->second.lastUse = ++uses_;
    const std::shared_ptr<GstPlayback> playback = found->second.playback;
    const bool sounding = playback->playing() && playback->soFar().sinkPlaying;
    const int64_t from = playback->stopped() ? 0 : playback->position();
    const std::optional<bool> done = change(found, job.verb, &playing);
    if (!done) return;
    if (!*done) {
      failed(job.verb, job.path, *playback);
    } else {
      started(job.path, *playback, sounding, from);
    }
    keepFew(job.path);
  }

  // Makes `path`'s playback ready to play, built if need be; one that is paused
  // or playing already is the user's and stays as it is.
  void prepare(const std::string& path) {
    if (ready_ && ready_->path == path) return;
    // Asked again at every check: one that failed is said once, not at each.
    if (unready_ == path) return;
    releaseReady();
    unready_ = path;
    auto found = playbacks_.find(path);
    if (found != playbacks_.end() && !found->second.playback->stopped()) return;
    if (!readableNonEmptyFile(path)) {
      trailUnprepared(path, "no such file, or empty, or not readable");
      return;
    }
    if (!startGstreamer()) {
      trailUnprepared(path, "GStreamer does not start");
      return;
    }
    const bool built = found == playbacks_.end();
    if (built) {
      if (calls_.hanging() >= kHangingMost) {
        trailUnprepared(path, std::to_string(calls_.hanging()) + " players are stuck");
        return;
      }
      std::shared_ptr<GstPlayback> playback = open(path);
      if (playback == nullptr) {
        trailUnprepared(path, "cannot build a player (GStreamer plugins missing?)");
        return;
      }
      found = playbacks_.emplace(path, Kept{std::move(playback), 0}).first;
    }
    found->second.lastUse = ++uses_;
    ready_ = Ready{path, built, found->second.playback->run()};
    unready_.reset();
    const std::shared_ptr<GstPlayback> playback = found->second.playback;
    const std::optional<bool> done = change(found, Verb::Play, &preparing, false);
    if (!done) {
      // Set aside with its playback, which took what was ready along.
      unready_ = path;
      trailUnprepared(path, "the player did not answer within " + seconds(kStateChangeBound));
      return;
    }
    if (!*done) {
      std::string why = playback->takeError();
      trailUnprepared(path, why.empty() ? "the player would not start" : why);
      releaseReady();
      unready_ = path;
      return;
    }
    keepFew(path);
  }

  // Gives back what prepare made ready and no command has taken over: a playback
  // built for it is closed, one that was there stopped is stopped again.
  void releaseReady() {
    unready_.reset();
    if (!ready_) return;
    const Ready ready = *std::exchange(ready_, std::nullopt);
    const auto found = playbacks_.find(ready.path);
    if (found == playbacks_.end()) return;
    if (ready.built) {
      close(found);
    } else {
      change(found, Verb::Stop, &stopping, false);
    }
  }

  static void trailUnprepared(const std::string& path, const std::string& why) {
    writeTrail("media", "prepare " + trailQuoted(path) + ": " + why +
                            "; the alarm's play starts it as it would have");
  }

  static bool preparing(GstPlayback& playback) { return playback.prepare(); }
  static bool playing(GstPlayback& playback) { return playback.play(); }
  static bool pausing(GstPlayback& playback) { return playback.pause(); }
  static bool stopping(GstPlayback& playback) {
    playback.stop();
    return true;
  }

  // A playback whose word reaches the shared state for as long as that lives.
  std::shared_ptr<GstPlayback> open(const std::string& path) {
    std::weak_ptr<Shared> weak = shared_;
    return GstPlayback::open(
        path,
        [weak, path](unsigned run, const std::string& error) {
          if (auto shared = weak.lock()) {
            {
              std::lock_guard lock(shared->mutex);
              shared->tellEnded(path, run, error);
            }
            shared->push(Job{Job::Kind::Finished, Verb::Play, path, run, error});
          }
        },
        [weak, path](unsigned run) {
          if (auto shared = weak.lock()) {
            {
              std::lock_guard lock(shared->mutex);
              shared->tellSinkPlaying(path, run);
            }
            shared->wake.notify_one();
          }
        });
  }

  // What the play just carried out has come to, or the run that will tell it.
  void started(const std::string& path, GstPlayback& playback, bool wasSounding, int64_t from) {
    const GstPlayback::RunSoFar soFar = playback.soFar();
    std::lock_guard lock(shared_->mutex);
    if (wasSounding) {
      shared_->tellSound(path, std::nullopt, PlaybackSound{PlaybackSound::State::Sounding, {}});
    } else if (soFar.ended) {
      shared_->tellSound(path, std::nullopt,
                         PlaybackSound{PlaybackSound::State::Failed,
                                       soFar.error.empty() ? kEndedSilent : soFar.error});
    } else {
      const auto awaited = shared_->sounds.find(path);
      if (awaited != shared_->sounds.end() &&
          awaited->second.sound.state == PlaybackSound::State::Unknown) {
        awaited->second.run = soFar.run;
        awaited->second.from = from;
        if (soFar.sinkPlaying) awaited->second.sinkPlaying = Clock::now();
      }
    }
  }

  // The runs whose audio sink plays: sounding once the sound server has played
  // out samples of them. Not heard within a while, they are no longer listened
  // for (the bound of whoever waits has passed long before).
  void listen() {
    struct Candidate {
      std::string path;
      unsigned run;
      int64_t from;
    };
    std::vector<Candidate> candidates;
    {
      std::lock_guard lock(shared_->mutex);
      const auto now = Clock::now();
      for (auto& [path, awaited] : shared_->sounds) {
        if (awaited.sound.state != PlaybackSound::State::Unknown || !awaited.sinkPlaying) continue;
        if (now - *awaited.sinkPlaying > kListenAtMost) {
          awaited.sinkPlaying.reset();
          continue;
        }
        candidates.push_back(Candidate{path, *awaited.run, awaited.from});
      }
    }
    for (const Candidate& candidate : candidates) {
      const auto found = playbacks_.find(candidate.path);
      if (found == playbacks_.end()) continue;
      GstPlayback& playback = *found->second.playback;
      if (playback.run() != candidate.run ||
          !playback.heardBeyond(candidate.from + kHeardAfter.count())) {
        continue;
      }
      std::lock_guard lock(shared_->mutex);
      shared_->tellSound(candidate.path, candidate.run,
                         PlaybackSound{PlaybackSound::State::Sounding, {}});
    }
  }

  void finished(const Job& job) {
    auto found = playbacks_.find(job.path);
    if (found == playbacks_.end()) return;
    const std::shared_ptr<GstPlayback> playback = found->second.playback;
    // Told of a run that a stop has ended already.
    if (playback->run() != job.run || playback->stopped()) return;
    // The user's playback that was left as it was is over: it may be readied now.
    if (unready_ == job.path) unready_.reset();
    if (ready_ && ready_->path == job.path && ready_->run == job.run) {
      // Failed while being made ready: the play at the alarm is left to try afresh.
      trailUnprepared(job.path, job.error.empty() ? kEndedSilent : job.error);
      releaseReady();
      unready_ = job.path;
      return;
    }
    if (!change(found, Verb::Stop, &stopping)) return;
    if (!job.error.empty()) {
      remember(job.path, false);
      trailFailure(Verb::Play, job.path, job.error);
    }
    keepFew(job.path);
  }

  // Carries out a state change of the playback at `at` within the bound, with its
  // result. One that hangs is left to its thread with the playback, which is set
  // aside: forgotten here and never touched again; should the change ever return,
  // that thread closes it. Then nullopt.
  // `refuseOnHang`: a command's playback that hangs has its path refused for a moment.
  std::optional<bool> change(Playbacks::iterator at, Verb verb, bool (*stateChange)(GstPlayback&),
                             bool refuseOnHang = true) {
    auto result = std::make_shared<std::atomic<bool>>(false);
    const bool returned = calls_.run(
        [playback = at->second.playback, result, stateChange] { *result = stateChange(*playback); },
        kStateChangeBound);
    if (returned) return result->load();
    const std::string path = at->first;
    playbacks_.erase(at);
    if (ready_ && ready_->path == path) ready_.reset();
    if (!refuseOnHang) return std::nullopt;
    refuse(path,
           "the player did not answer within " + seconds(kStateChangeBound) +
               " (the display or the sound server is stuck); set aside",
           verb);
    return std::nullopt;
  }

  // Closes a playback, within the bound like any state change.
  void close(Playbacks::iterator at) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->known.erase(at->first);
    }
    if (ready_ && ready_->path == at->first) ready_.reset();
    std::shared_ptr<GstPlayback> playback = std::move(at->second.playback);
    playbacks_.erase(at);
    calls_.run([playback = std::move(playback)]() mutable { playback.reset(); }, kStateChangeBound);
  }

  void failed(Verb verb, const std::string& path, GstPlayback& playback) {
    std::string why = playback.takeError();
    if (why.empty()) why = "the player would not start";
    remember(path, false);
    if (verb == Verb::Play) failedToSound(path, why);
    trailFailure(verb, path, why);
  }

  // A command that cannot be carried out: said in the trail, the path refused for a
  // moment and its playback forgotten.
  void refuse(const std::string& path, const std::string& why, Verb verb = Verb::Play) {
    remember(path, true);
    if (verb == Verb::Play) failedToSound(path, why);
    trailFailure(verb, path, why);
  }

  // The latest play of `path` will not sound (a pause or stop that fails says
  // nothing of a play queued behind it).
  void failedToSound(const std::string& path, const std::string& why) {
    std::lock_guard lock(shared_->mutex);
    shared_->tellSound(path, std::nullopt, PlaybackSound{PlaybackSound::State::Failed, why});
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
      close(victim);
    }
  }

  Playbacks::iterator leastRecentlyUsed(const std::string& keep) {
    auto oldest = playbacks_.end();
    for (auto it = playbacks_.begin(); it != playbacks_.end(); ++it) {
      if (it->first != keep &&
          (oldest == playbacks_.end() || it->second.lastUse < oldest->second.lastUse)) {
        oldest = it;
      }
    }
    return oldest;
  }

  // What prepare made ready, until a command takes it over or it is released.
  struct Ready {
    std::string path;
    bool built = false;  // its playback was built for it (else it was there, stopped)
    unsigned run = 0;
  };

  std::shared_ptr<Shared> shared_;
  Playbacks playbacks_;
  std::optional<Ready> ready_;
  // The file whose readying was asked for last and failed, or was the user's own.
  std::optional<std::string> unready_;
  BoundedCalls calls_;
  uint64_t uses_ = 0;
};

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
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread worker_;
};

}  // namespace

std::unique_ptr<MediaCommandService> makeGstMediaCommands(ServiceWait wait) {
  return std::make_unique<GstMediaCommands>(wait ? std::move(wait) : plainWait());
}

}  // namespace otboy::linux_backend
