// SPDX-License-Identifier: MIT
// Playing, pausing and stopping, heard at the sink of a private PulseAudio.
// Run under tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "media_commands_fixture.h"
#include "platform/linux/sound_tone.h"

namespace otboy::test {
namespace {

TEST_F(MediaCommands, TenPlaysInARowAreOnePlayback) {
  for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(send("play", files().wav), 0) << pass;

  ASSERT_TRUE(waitForEnd());
  const Recording heard = recorder_.recording();
  const std::vector<Span> sounds = heard.sounds(kLoud);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].length(), 1.0, 0.1);
  // Copies started a little apart would add up to a louder or beating sound.
  const auto [lowest, highest] = heard.blockPeakRange(sounds[0]);
  EXPECT_GT(lowest, 0.4);
  EXPECT_LT(highest, 0.6);
  EXPECT_NEAR(heard.frequency(sounds[0]), 440, 2);
}

TEST_F(MediaCommands, PlayWhilePlayingChangesNothing) {
  ASSERT_EQ(send("play", files().wav), 0);
  ASSERT_TRUE(waitForSound(0.4));

  for (int pass = 0; pass < 9; ++pass) EXPECT_EQ(send("play", files().wav), 0) << pass;

  ASSERT_TRUE(waitForEnd());
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].length(), 1.0, 0.1) << "started again";
}

TEST_F(MediaCommands, PauseSilencesAndPlayResumesWhereItWas) {
  ASSERT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForSound(0.5));

  EXPECT_EQ(send("pause", files().longWav), 0);
  ASSERT_TRUE(waitForQuiet(0.6));
  EXPECT_LT(recorder_.recording().soundSeconds(kLoud), 1.3) << "went on playing after pause";

  EXPECT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForEnd(2));
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_GE(sounds[1].start - sounds[0].end, 0.5);
  // Resumed, not started again: the two parts make up the file once.
  EXPECT_NEAR(sounds[0].length() + sounds[1].length(), 2.0, 0.15);
}

// Commands wait their turn while the worker is busy: a play that comes after a
// pause of the same file still waiting is no repeat of the play before that pause.
TEST_F(MediaCommands, APlayAfterAPauseThatStillWaitsIsCarriedOut) {
  ASSERT_EQ(send("play", files().shortWav), 0);  // keeps the worker busy meanwhile
  EXPECT_EQ(send("play", files().longWav), 0);
  EXPECT_EQ(send("pause", files().longWav), 0);
  EXPECT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForEnd());
  EXPECT_GE(recorder_.recording().soundSeconds(kLoud), 1.8)
      << "the last play was taken for a repeat: the file stayed paused";
}

TEST_F(MediaCommands, StopEndsItAndTheNextPlayStartsFromTheBeginning) {
  ASSERT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForSound(0.5));

  EXPECT_EQ(send("stop", files().longWav), 0);
  ASSERT_TRUE(waitForQuiet(0.6));
  EXPECT_LT(recorder_.recording().soundSeconds(kLoud), 1.3) << "went on playing after stop";

  EXPECT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForEnd(2));
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[1].length(), 2.0, 0.15);
}

TEST_F(MediaCommands, PlayAfterTheEndPlaysAgainFromTheBeginning) {
  ASSERT_EQ(send("play", files().wav), 0);
  ASSERT_TRUE(waitForEnd());

  EXPECT_EQ(send("play", files().wav), 0);
  ASSERT_TRUE(waitForEnd(2));
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[1].length(), 1.0, 0.1);
}

TEST_F(MediaCommands, PauseAndStopActOnlyOnTheirOwnPath) {
  ASSERT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForSound(0.3));

  EXPECT_EQ(send("stop", files().wav), 1) << "never played";
  EXPECT_EQ(send("pause", files().wav), 1) << "never played";

  ASSERT_TRUE(waitForEnd());
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud), 2.0, 0.15);
}

TEST_F(MediaCommands, DestroyingTheServiceEndsItsPlaybacks) {
  ASSERT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForSound(0.3));

  media_.reset();

  ASSERT_TRUE(waitForQuiet(0.6));
  EXPECT_LT(recorder_.recording().soundSeconds(kLoud), 1.3);
}

// The server gives a sink 256 streams; previews that were never stopped must not
// keep theirs, or at the end neither the alarm nor the tone can sound.
TEST_F(MediaCommands, PreviewsThatEndedGiveTheirStreamsBack) {
  MediaFixtures& fixtures = files().fixtures;
  const fs::path blip = fixtures.wav("previews/blip.wav", 0.05);
  ASSERT_FALSE(blip.empty());
  constexpr int kPreviews = 300;
  std::vector<fs::path> previews;
  for (int i = 0; i < kPreviews; ++i) {
    previews.push_back(fixtures.folder() / "previews" / ("p" + std::to_string(i) + ".wav"));
    fs::create_hard_link(blip, previews.back());
  }

  for (const fs::path& preview : previews) {
    EXPECT_EQ(send("play", preview), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(recorder_.waitFor([](const Recording& r) { return r.quietAtEnd(kLoud) >= 0.5; },
                                std::chrono::seconds(60)));
  EXPECT_TRUE(recorder_.waitFor([](const Recording&) { return soundServerStreams() == 0; }))
      << soundServerStreams() << " streams still open after every preview ended";

  // Counted, not placed: a sound's start is that of its 10 ms block, so an alarm
  // heard at once starts at (not after) the length the recording had when it was sent.
  const size_t previewSounds = recorder_.recording().sounds(kLoud).size();
  EXPECT_EQ(send("play", files().wav), 0);
  ASSERT_TRUE(recorder_.waitFor([previewSounds](const Recording& r) {
    return r.sounds(kLoud).size() > previewSounds && r.quietAtEnd(kLoud) >= 0.35;
  })) << "the alarm file did not sound after the previews";
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  EXPECT_EQ(sounds.size(), previewSounds + 1);
  EXPECT_NEAR(sounds.back().length(), 1.0, 0.1) << "the alarm file after the previews";
}

// The alarm as the main window sounds it: ten plays, then the tone once the media
// service says the file sounds. At the sink the file comes first.
TEST_F(MediaCommands, TheToneThatWaitsForTheFileSoundsAfterIt) {
  const fs::path file = files().fixtures.wav("alarm/first.WAV", 1.0);
  ASSERT_FALSE(file.empty());
  const auto tone = linux_backend::makeSoundServerTone();
  const std::string command = "play " + file.string();

  const auto sent = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(send(command), 0);
  const PlaybackSound sound = media_->waitForSound(command, sent + std::chrono::seconds(1));
  EXPECT_EQ(sound.state, PlaybackSound::State::Sounding) << sound.reason;
  EXPECT_NE(tone->Beep(1000, 300), 0);

  ASSERT_TRUE(waitForEnd());
  const Recording heard = recorder_.recording();
  const double fileOn = heard.onset(440, 0.1);
  const double toneOn = heard.onset(1000, 0.1);
  ASSERT_GE(fileOn, 0) << "the file did not sound";
  ASSERT_GE(toneOn, 0) << "the tone did not sound";
  std::cerr << "file at " << fileOn << " s, tone at " << toneOn << " s\n";
  EXPECT_LT(fileOn, toneOn) << "the tone came " << (fileOn - toneOn) * 1000 << " ms first";
}

TEST_F(MediaCommands, StopGivesTheStreamBackAndPlayTakesItAgain) {
  ASSERT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForSound(0.3));
  EXPECT_EQ(soundServerStreams(), 1);

  EXPECT_EQ(send("stop", files().longWav), 0);
  EXPECT_TRUE(recorder_.waitFor([](const Recording&) { return soundServerStreams() == 0; }));
  ASSERT_TRUE(waitForQuiet(0.6));

  EXPECT_EQ(send("play", files().longWav), 0);
  ASSERT_TRUE(waitForEnd(2));
  EXPECT_NEAR(recorder_.recording().sounds(kLoud).back().length(), 2.0, 0.15);
}

}  // namespace
}  // namespace otboy::test
