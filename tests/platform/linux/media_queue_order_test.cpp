// SPDX-License-Identifier: MIT
// The media worker's queue: commands carried out in the order they came, a word
// on the readied file merged only into the one before it. The worker is held up
// first, in a sound server stopped with SIGSTOP, so that the sequence waits in its
// queue; then what was heard at the sink tells the order.
// Run under tests/support/sound_server.sh.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media_commands_fixture.h"

namespace otboy::test {
namespace {

// Well inside the 2 s after which a held state change is given up.
constexpr auto kHeldFor = std::chrono::milliseconds(400);

struct Step {
  enum class What { Play, Stop, Prepare, Release } what;
  char file;  // 'a' or 'b': each 2 s of 440 Hz
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
  double heardSeconds;  // of 440 Hz at the sink, once all is over
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
  *out << sequence.name;
}

using W = Step::What;

class QueuedWhileHeld : public MediaCommands, public ::testing::WithParamInterface<Sequence> {
 protected:
  void SetUp() override {
    MediaCommands::SetUp();
    server_ = soundServerPid();
    ASSERT_GT(server_, 0) << "the private sound server is not found";
  }
  void TearDown() override {
    if (server_ > 0) ::kill(server_, SIGCONT);
  }
  pid_t server_ = -1;
};

TEST_P(QueuedWhileHeld, IsCarriedOutInOrder) {
  const fs::path a = files().fixtures.wav("queue/a.WAV", 2.0);
  const fs::path b = files().fixtures.wav("queue/b.WAV", 2.0);
  const fs::path hold = files().fixtures.wav("queue/hold.WAV", 0.5, 0);
  ASSERT_EQ(::kill(server_, SIGSTOP), 0);
  // The worker is held in this play's state change until the server goes on.
  ASSERT_EQ(send("play", hold), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const Step& step : GetParam().steps) {
    const std::string command = "play " + (step.file == 'a' ? a : b).string();
    switch (step.what) {
      case W::Play:
        EXPECT_EQ(send(command), 0);
        break;
      case W::Stop:
        EXPECT_EQ(send("stop " + (step.file == 'a' ? a : b).string()), 0);
        break;
      case W::Prepare:
        media_->prepare(command);
        break;
      case W::Release:
        media_->releasePrepared();
        break;
    }
  }
  std::this_thread::sleep_for(kHeldFor);
  ASSERT_EQ(::kill(server_, SIGCONT), 0);

  // Long enough for anything left playing to be heard whole.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_TRUE(waitForQuiet(0.4));
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud), GetParam().heardSeconds, 0.2);
  EXPECT_TRUE(recorder_.waitFor([](const Recording&) { return soundServerStreams() == 0; }))
      << soundServerStreams() << " streams left";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, QueuedWhileHeld,
    ::testing::Values(
        // Taken newest first, b and then a would be left playing.
        Sequence{"PlayStopPlayStop",
                 {{W::Play, 'a'}, {W::Stop, 'a'}, {W::Play, 'b'}, {W::Stop, 'b'}},
                 0},
        Sequence{"PlayStopPlay", {{W::Play, 'a'}, {W::Stop, 'a'}, {W::Play, 'b'}}, 2.0},
        // The release merges into the readying before it, never into the play in front.
        Sequence{"PlayPrepareRelease", {{W::Play, 'a'}, {W::Prepare, 'b'}, {W::Release, 'b'}}, 2.0},
        Sequence{
            "PreparePlayRelease", {{W::Prepare, 'a'}, {W::Play, 'a'}, {W::Release, 'a'}}, 2.0}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace otboy::test
