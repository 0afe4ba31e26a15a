// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace otboy {

// What the media service knows of the sound of a playback it was asked to start.
struct PlaybackSound {
  enum class State {
    Unknown,   // not (yet) known: still starting, or held up
    Sounding,  // its sound goes to the sound server
    Failed,    // it will not sound; `reason` says why
  };
  State state = State::Unknown;
  std::string reason;
};

// The media command-string service ("winmm.dll" mciExecute): one command text,
// already converted to the locale's 8-bit encoding, in; a 32-bit result out.
// Zero means the command was carried out; callers in this program never look.
// Throws RunTimeError only when the service cannot be bound at all.
class MediaCommandService {
 public:
  virtual ~MediaCommandService() = default;
  virtual int32_t mciExecute(const std::string& localeCommand) = 0;

  // The playback that the latest play command of this text (sent before) started
  // or resumed: waits until it sounds or has failed, or until `until`, and tells
  // what is known then. The windows keep painting meanwhile, as during the tone.
  virtual PlaybackSound waitForSound(const std::string& localeCommand,
                                     std::chrono::steady_clock::time_point until) = 0;

  // The alarm's file made ready shortly before its time, so that its play sounds
  // at once: the playback that the play command `localeCommand` would start is
  // built and its decoders loaded, paused before its first sample, with nothing
  // for the sound server to play and no window shown. A playback of that file
  // that exists already is used as it is. One at a time: readying another file
  // releases the first. Returns at once and never throws; a failure goes to the
  // trail, and the play then does what it does without this.
  virtual void prepare(const std::string& localeCommand) = 0;
  // Gives back what prepare built, unless a command has taken it over since.
  virtual void releasePrepared() = 0;
};

}  // namespace otboy
