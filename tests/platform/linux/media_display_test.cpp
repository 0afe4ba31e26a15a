// SPDX-License-Identifier: MIT
// A video file on a display: its picture shows in a window and its sound reaches
// the sink. Run under xvfb-run and tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "media_sound_check.h"
#include "platform/linux/gst_media_commands.h"

namespace otboy::test {
namespace {

// The windows on the display, as xwininfo lists them.
std::string windowTree() {
  return commandOutput("xwininfo -root -tree 2>/dev/null");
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

// Made ready before the alarm, a video opens no window until its play.
TEST(VideoOnADisplay, MadeReadyItShowsNoWindowUntilPlayed) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_FALSE(soundMonitor().empty()) << "run under tests/support/sound_server.sh";
  MediaFixtures fixtures;
  const auto avi = fixtures.avi("ready.AVI");
  ASSERT_FALSE(avi.empty());
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  auto media = linux_backend::makeGstMediaCommands();
  const std::string command = "play " + avi.string();

  media->prepare(command);
  ASSERT_TRUE(recorder.waitFor([](const Recording&) { return corkedSoundServerStreams() == 1; }))
      << "never made ready";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(windowTree().find("160x120"), std::string::npos) << "a window while only ready";

  EXPECT_EQ(media->mciExecute(command), 0);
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

// Killed while it plays, then stopped (as the media window's STOP does): the stop
// may never come back from the video sink, whose streaming thread hangs on the dead
// connection. The commands after it must not wait behind it.
TEST(VideoOnADisplay, AStopStuckOnAKilledWindowHoldsUpNoLaterSound) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  MediaFixtures fixtures;
  const auto avi = fixtures.avi("long.AVI", 4);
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
  ASSERT_TRUE(recorder.waitFor([](const Recording& r) { return r.soundSeconds(kLoud) >= 0.3; }));
  testing::internal::CaptureStderr();
  ASSERT_EQ(std::system(("xdotool windowkill " + window).c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(media->mciExecute("stop " + avi.string()), 0);

  ASSERT_TRUE(recorder.waitFor([](const Recording& r) { return r.quietAtEnd(kLoud) >= 0.5; }));
  const size_t before = recorder.recording().sounds(kLoud).size();
  EXPECT_EQ(media->mciExecute("play " + wav.string()), 0);
  const PlaybackSound sound = media->waitForSound(
      "play " + wav.string(), std::chrono::steady_clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(sound.state, PlaybackSound::State::Sounding) << sound.reason;
  EXPECT_TRUE(recorder.waitFor([&](const Recording& r) {
    return r.sounds(kLoud).size() > before && r.quietAtEnd(kLoud) >= 0.35;
  })) << "nothing sounded after the stop";
  const std::string trail = testing::internal::GetCapturedStderr();
  // The stop that hung is said, with the file it was for.
  EXPECT_NE(trail.find(" media: stop \"" + avi.string() + "\": the player did not answer"),
            std::string::npos)
      << trail;
  // The player set aside gives its sound server stream back all the same.
  EXPECT_TRUE(recorder.waitFor([](const Recording&) { return soundServerStreams() == 0; }))
      << soundServerStreams() << " streams left";
}

// What xprop reads of the window's properties, one line each.
std::string property(const std::string& window, const std::string& name,
                     const std::string& format = "") {
  const std::string command =
      "xprop -id " + window + (format.empty() ? "" : " -f " + name + " " + format) + " " + name;
  return commandOutput(command);
}

// The picture's window is the program's: named after the file (in UTF-8, as a
// window manager shows it), with the program's icon at each size it has.
TEST(VideoOnADisplay, TheWindowIsTitledWithTheFileAndCarriesTheProgramsIcon) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  MediaFixtures fixtures;
  const auto avi = fixtures.avi("утро.avi");
  ASSERT_FALSE(avi.empty());
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());
  auto media = linux_backend::makeGstMediaCommands();

  ASSERT_EQ(media->mciExecute("play " + avi.string()), 0);
  std::string window;
  ASSERT_TRUE(
      recorder.waitFor([&](const Recording&) { return !(window = pictureWindow()).empty(); }));
  // Dressed just after the sink maps it.
  EXPECT_TRUE(recorder.waitFor([&](const Recording&) {
    return property(window, "_NET_WM_NAME").find("\"утро.avi\"") != std::string::npos;
  })) << property(window, "_NET_WM_NAME");
  EXPECT_EQ(property(window, "WM_NAME"), "WM_NAME(UTF8_STRING) = \"утро.avi\"\n");
  EXPECT_EQ(property(window, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"утро.avi\"\n");

  // Width, height and the pixels of each image; the first pixels of the 16 by 16
  // one as the program's own PNG has them (a transparent corner, then its picture).
  const std::string icon = property(window, "_NET_WM_ICON", "32c '=$0+'");
  std::vector<unsigned long> cardinals;
  for (size_t at = icon.find('='); at != std::string::npos; at = icon.find(',', at)) {
    cardinals.push_back(std::strtoul(icon.c_str() + at + 1, nullptr, 10));
    ++at;
  }
  std::vector<unsigned long> sizes;
  for (size_t at = 0; at + 1 < cardinals.size(); at += 2 + cardinals[at] * cardinals[at + 1]) {
    sizes.push_back(cardinals[at]);
    EXPECT_EQ(cardinals[at], cardinals[at + 1]);
  }
  EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48})) << icon.substr(0, 200);
  ASSERT_GT(cardinals.size(), 2u + 256u);
  size_t opaque = 0;
  for (size_t i = 2; i < 2 + 256; ++i) opaque += cardinals[i] >> 24 == 0xff;
  EXPECT_GT(opaque, 64u) << "a picture, not an empty icon";
}

}  // namespace
}  // namespace otboy::test
