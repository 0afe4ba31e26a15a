// With no sound server to reach (PULSE_SERVER names a socket nobody listens on),
// nothing may pretend to have sounded, nor wait for a sound that cannot come.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "media_fixtures.h"
#include "platform/linux/gst_media_commands.h"
#include "platform/linux/sound_tone.h"

namespace otboy::test {
namespace {

TEST(NoSoundServer, PlayFailsEveryTime) {
  ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "registered with a dead PULSE_SERVER";
  MediaFixtures fixtures;
  const auto wav = fixtures.wav("a.WAV", 1.0);
  const auto mp3 = fixtures.mp3("a.MP3", 1.0);
  ASSERT_FALSE(wav.empty());
  ASSERT_FALSE(mp3.empty());
  auto media = linux_backend::makeGstMediaCommands();

  EXPECT_NE(media->mciExecute("play " + wav.string()), 0);
  EXPECT_NE(media->mciExecute("play " + wav.string()), 0);
  EXPECT_NE(media->mciExecute("pause " + wav.string()), 0);
  EXPECT_NE(media->mciExecute("play " + mp3.string()), 0);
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
