// SPDX-License-Identifier: MIT
// Which playbacks the worker keeps built, and for how long.
#include <malloc.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <string>

#include "platform/linux/gst_media_worker.h"

namespace otboy::linux_backend::gst_media {

namespace {

// Playbacks kept for a later play although stopped or at their end (they then
// hold no stream of the sound server, only memory); the least recently used go.
constexpr size_t kIdleKept = 8;
// ... and for this long at most: a play soon after (the user's PLAY after STOP)
// finds its playback built, the alarm's played file does not keep its memory.
constexpr auto kIdleFor = std::chrono::seconds(10);
// Playbacks kept at all: more at once are no use to a listener, and every one that
// sounds or is paused holds one of the few streams the sound server gives a sink.
constexpr size_t kKept = 32;

}  // namespace

// Closes the least recently used playbacks beyond the caps; never `keep`.
void Worker::keepFew(const std::string& keep) {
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

Worker::Playbacks::iterator Worker::leastRecentlyUsed(const std::string& keep) {
  auto oldest = playbacks_.end();
  for (auto it = playbacks_.begin(); it != playbacks_.end(); ++it) {
    if (it->first != keep &&
        (oldest == playbacks_.end() || it->second.lastUse < oldest->second.lastUse)) {
      oldest = it;
    }
  }
  return oldest;
}

void Worker::use(Kept& kept) {
  kept.lastUse = ++uses_;
  kept.touched = Clock::now();
}

std::optional<Clock::time_point> Worker::nextIdleEnd() const {
  std::optional<Clock::time_point> end;
  for (const auto& [path, kept] : playbacks_) {
    if (!kept.playback->stopped()) continue;
    const Clock::time_point at = kept.touched + kIdleFor;
    if (!end || at < *end) end = at;
  }
  return end;
}

// Playbacks left stopped for a while go with all they built (the decoders, a
// MIDI file's sound font), and the heap they used is given back to the system.
void Worker::closeIdle() {
  const auto now = Clock::now();
  bool closed = false;
  for (auto it = playbacks_.begin(); it != playbacks_.end();) {
    const auto next = std::next(it);
    if (it->second.playback->stopped() && now - it->second.touched >= kIdleFor) {
      close(it);
      closed = true;
    }
    it = next;
  }
  if (closed) malloc_trim(0);
}

}  // namespace otboy::linux_backend::gst_media
