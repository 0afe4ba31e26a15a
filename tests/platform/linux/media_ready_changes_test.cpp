// SPDX-License-Identifier: MIT
// The alarm's file made ready, then changed under its name before the time: the
// play sounds what the path holds then (or is refused when that is no playable
// file), and nothing of the readying stays at the sound server.
// Heard at the sink of a private PulseAudio; run under tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_commands_fixture.h"
#include "runtime/trail.h"

namespace otboy::test {
namespace {

// Long enough for the WAV's decoder to be loaded and its first output held.
constexpr auto kReadyWithin = std::chrono::milliseconds(1500);

// The alarm file `a.WAV` (1 s of 440 Hz) in a folder of its own, made ready.
struct Scene {
  fs::path folder;
  fs::path file;
  fs::path newer;  // 1.5 s of 660 Hz, beside it
};

struct Change {
  const char* name;
  void (*apply)(const Scene&);
  // What the play at the time must sound: 0 for a refused play.
  int frequency;
  double seconds;
};

void replace(const Scene& scene) {
  fs::rename(scene.newer, scene.file);
}
void rewrite(const Scene& scene) {
  // The same file (same inode), its bytes replaced.
  fs::copy_file(scene.newer, scene.file, fs::copy_options::overwrite_existing);
}
void truncateToHalf(const Scene& scene) {
  fs::resize_file(scene.file, 44 + (fs::file_size(scene.file) - 44) / 2);
}
void remove(const Scene& scene) {
  fs::remove(scene.file);
}
void empty(const Scene& scene) {
  fs::resize_file(scene.file, 0);
}
void fifo(const Scene& scene) {
  fs::remove(scene.file);
  ASSERT_EQ(::mkfifo(scene.file.c_str(), 0600), 0);
}
void renameFolder(const Scene& scene) {
  fs::rename(scene.folder, scene.folder.string() + ".old");
}

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.name;
}

class ReadiedFileChanged : public MediaCommands, public ::testing::WithParamInterface<Change> {
 protected:
  void SetUp() override {
    MediaCommands::SetUp();
    setTrailSink(&seeTrail);
  }
  void TearDown() override { setTrailSink(nullptr); }
  int streams() const { return soundServerStreams(); }
  bool streamsGone() {
    return recorder_.waitFor([&](const Recording&) { return streams() == 0; });
  }
};

TEST_P(ReadiedFileChanged, ThePlaySoundsWhatThePathHoldsAndLeavesNoStream) {
  const Change& change = GetParam();
  static int scenes = 0;
  Scene scene;
  scene.folder = files().fixtures.folder() / ("scene" + std::to_string(++scenes));
  scene.file = files().fixtures.wav(scene.folder.filename().string() + "/a.WAV", 1.0);
  scene.newer = files().fixtures.wav(scene.folder.filename().string() + "/new.WAV", 1.5, 660);
  ASSERT_FALSE(scene.file.empty());
  ASSERT_FALSE(scene.newer.empty());
  const std::string command = "play " + scene.file.string();

  media_->prepare(command);
  std::this_thread::sleep_for(kReadyWithin);
  change.apply(scene);

  // The alarm's ten passes at its time.
  int accepted = 0;
  for (int pass = 0; pass < 10; ++pass) accepted += send(command) == 0;
  if (change.frequency == 0) {
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(streamsGone()) << streams() << " streams of the readying left";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(recorder_.recording().soundSeconds(kQuiet), 0) << "the old file heard";
    // One refused play, one line, whatever the number of passes.
    const std::vector<std::string> said = linesNaming(scene.file);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find("media: play"), std::string::npos) << said[0];
    return;
  }
  EXPECT_GT(accepted, 0);
  ASSERT_TRUE(waitForEnd());
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].length(), change.seconds, 0.12);
  EXPECT_NEAR(recorder_.recording().frequency(sounds[0]), change.frequency, 15);
  EXPECT_TRUE(streamsGone()) << streams() << " streams left after the end";
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadiedFileChanged,
                         ::testing::Values(Change{"Replaced", &replace, 660, 1.5},
                                           Change{"Rewritten", &rewrite, 660, 1.5},
                                           Change{"Truncated", &truncateToHalf, 440, 0.5},
                                           Change{"Deleted", &remove, 0, 0},
                                           Change{"Emptied", &empty, 0, 0},
                                           Change{"Fifo", &fifo, 0, 0},
                                           Change{"FolderRenamed", &renameFolder, 0, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// Unchanged, what is ready is what plays: the whole file, at once.
TEST_F(MediaCommands, AnUnchangedReadiedFileIsPlayedAsReady) {
  const fs::path file = files().fixtures.wav("same/a.WAV", 1.0);
  const std::string command = "play " + file.string();
  media_->prepare(command);
  std::this_thread::sleep_for(kReadyWithin);
  for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(send(command), 0);
  ASSERT_TRUE(waitForEnd());
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].length(), 1.0, 0.1);
  EXPECT_TRUE(recorder_.waitFor([](const Recording&) { return soundServerStreams() == 0; }));
}

// A file that fails in its decoder: the first pass says why; the nine after it
// are refused for that failure without a line each.
TEST_F(MediaCommands, TheAlarmsPassesOfAFileThatFailsGiveOneLine) {
  const fs::path broken = files().fixtures.raw("passes/broken.WAV", std::string(4000, 'x'));
  const std::string command = "play " + broken.string();
  setTrailSink(&seeTrail);
  ASSERT_EQ(send(command), 0);
  ASSERT_TRUE(recorder_.waitFor([&](const Recording&) { return !linesNaming(broken).empty(); }));
  for (int pass = 1; pass < 10; ++pass) EXPECT_NE(send(command), 0) << "pass " << pass;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  setTrailSink(nullptr);
  EXPECT_EQ(linesNaming(broken).size(), 1u) << ::testing::PrintToString(linesNaming(broken));
}

extern "C" char** environ;

// The private sound server stopped, and another started in its place on the same
// socket, as a package update or a crash does; stopped again with the object.
class RestartedServer {
 public:
  RestartedServer() {
    const pid_t old = soundServerPid();
    if (old <= 0 || ::kill(old, SIGTERM) != 0) return;
    // It takes a second or two; its parent, the wrapper, reaps it only at the end.
    for (int i = 0; i < 1000 && !ended(old); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended(old)) ::kill(old, SIGKILL);
    const std::string dir = std::getenv("OTBOY_SOUND_DIR");
    const std::string command =
        "exec env HOME='" + dir + "/home' XDG_RUNTIME_DIR='" + dir + "/runtime' XDG_CONFIG_HOME='" +
        dir + "/home/.config' pulseaudio --daemonize=no --exit-idle-time=-1 -n -F '" + dir +
        "/server.pa' --disallow-exit --disallow-module-loading --use-pid-file=no --system=no " +
        "--log-target=file:'" + dir + "/server2.log' </dev/null >/dev/null 2>&1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 1000; ++i) {
      if (std::system("pactl info >/dev/null 2>&1") == 0) {
        up_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RestartedServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  RestartedServer(const RestartedServer&) = delete;
  RestartedServer& operator=(const RestartedServer&) = delete;
  bool up() const { return up_; }

 private:
  // Gone, or a zombie.
  static bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name == std::string::npos || line.substr(name + 2, 1) == "Z";
  }

  pid_t pid_ = -1;
  bool up_ = false;
};

// The sound server restarted while the file was ready: the alarm is heard all the
// same, whole, and the trail says once what became of the readying.
TEST_F(MediaCommands, ASoundServerRestartedWhileReadyStillSoundsTheAlarm) {
  const fs::path file = files().fixtures.wav("restart/a.WAV", 1.0);
  const std::string command = "play " + file.string();
  setTrailSink(&seeTrail);
  media_->prepare(command);
  std::this_thread::sleep_for(kReadyWithin);
  const RestartedServer server;
  ASSERT_TRUE(server.up()) << "the sound server did not come back";
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.running());

  for (int pass = 0; pass < 10; ++pass) send(command);
  const PlaybackSound sound =
      media_->waitForSound(command, std::chrono::steady_clock::now() + std::chrono::seconds(3));
  EXPECT_EQ(sound.state, PlaybackSound::State::Sounding) << sound.reason;
  EXPECT_TRUE(recorder.waitFor([](const Recording& r) {
    return r.soundSeconds(kLoud) >= 0.9 && r.quietAtEnd(kLoud) >= 0.35;
  }));
  EXPECT_NEAR(recorder.recording().soundSeconds(kLoud), 1.0, 0.1);
  setTrailSink(nullptr);
  const std::vector<std::string> said = linesNaming(file);
  EXPECT_LE(said.size(), 1u) << ::testing::PrintToString(said);
  EXPECT_TRUE(recorder.waitFor([](const Recording&) { return soundServerStreams() == 0; }));
}

}  // namespace
}  // namespace otboy::test
