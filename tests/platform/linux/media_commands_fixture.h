// SPDX-License-Identifier: MIT
#pragma once

// What the tests of mciExecute share: the fixtures, a fresh service per test and a
// recorder at the private PulseAudio's sink. Run under tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "media_sound_check.h"
#include "platform/linux/gst_media_commands.h"

namespace otboy::test {

namespace fs = std::filesystem;

// The trail's lines, written from either of the media service's threads: set
// seeTrail as the trail's sink.
struct SeenTrail {
  std::mutex mutex;
  std::vector<std::string> lines;
};

inline SeenTrail& seenTrail() {
  static SeenTrail seen;
  return seen;
}

inline void seeTrail(std::string_view line) {
  std::lock_guard lock(seenTrail().mutex);
  seenTrail().lines.emplace_back(line);
}

// The lines seen that name `path` in quotes.
inline std::vector<std::string> linesNaming(const fs::path& path) {
  std::lock_guard lock(seenTrail().mutex);
  std::vector<std::string> naming;
  for (const std::string& line : seenTrail().lines) {
    if (line.find("\"" + path.string() + "\"") != std::string::npos) naming.push_back(line);
  }
  return naming;
}

// Every fixture a test here plays, made once.
struct Files {
  MediaFixtures fixtures;
  fs::path wav = fixtures.wav("a.WAV", 1.0);
  fs::path longWav = fixtures.wav("long.WAV", 2.0);
  fs::path shortWav = fixtures.wav("short.WAV", 0.3);
  fs::path mp3 = fixtures.mp3("a.MP3", 1.0);
  fs::path avi = fixtures.avi("a.AVI");
  fs::path wma = fixtures.wma("a.wma");
  fs::path midi = fixtures.midi("a.mid");
};

inline Files& files() {
  static Files made;
  return made;
}

class MediaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(soundMonitor().empty()) << "run under tests/support/sound_server.sh";
    ASSERT_TRUE(recorder_.running()) << "parec does not record from the sink's monitor";
  }
  int32_t send(const std::string& text) { return media_->mciExecute(text); }
  int32_t send(const std::string& verb, const fs::path& path) {
    return send(verb + " " + path.string());
  }

  // Refused at once, or (when only the decoder or the sound server can tell) refused
  // when sent again a moment later, as the alarm's further passes send it.
  bool refusedNowOrSoon(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (send(text) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until sound has come and then been quiet for a while.
  bool waitForEnd(size_t sounds = 1, double threshold = kLoud) {
    return recorder_.waitFor([=](const Recording& r) {
      return r.sounds(threshold).size() >= sounds && r.quietAtEnd(threshold) >= 0.35;
    });
  }
  bool waitForSound(double seconds) {
    return recorder_.waitFor([=](const Recording& r) { return r.soundSeconds(kLoud) >= seconds; });
  }
  bool waitForQuiet(double seconds) {
    return recorder_.waitFor([=](const Recording& r) { return r.quietAtEnd(kLoud) >= seconds; });
  }

  SinkRecorder recorder_;
  std::unique_ptr<MediaCommandService> media_ = linux_backend::makeGstMediaCommands();
};

}  // namespace otboy::test
