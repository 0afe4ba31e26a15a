// SPDX-License-Identifier: MIT
// The alarm's file made ready before its time: its decoders loaded, nothing at
// the sound server while it waits, the whole file heard from its start once
// played, and given back when let go.
// Heard at the sink of a private PulseAudio; run under tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_commands_fixture.h"
#include "runtime/trail.h"

namespace otboy::test {
namespace {

using std::chrono::seconds;

struct ReadyType {
  const char* name;
  fs::path Files::*file;
  double seconds;  // of sound in the file
  double tolerance;
  double threshold;
  const char* decoder;  // the GStreamer plugin that decodes it
};

bool mapped(const std::string& library) {
  return commandOutput("cat /proc/" + std::to_string(getpid()) + "/maps").find(library) !=
         std::string::npos;
}

// Long enough for any decoder here to load (the MIDI sound font takes longest).
constexpr auto kReadyWithin = std::chrono::milliseconds(1500);

void PrintTo(const ReadyType& type, std::ostream* out) {
  *out << type.name;
}

class EachTypeMadeReady : public MediaCommands, public ::testing::WithParamInterface<ReadyType> {};

// While ready its decoder is loaded and the sound server has nothing of it; long
// after, the play sounds the whole file, from its start, once.
TEST_P(EachTypeMadeReady, IsSilentUntilPlayedThenSoundsWhole) {
  const ReadyType& type = GetParam();
  const std::string command = "play " + (files().*type.file).string();
  const bool loadedBefore = mapped(type.decoder);

  media_->prepare(command);
  std::this_thread::sleep_for(kReadyWithin);
  if (!loadedBefore) {
    EXPECT_TRUE(mapped(type.decoder)) << type.decoder << " not loaded";
  }
  // The sink asks the sound server what it takes through a stream that never plays.
  EXPECT_EQ(soundServerStreams(), corkedSoundServerStreams()) << "a stream playing while ready";
  // As from the minute before the time: the play must not wait for as long again.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  EXPECT_EQ(recorder_.recording().soundSeconds(kQuiet), 0) << "heard while only ready";

  for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(send(command), 0);
  const PlaybackSound sound =
      media_->waitForSound(command, std::chrono::steady_clock::now() + seconds(3));
  EXPECT_EQ(sound.state, PlaybackSound::State::Sounding) << sound.reason;
  ASSERT_TRUE(waitForEnd(1, type.threshold));
  const std::vector<Span> sounds = recorder_.recording().sounds(type.threshold);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].length(), type.seconds, type.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    FileList, EachTypeMadeReady,
    ::testing::Values(ReadyType{"WAV", &Files::wav, 1.0, 0.1, kLoud, "libgstwavparse"},
                      ReadyType{"MP3", &Files::mp3, 1.0, 0.1, kLoud, "libgstmpg123"},
                      ReadyType{"AVI", &Files::avi, 1.02, 0.1, kLoud, "libgstavi"},
                      ReadyType{"wma", &Files::wma, 1.02, 0.1, kLoud, "libgstlibav"},
                      ReadyType{"mid", &Files::midi, 1.0, 0.4, kQuiet, "libgstfluidsynthmidi"}),
    [](const auto& test) { return std::string(test.param.name); });

// Let go, it is gone: a play afterwards builds it afresh and sounds it whole.
TEST_F(MediaCommands, ReleasedAPlayLaterStillSoundsWhole) {
  const std::string command = "play " + files().wav.string();
  media_->prepare(command);
  std::this_thread::sleep_for(kReadyWithin);
  media_->releasePrepared();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  EXPECT_EQ(send(command), 0);
  ASSERT_TRUE(waitForEnd());
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud), 1.0, 0.1);
}

// The user paused the very file in the media window: it stays as it is, and the
// alarm's play resumes it where it was, as it would without the readying.
TEST_F(MediaCommands, AFileTheUserPausedIsUsedAsItIsNeverReplaced) {
  const std::string command = "play " + files().longWav.string();
  ASSERT_EQ(send(command), 0);
  ASSERT_TRUE(waitForSound(0.5));
  ASSERT_EQ(send("pause", files().longWav), 0);
  ASSERT_TRUE(waitForQuiet(0.4));

  media_->prepare(command);
  media_->releasePrepared();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(soundServerStreams(), 1) << "the paused playback was closed or doubled";

  EXPECT_EQ(send(command), 0);
  ASSERT_TRUE(waitForEnd(2));
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[0].length() + sounds[1].length(), 2.0, 0.15) << "not resumed where it was";
}

// As after a try in the media window: played, stopped, then made ready. The alarm
// plays it whole from its start.
TEST_F(MediaCommands, AFileTheUserPlayedAndStoppedIsMadeReadyFromItsStart) {
  const std::string command = "play " + files().longWav.string();
  ASSERT_EQ(send(command), 0);
  ASSERT_TRUE(waitForSound(0.3));
  ASSERT_EQ(send("stop", files().longWav), 0);
  ASSERT_TRUE(waitForQuiet(0.4));
  const double tried = recorder_.recording().soundSeconds(kLoud);

  media_->prepare(command);
  std::this_thread::sleep_for(kReadyWithin);
  EXPECT_EQ(soundServerStreams(), corkedSoundServerStreams());
  EXPECT_EQ(send(command), 0);
  ASSERT_TRUE(waitForEnd(2));
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud) - tried, 2.0, 0.15);
}

// What the user's play takes over in the last minute is the user's: the release
// that follows leaves it sounding.
TEST_F(MediaCommands, APlayTakesOverWhatWasReadyAndTheReleaseLeavesItSounding) {
  const std::string command = "play " + files().longWav.string();
  media_->prepare(command);
  ASSERT_EQ(send(command), 0);
  media_->releasePrepared();
  ASSERT_TRUE(waitForEnd());
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud), 2.0, 0.15);
}

// A file that cannot be made ready says so in the trail; the alarm's play later
// does what it would have done (here: fails, and says so too).
TEST_F(MediaCommands, AFileThatCannotBeMadeReadyIsSaidAndPlayedAsItWouldBe) {
  const fs::path broken = files().fixtures.raw("broken.WAV", std::string(4000, 'x'));
  const std::string command = "play " + broken.string();
  setTrailSink(&seeTrail);
  media_->prepare(command);
  const auto said = [](const std::string& part) {
    std::lock_guard lock(seenTrail().mutex);
    for (const std::string& line : seenTrail().lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  };
  const std::string unpreparedLine = "media: prepare \"" + broken.string() + "\": ";
  const bool unprepared = recorder_.waitFor([&](const Recording&) { return said(unpreparedLine); });
  // Asked again at each check of the last minute, it is said once.
  media_->prepare(command);
  media_->prepare(command);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto times = [&](const std::string& part) {
    std::lock_guard lock(seenTrail().mutex);
    return std::count_if(
        seenTrail().lines.begin(), seenTrail().lines.end(),
        [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_EQ(times(unpreparedLine), 1);
  EXPECT_EQ(send(command), 0) << "refused for the readying's failure";
  const PlaybackSound sound =
      media_->waitForSound(command, std::chrono::steady_clock::now() + seconds(5));
  const bool playFailureSaid = recorder_.waitFor(
      [&](const Recording&) { return said("media: play \"" + broken.string() + "\": "); });
  setTrailSink(nullptr);
  EXPECT_TRUE(unprepared);
  EXPECT_EQ(sound.state, PlaybackSound::State::Failed);
  EXPECT_TRUE(playFailureSaid) << "the play's own failure";
}

}  // namespace
}  // namespace otboy::test
