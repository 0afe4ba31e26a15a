// SPDX-License-Identifier: MIT
// MP3 files as LAME makes them, each played to the sink of a private PulseAudio by
// the quick decoder, without a word from GStreamer on standard error. Run under
// tests/support/sound_server.sh. No other format is played here: the test looks at
// which libraries the process has loaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "media_commands_fixture.h"

namespace otboy::test {
namespace {

// Standard error of this process, written to a file while the object lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    std::FILE* file = std::tmpfile();
    if (file == nullptr || saved_ < 0) return;
    file_ = file;
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  bool capturing() const { return file_ != nullptr; }
  // Stops capturing and returns what was written.
  std::string text() {
    restore();
    if (file_ == nullptr) return {};
    std::string out;
    std::rewind(file_);
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.append(chunk, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

std::string mappedObjects() {
  std::ifstream maps("/proc/self/maps");
  return std::string(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>());
}

struct LameFile {
  const char* name;
  const char* options;
};

void PrintTo(const LameFile& file, std::ostream* out) {
  *out << file.name;
}

class LameMp3 : public MediaCommands, public ::testing::WithParamInterface<LameFile> {};

TEST_P(LameMp3, PlaysWholeAndQuietlyWithoutLibav) {
  const LameFile& lame = GetParam();
  const fs::path file = files().fixtures.mp3(std::string(lame.name) + ".mp3", 1.0, lame.options);
  ASSERT_FALSE(file.empty()) << "lame " << lame.options << " made no file";

  StderrCapture stderrText;
  ASSERT_TRUE(stderrText.capturing());
  EXPECT_EQ(send("play", file), 0);
  const bool heard = waitForEnd();
  EXPECT_EQ(send("stop", file), 0);
  const std::string said = stderrText.text();

  ASSERT_TRUE(heard) << "no sound reached the sink";
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud), 1.0, 0.1);
  EXPECT_EQ(said, "") << "GStreamer spoke while playing";
  // libav's decoder drags in a hundred and more libraries on its first use.
  EXPECT_EQ(mappedObjects().find("libavcodec"), std::string::npos) << "decoded by libav";
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LameMp3,
    ::testing::Values(
        // At 64 kbit/s LAME resamples, and its delay then fills the first frame.
        LameFile{"CbrLow", "-b 64"}, LameFile{"Cbr", "-b 128"}, LameFile{"VbrXing", "-V 2"},
        LameFile{"VbrMono22k", "-V 6 -m m --resample 22.05"},
        LameFile{"Mpeg25", "-b 32 -m m --resample 11.025"},
        LameFile{"Id3v2NoXing", "-b 128 -t --id3v2-only --tt Утро --ta Будильник --tl Ночь"},
        LameFile{"Id3v1AndV2", "-V 4 --add-id3v2 --tt Утро --tc комментарий --ty 2001"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace otboy::test
