// SPDX-License-Identifier: MIT
// The worker's readying of the alarm's file ahead of its play: made ready, let
// go, and given up at the play when the file or the sound server changed.
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/gst_media_worker.h"
#include "platform/linux/gst_runtime.h"
#include "runtime/trail.h"

namespace otboy::linux_backend::gst_media {

// What was ready failed at its play (the sound server it was ready for went
// away or restarted meanwhile): said once, and the file played as it would have
// been without the readying.
void Worker::playAfresh(Playbacks::iterator at, const std::string& why) {
  const std::string path = at->first;
  takenOver_.reset();
  writeTrail("media", "prepare " + trailQuoted(path) + ": what was ready failed at the play (" +
                          (why.empty() ? std::string("the player would not start") : why) +
                          "); played afresh");
  // Stopped within the bound, it gives back its sound server connection; the new
  // player must not share the one that died. The play comes next, once the
  // caller has let go of the old player too.
  if (change(at, Verb::Stop, &stopping, false)) close(playbacks_.find(path));
  std::lock_guard lock(shared_->mutex);
  shared_->known.insert(path);
  const auto awaited = shared_->sounds.find(path);
  // Whatever the ready player's failure said, the word comes from the fresh play.
  if (awaited != shared_->sounds.end() &&
      awaited->second.sound.state != PlaybackSound::State::Sounding) {
    awaited->second = Shared::Awaited{};
  }
  shared_->jobs.push_front(Job{Job::Kind::Command, Verb::Play, path});
}

// Makes `path`'s playback ready to play, built if need be; one that is paused
// or playing already is the user's and stays as it is.
void Worker::prepare(const std::string& path) {
  // Asked again at every check: what is ready stays, unless the file changed.
  if (ready_ && ready_->path == path && !readyIsStale(path)) return;
  // Asked again at every check: one that failed is said once, not at each.
  if (unready_ == path) return;
  releaseReady();
  unready_ = path;
  auto found = playbacks_.find(path);
  if (found != playbacks_.end() && !found->second.playback->stopped()) return;
  // Taken before the player opens it: whatever changes from here on is seen at the play.
  const std::optional<FileIdentity> identity = openedFileIdentity(path);
  if (!identity) {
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
  use(found->second);
  ready_ = Ready{path, built, found->second.playback->run(), *identity};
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

bool Worker::readyIsStale(const std::string& path) const {
  return !ready_ || ready_->path != path || presentFileIdentity(path) != ready_->identity;
}

// Gives back what prepare made ready (only if it is `path`'s, when given) and no
// command has taken over: a playback built for it is closed, one that was there
// stopped is stopped again.
void Worker::releaseReady(const std::string& path) {
  if (!path.empty() && ready_ && ready_->path != path) return;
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

}  // namespace otboy::linux_backend::gst_media
