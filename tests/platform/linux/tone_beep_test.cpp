// SPDX-License-Identifier: MIT
// Beep against a private PulseAudio: the tone is recorded from the sink's monitor
// and measured. Run under tests/support/sound_server.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>

#include "media_sound_check.h"
#include "platform/linux/sound_tone.h"

namespace otboy::test {
namespace {

// Plays tones through the sound server while a recorder listens at the sink's monitor, then checks
// that Beep held its caller for the tone's length and that the recording has the length and pitch
// asked for. The fixture has the recorder running before Beep is called, so the tone's beginning
// is not missed.
struct Tone {
  int32_t hz;
  int32_t ms;
};

// GoogleTest finds this by its name and argument, and prints "440 Hz, 400 ms" in failures instead
// of raw bytes.
void PrintTo(const Tone& tone, std::ostream* out) {
  *out << tone.hz << " Hz, " << tone.ms << " ms";
}

class ToneAtTheSink : public ::testing::TestWithParam<Tone> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(soundMonitor().empty()) << "run under tests/support/sound_server.sh";
    ASSERT_TRUE(recorder_.running()) << "parec does not record from the sink's monitor";
  }

  SinkRecorder recorder_;
  std::unique_ptr<ToneService> tone_ = linux_backend::makeSoundServerTone();
};

TEST_P(ToneAtTheSink, HasTheFrequencyAndLengthAndReturnsWhenPlayed) {
  const Tone tone = GetParam();
  const auto start = std::chrono::steady_clock::now();

  EXPECT_NE(tone_->Beep(tone.hz, tone.ms), 0);

  const double returnedAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double seconds = tone.ms / 1000.0;
  // Allows 5% less: a 400 ms tone must hold the caller for at least 0.38 s.
  EXPECT_GE(returnedAfter, 0.95 * seconds) << "returned before the tone had played";

  // Waits for 0.3 s of quiet after the sound, so the recording holds the tone's end.
  ASSERT_TRUE(recorder_.waitFor(
      [](const Recording& r) { return !r.sounds(kLoud).empty() && r.quietAtEnd(kLoud) >= 0.3; }));
  const Recording heard = recorder_.recording();
  // A gap inside the tone would split it into two sounds.
  ASSERT_EQ(heard.sounds(kLoud).size(), 1u);
  const Span edges = heard.soundEdges(kLoud);
  // For 440 Hz and 400 ms this allows 20 ms, and the next check 4.4 Hz, either way.
  EXPECT_NEAR(edges.length(), seconds, 0.05 * seconds);
  EXPECT_NEAR(heard.frequency(edges), tone.hz, 0.01 * tone.hz);
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneAtTheSink,
                         ::testing::Values(Tone{1000, 5000}, Tone{440, 400}, Tone{2500, 250}),
                         [](const auto& test) {
                           return std::to_string(test.param.hz) + "Hz_" +
                                  std::to_string(test.param.ms) + "ms";
                         });

}  // namespace
}  // namespace otboy::test
