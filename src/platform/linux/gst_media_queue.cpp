// SPDX-License-Identifier: MIT
#include "platform/linux/gst_media_queue.h"

#include <algorithm>
#include <utility>

#include "runtime/trail.h"

namespace otboy::linux_backend::gst_media {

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

void Shared::awaitSound(const std::string& path) {
  if (sounds.size() >= kSoundsKept) {
    std::erase_if(sounds, [](const auto& entry) {
      return entry.second.sound.state != PlaybackSound::State::Unknown;
    });
  }
  sounds[path] = Awaited{};
}

void Shared::tellSound(const std::string& path, std::optional<unsigned> run, PlaybackSound sound) {
  const auto found = sounds.find(path);
  if (found == sounds.end() || found->second.sound.state != PlaybackSound::State::Unknown) {
    return;
  }
  if (run && found->second.run != run) return;
  found->second.sound = std::move(sound);
}

void Shared::tellEnded(const std::string& path, unsigned run, const std::string& error) {
  const auto found = sounds.find(path);
  if (found == sounds.end()) return;
  // The worker plays it afresh: its word comes from that play.
  if (found->second.tookOverReady && found->second.run == run && !error.empty()) return;
  const bool played = found->second.sinkPlaying && error.empty();
  tellSound(
      path, run,
      played ? PlaybackSound{PlaybackSound::State::Sounding, {}}
             : PlaybackSound{PlaybackSound::State::Failed, error.empty() ? kEndedSilent : error});
}

void Shared::tellSinkPlaying(const std::string& path, unsigned run) {
  const auto found = sounds.find(path);
  if (found == sounds.end() || found->second.sound.state != PlaybackSound::State::Unknown ||
      found->second.run != run || found->second.sinkPlaying) {
    return;
  }
  found->second.sinkPlaying = Clock::now();
}

bool Shared::listening() const {
  return std::any_of(sounds.begin(), sounds.end(), [](const auto& entry) {
    return entry.second.sound.state == PlaybackSound::State::Unknown && entry.second.sinkPlaying;
  });
}

namespace {

bool readiness(const Job& job) {
  return job.kind == Job::Kind::Prepare || job.kind == Job::Kind::Release;
}

}  // namespace

// The end of a run goes before the commands still waiting: a play that came
// after the end then starts the file again instead of being taken for one that
// changes nothing, and the ended playback gives its stream back at once.
void Shared::push(Job job) {
  {
    std::lock_guard lock(mutex);
    auto at = jobs.end();
    // The latest word on the ready file is all that counts: a worker held up
    // in the sound server never finds a pile of them.
    // (A release of one file only leaves the readying of another be.)
    if (readiness(job) && !jobs.empty() && readiness(jobs.back()) &&
        (job.kind == Job::Kind::Prepare || job.path.empty() || job.path == jobs.back().path)) {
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

}  // namespace otboy::linux_backend::gst_media
