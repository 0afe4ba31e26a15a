// SPDX-License-Identifier: MIT
// A display is named but cannot be opened (a stale DISPLAY, say): video files
// still play their sound, and nothing tries the console's own video outputs.
// Run under tests/support/sound_server.sh with DISPLAY and WAYLAND_DISPLAY dead.
#include <gtest/gtest.h>

#include <cstdlib>

#include "media_fixtures.h"
#include "media_sound_check.h"
#include "platform/linux/gst_media_commands.h"

namespace otboy::test {
namespace {

TEST(DeadDisplay, VideoFilePlaysItsSound) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "registered with a dead DISPLAY";
  ASSERT_FALSE(soundMonitor().empty()) << "run under tests/support/sound_server.sh";
  MediaFixtures fixtures;
  const auto avi = fixtures.avi("a.AVI");
  ASSERT_FALSE(avi.empty());
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  auto media = linux_backend::makeGstMediaCommands();

  EXPECT_EQ(media->mciExecute("play " + avi.string()), 0);

  ASSERT_TRUE(recorder.waitFor(
      [](const Recording& r) { return !r.sounds(kLoud).empty() && r.quietAtEnd(kLoud) >= 0.35; }));
  EXPECT_NEAR(recorder.recording().soundSeconds(kLoud), 1.02, 0.1);
}

}  // namespace
}  // namespace otboy::test
