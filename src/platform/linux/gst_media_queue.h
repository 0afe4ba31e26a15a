// SPDX-License-Identifier: MIT
#pragma once

// What the media service's front (gst_media_commands.cpp) and its worker
// (gst_media_worker.cpp) share: the queue of jobs and what is known of each
// play's sound.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/media_commands.h"
#include "runtime/media_command_text.h"

namespace otboy::linux_backend::gst_media {

using Clock = std::chrono::steady_clock;
using Verb = MediaVerb;

// A path whose playback just failed is refused at once for this long, so that the
// alarm's ten passes in a row do not try a broken file or a dead server ten times.
constexpr auto kRememberFailure = std::chrono::seconds(3);
// Sound outcomes kept for waitForSound beyond those still unknown.
constexpr size_t kSoundsKept = 64;
// A run that reached its end without its audio sink ever playing: no sound in it.
constexpr const char* kEndedSilent = "it ended without sound";

const char* verbText(Verb verb);
void trailFailure(Verb verb, const std::string& path, const std::string& why);

// What the worker is asked to do: a user's command, or what a playback told of
// the end of one of its runs.
struct Job {
  // Prepare and Release: the alarm's file made ready ahead of its play, and let go
  // (Release with a path: only if that is the file made ready).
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
    // A run that took over a readied playback: should it fail, the worker plays
    // the file afresh instead of telling the failure.
    bool tookOverReady = false;
  };
  std::map<std::string, Awaited> sounds;
  bool done = false;

  // The calls below but push() are made with `mutex` held.

  // A play of `path` is on its way: its sound is not known yet.
  void awaitSound(const std::string& path);
  // Tells the sound of `path`'s latest play, if that is still unknown and (when
  // `run` is given) the play started that run.
  void tellSound(const std::string& path, std::optional<unsigned> run, PlaybackSound sound);
  // `path`'s run ended (at the end of the stream when `error` is empty). One that
  // played to its end sounded, if only for a moment, though nobody heard it begin.
  void tellEnded(const std::string& path, unsigned run, const std::string& error);
  // The audio sink of `path`'s latest play began playing in `run`.
  void tellSinkPlaying(const std::string& path, unsigned run);
  // Whether the worker has a first sample to listen for.
  bool listening() const;

  // Queues a job of the worker's or the service's own; takes `mutex`.
  void push(Job job);
};

}  // namespace otboy::linux_backend::gst_media
