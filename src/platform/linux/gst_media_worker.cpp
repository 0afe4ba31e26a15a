// SPDX-License-Identifier: MIT
#include "platform/linux/gst_media_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/linux/gst_runtime.h"
#include "runtime/trail.h"

namespace otboy::linux_backend::gst_media {

namespace {

// From its audio sink's start, how often and for how long the worker looks
// whether a run's first samples are out.
constexpr auto kListenEvery = std::chrono::milliseconds(5);
constexpr auto kListenAtMost = std::chrono::seconds(2);
// The sink's position is the sound server's clock as the client reckons it, which
// runs ahead of what the server has mixed by up to a block of its own: a run
// counts as heard once that much more of it has been played out.
constexpr std::chrono::nanoseconds kHeardAfter = std::chrono::milliseconds(50);

}  // namespace

std::string Worker::seconds(std::chrono::milliseconds bound) {
  return std::to_string(bound.count() / 1000) + " s";
}

void Worker::trailUnprepared(const std::string& path, const std::string& why) {
  writeTrail("media", "prepare " + trailQuoted(path) + ": " + why +
                          "; the alarm's play starts it as it would have");
}

bool Worker::preparing(GstPlayback& playback) {
  return playback.prepare();
}
bool Worker::playing(GstPlayback& playback) {
  return playback.play();
}
bool Worker::pausing(GstPlayback& playback) {
  return playback.pause();
}
bool Worker::stopping(GstPlayback& playback) {
  playback.stop();
  return true;
}

void Worker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(shared_->mutex);
      while (shared_->jobs.empty()) {
        if (!shared_->listening()) {
          const std::optional<Clock::time_point> idleEnd = nextIdleEnd();
          if (!idleEnd) {
            shared_->wake.wait(lock);
          } else if (shared_->wake.wait_until(lock, *idleEnd) == std::cv_status::timeout) {
            lock.unlock();
            closeIdle();
            lock.lock();
          }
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
        releaseReady(job.path);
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

void Worker::carryOut(const Job& job) {
  // What was made ready is the play's only while the path still names that file
  // as it was: otherwise it would sound what the path held a minute ago.
  if (job.verb == Verb::Play && ready_ && ready_->path == job.path && readyIsStale(job.path)) {
    writeTrail("media", "prepare " + trailQuoted(job.path) +
                            ": the file changed since it was made ready; played afresh");
    releaseReady();
  }
  // Whatever was made ready for this file is the command's playback from now on.
  const bool tookOverReady = job.verb == Verb::Play && ready_ && ready_->path == job.path;
  if (tookOverReady) {
    std::lock_guard lock(shared_->mutex);
    const auto awaited = shared_->sounds.find(job.path);
    if (awaited != shared_->sounds.end()) awaited->second.tookOverReady = true;
  }
  if (ready_ && ready_->path == job.path) ready_.reset();
  if (unready_ == job.path) unready_.reset();
  auto found = playbacks_.find(job.path);
  if (job.verb != Verb::Play) {
    if (found == playbacks_.end()) return;
    use(found->second);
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
  use(found->second);
  const std::shared_ptr<GstPlayback> playback = found->second.playback;
  const bool sounding = playback->playing() && playback->soFar().sinkPlaying;
  const int64_t from = playback->stopped() ? 0 : playback->position();
  const std::optional<bool> done = change(found, job.verb, &playing);
  if (!done) return;
  // What was ready may also fail during its start (its sound server gone): the
  // same as failing to start, not the file's failure.
  const GstPlayback::RunSoFar soFar = playback->soFar();
  if (tookOverReady && (!*done || (soFar.ended && !soFar.error.empty()))) {
    playAfresh(found, *done ? soFar.error : playback->takeError());
    return;
  }
  if (!*done) {
    failed(job.verb, job.path, *playback);
  } else {
    started(job.path, *playback, sounding, from);
    if (tookOverReady) takenOver_ = TakenOver{job.path, playback->run()};
  }
  keepFew(job.path);
}

std::shared_ptr<GstPlayback> Worker::open(const std::string& path) {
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
void Worker::started(const std::string& path, GstPlayback& playback, bool wasSounding,
                     int64_t from) {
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
void Worker::listen() {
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

void Worker::finished(const Job& job) {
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
  const bool wasTakenOver =
      takenOver_ && takenOver_->path == job.path && takenOver_->run == job.run;
  if (wasTakenOver) takenOver_.reset();
  if (wasTakenOver && !job.error.empty()) {
    playAfresh(found, job.error);
    return;
  }
  if (!change(found, Verb::Stop, &stopping)) return;
  found->second.touched = Clock::now();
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
std::optional<bool> Worker::change(Playbacks::iterator at, Verb verb,
                                   bool (*stateChange)(GstPlayback&), bool refuseOnHang) {
  auto result = std::make_shared<std::atomic<bool>>(false);
  const bool returned = calls_.run(
      [playback = at->second.playback, result, stateChange] { *result = stateChange(*playback); },
      kStateChangeBound);
  if (returned) return result->load();
  const std::string path = at->first;
  // Its stream at the sound server goes, whatever became of the rest of it; not
  // waited for long, as a frozen sound server would hold this up too.
  calls_.run([playback = at->second.playback] { playback->dropSound(); },
             std::chrono::milliseconds(200));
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
void Worker::close(Playbacks::iterator at) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->known.erase(at->first);
  }
  if (ready_ && ready_->path == at->first) ready_.reset();
  std::shared_ptr<GstPlayback> playback = std::move(at->second.playback);
  playbacks_.erase(at);
  calls_.run([playback = std::move(playback)]() mutable { playback.reset(); }, kStateChangeBound);
}

void Worker::failed(Verb verb, const std::string& path, GstPlayback& playback) {
  std::string why = playback.takeError();
  if (why.empty()) why = "the player would not start";
  remember(path, false);
  if (verb == Verb::Play) failedToSound(path, why);
  trailFailure(verb, path, why);
}

// A command that cannot be carried out: said in the trail, the path refused for a
// moment and its playback forgotten.
void Worker::refuse(const std::string& path, const std::string& why, Verb verb) {
  remember(path, true);
  if (verb == Verb::Play) failedToSound(path, why);
  trailFailure(verb, path, why);
}

// The latest play of `path` will not sound (a pause or stop that fails says
// nothing of a play queued behind it).
void Worker::failedToSound(const std::string& path, const std::string& why) {
  std::lock_guard lock(shared_->mutex);
  shared_->tellSound(path, std::nullopt, PlaybackSound{PlaybackSound::State::Failed, why});
}

void Worker::remember(const std::string& path, bool forget) {
  std::lock_guard lock(shared_->mutex);
  const auto now = Clock::now();
  std::erase_if(shared_->failedAt,
                [&](const auto& failure) { return now - failure.second >= kRememberFailure; });
  shared_->failedAt[path] = now;
  if (forget) shared_->known.erase(path);
}

}  // namespace otboy::linux_backend::gst_media
