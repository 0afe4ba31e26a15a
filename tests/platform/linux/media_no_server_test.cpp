// SPDX-License-Identifier: MIT
// With no sound server to reach (PULSE_SERVER names a socket nobody listens on),
// nothing may pretend to have sounded, nor wait for a sound that cannot come.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "media_fixtures.h"
#include "platform/linux/gst_media_commands.h"
#include "platform/linux/sound_tone.h"
#include "support/time_printing.h"

namespace otboy::test {
namespace {

// The first play may be taken before the worker finds no server; from then on the
// alarm's further passes, and a pause, are refused at once, and each file learns it.
TEST(NoSoundServer, PlayFailsAndTheFailureIsRememberedForTheFurtherPasses) {
  ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "registered with a dead PULSE_SERVER";
  MediaFixtures fixtures;
  const auto wav = fixtures.wav("a.WAV", 1.0);
  const auto mp3 = fixtures.mp3("a.MP3", 1.0);
  ASSERT_FALSE(wav.empty());
  ASSERT_FALSE(mp3.empty());
  auto media = linux_backend::makeGstMediaCommands();

  for (const auto& file : {wav, mp3}) {
    const std::string play = "play " + file.string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int taken = 0;
    while (media->mciExecute(play) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never refused: " << play;
      ++taken;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int pass = 0; pass < 9; ++pass) EXPECT_NE(media->mciExecute(play), 0) << pass;
    EXPECT_NE(media->mciExecute("pause " + file.string()), 0);
    std::cerr << file.filename() << ": " << taken << " plays taken before the refusal\n";
  }
}

TEST(NoSoundServer, ToneFailsAtOnce) {
  ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "registered with a dead PULSE_SERVER";
  auto tone = linux_backend::makeSoundServerTone();
  const auto start = std::chrono::steady_clock::now();

  EXPECT_EQ(tone->Beep(1000, 5000), 0);

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
      << "waited for a tone that could not sound";
}

}  // namespace
}  // namespace otboy::test
