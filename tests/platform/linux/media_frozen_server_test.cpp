// SPDX-License-Identifier: MIT
// The sound server stops answering (SIGSTOP, as a hung server or a suspended
// session does): media commands and the tone must come back at once or within the
// tone's bound, and nothing may break when the server wakes or the service ends.
// Run under tests/support/sound_server.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "media_fixtures.h"
#include "media_sound_check.h"
#include "platform/linux/gst_media_commands.h"
#include "platform/linux/sound_tone.h"

namespace otboy::test {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class FrozenServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(soundMonitor().empty()) << "run under tests/support/sound_server.sh";
    server_ = soundServerPid();
    ASSERT_GT(server_, 0) << "the private sound server is not found";
    ASSERT_FALSE(wav_.empty());
  }
  void TearDown() override {
    if (server_ > 0) ::kill(server_, SIGCONT);
  }
  void freeze() { ASSERT_EQ(::kill(server_, SIGSTOP), 0); }
  void thaw() { ASSERT_EQ(::kill(server_, SIGCONT), 0); }

  pid_t server_ = -1;
  MediaFixtures fixtures_;
  std::filesystem::path wav_ = fixtures_.wav("a.WAV", 1.0);
};

TEST_F(FrozenServer, TheAlarmsPassesAndTheToneComeBackAndItRecoversAfterwards) {
  auto media = linux_backend::makeGstMediaCommands();
  auto tone = linux_backend::makeSoundServerTone();
  freeze();

  const auto start = Clock::now();
  for (int pass = 0; pass < 10; ++pass) media->mciExecute("play " + wav_.string());
  const double passes = secondsSince(start);
  const auto toneStart = Clock::now();
  EXPECT_EQ(tone->Beep(1000, 5000), 0) << "a tone no one heard counted as played";
  const double beep = secondsSince(toneStart);
  std::cerr << "frozen server: ten passes " << passes << " s, Beep " << beep << " s\n";
  // The alarm's further steps (hang-up, shutdown) wait for these. Bounds that only a
  // wait for the frozen server passes (a stuck state change is given up after 2 s, a
  // tone that waited would take its 5 s), with room for a loaded machine.
  EXPECT_LT(passes, 2.0) << "the passes waited for a server that does not answer";
  EXPECT_LT(beep, 3.0) << "the tone waited for a server that does not answer";
  // Nothing sounds, and the service does not say otherwise.
  const PlaybackSound sound =
      media->waitForSound("play " + wav_.string(), start + std::chrono::seconds(3));
  EXPECT_NE(sound.state, PlaybackSound::State::Sounding);
  std::cerr << "frozen server: the file's sound "
            << (sound.state == PlaybackSound::State::Failed ? "failed: " + sound.reason
                                                            : std::string("unknown"))
            << "\n";

  // A preview while it is still frozen does not hold up the caller either.
  const auto preview = Clock::now();
  media->mciExecute("stop " + wav_.string());
  media->mciExecute("play " + wav_.string());
  EXPECT_LT(secondsSince(preview), 2.0);

  // Awake again: the pipelines left behind finish on their own, and sound comes again.
  thaw();
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  auto later = linux_backend::makeGstMediaCommands();
  EXPECT_EQ(later->mciExecute("play " + wav_.string()), 0);
  EXPECT_TRUE(recorder.waitFor([](const Recording& r) { return r.soundSeconds(kLoud) >= 0.5; }));
  EXPECT_NE(tone->Beep(1000, 300), 0);
}

TEST_F(FrozenServer, EndingTheServiceWhileFrozenReturnsAndLeavesNothingToCrashLater) {
  auto media = linux_backend::makeGstMediaCommands();
  freeze();
  media->mciExecute("play " + wav_.string());

  const auto start = Clock::now();
  media.reset();
  EXPECT_LT(secondsSince(start), 3.0) << "the end of the program waited for the frozen server";

  thaw();
  // The worker left behind wakes and cleans up after the service has gone.
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

}  // namespace
}  // namespace otboy::test
