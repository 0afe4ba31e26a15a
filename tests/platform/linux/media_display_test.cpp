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

// The id of the picture's window, as xwininfo lists it; empty when none.
std::string pictureWindow() {
  const std::string tree = windowTree();
  const size_t at = tree.find("160x120");
  if (at == std::string::npos) return {};
  const size_t line = tree.rfind('\n', at);
  const size_t id = tree.find("0x", line == std::string::npos ? 0 : line);
  if (id == std::string::npos || id > at) return {};
  return tree.substr(id, tree.find(' ', id) - id);
}

// Killing the picture's window from outside (xkill) closes the sink's connection to
// the display: Xlib would end the process there, and the night's alarm with it.
TEST(VideoOnADisplay, AWindowKilledFromOutsideEndsNothingButThePicture) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  MediaFixtures fixtures;
  const auto avi = fixtures.avi("a.AVI");
  const auto wav = fixtures.wav("after.WAV", 0.5);
  ASSERT_FALSE(avi.empty());
  ASSERT_FALSE(wav.empty());
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  auto media = linux_backend::makeGstMediaCommands();

  ASSERT_EQ(media->mciExecute("play " + avi.string()), 0);
  std::string window;
  ASSERT_TRUE(
      recorder.waitFor([&](const Recording&) { return !(window = pictureWindow()).empty(); }));
  testing::internal::CaptureStderr();
  ASSERT_EQ(std::system(("xdotool windowkill " + window).c_str()), 0);

  // Still here: the file plays out, and a later command plays too.
  ASSERT_TRUE(recorder.waitFor(
      [](const Recording& r) { return !r.sounds(kLoud).empty() && r.quietAtEnd(kLoud) >= 0.5; }));
  const double before = recorder.recording().soundSeconds(kLoud);
  EXPECT_EQ(media->mciExecute("play " + wav.string()), 0);
  EXPECT_TRUE(
      recorder.waitFor([&](const Recording& r) { return r.soundSeconds(kLoud) >= before + 0.4; }));
  const std::string trail = testing::internal::GetCapturedStderr();
  EXPECT_NE(trail.find("video: "), std::string::npos) << trail;
}

}  // namespace
}  // namespace otboy::test
