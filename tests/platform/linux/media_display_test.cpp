// A video file on a display: its picture shows in a window and its sound reaches
// the sink. Run under xvfb-run and tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "media_fixtures.h"
#include "media_sound_check.h"
#include "platform/linux/gst_media_commands.h"

namespace otboy::test {
namespace {

// The windows on the display, as xwininfo lists them.
std::string windowTree() {
  std::string tree;
  FILE* pipe = popen("xwininfo -root -tree 2>/dev/null", "r");
  if (pipe == nullptr) return tree;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) tree.append(chunk, got);
  pclose(pipe);
  return tree;
}

TEST(VideoOnADisplay, ShowsThePictureAndPlaysTheSound) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_FALSE(soundMonitor().empty()) << "run under tests/support/sound_server.sh";
  MediaFixtures fixtures;
  const auto avi = fixtures.avi("a.AVI");
  ASSERT_FALSE(avi.empty());
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  ASSERT_EQ(windowTree().find("160x120"), std::string::npos) << "a picture-sized window already";
  auto media = linux_backend::makeGstMediaCommands();

  EXPECT_EQ(media->mciExecute("play " + avi.string()), 0);

  // The picture's window, at the picture's size, while it plays.
  EXPECT_TRUE(recorder.waitFor(
      [](const Recording&) { return windowTree().find("160x120") != std::string::npos; }));
  ASSERT_TRUE(recorder.waitFor(
      [](const Recording& r) { return !r.sounds(kLoud).empty() && r.quietAtEnd(kLoud) >= 0.5; }));
  EXPECT_NEAR(recorder.recording().soundSeconds(kLoud), 1.02, 0.1);
}

}  // namespace
}  // namespace otboy::test
