// SPDX-License-Identifier: MIT
// Media command texts through the system's media control interface, with real
// sound files. Run under a sound server (mci_sound.sh): the MciSound cases are
// recorded at the server's sink and their sound is checked there.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_services.h"

// After our declarations: windows.h defines some of the same names as macros.
#include <windows.h>

#include <mmsystem.h>

namespace otboy {
namespace {

namespace fs = std::filesystem;

// A 16-bit stereo sine at 44.1 kHz, half the full scale.
void writeWav(const fs::path& file, double frequency, double seconds) {
  const uint32_t rate = 44100;
  const uint16_t channels = 2;
  const auto frames = static_cast<uint32_t>(rate * seconds);
  std::vector<int16_t> samples;
  samples.reserve(frames * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto value =
        static_cast<int16_t>(16384.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / rate));
    samples.push_back(value);
    samples.push_back(value);
  }
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  FILE* out = _wfopen(file.c_str(), L"wb");
  ASSERT_NE(out, nullptr) << file.string();
  const auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, out); };
  const auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, out); };
  std::fwrite("RIFF", 1, 4, out);
  put32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, out);
  put32(16);
  put16(1);
  put16(channels);
  put32(rate);
  put32(rate * channels * 2);
  put16(channels * 2);
  put16(16);
  std::fwrite("data", 1, 4, out);
  put32(dataBytes);
  std::fwrite(samples.data(), 1, dataBytes, out);
  std::fclose(out);
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// What the system's device table says, asked past the service.
std::wstring ask(const std::wstring& command) {
  wchar_t answer[256] = {};
  const MCIERROR error = mciSendStringW(command.c_str(), answer, 256, nullptr);
  if (error != 0) return L"error " + std::to_wstring(error);
  return answer;
}

std::wstring openDevices() {
  return ask(L"sysinfo all quantity open");
}
std::wstring firstDevice() {
  return ask(L"sysinfo all name 1 open");
}

struct MciFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(GetACP(), 1251u) << "run under a Russian locale, as cmake/wine-run.sh does";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder =
        fs::path(temp) / (L"otboy mci " + std::to_wstring(GetCurrentProcessId())) / L"Будильник";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    media.reset();
    fs::remove_all(folder.parent_path());
  }

  // The command as the windows' logic sends it: UTF-8 text out in the ANSI code page.
  int32_t send(const std::string& verb, const fs::path& file) {
    return media->mciExecute(codec->toLocal8Bit(verb + " " + utf8(file)));
  }

  fs::path folder;
  std::unique_ptr<LocaleCodec> codec = win32::makeAnsiCodec();
  std::unique_ptr<MediaCommandService> media = win32::makeMciMediaCommands();
};

using MciSound = MciFixture;
using MciCommands = MciFixture;
using MciResume = MciFixture;

TEST_F(MciSound, TenPlaysOfACyrillicPathWithBlanksAreOnePlaybackAtTheSoundServer) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 1.0);
  for (int pass = 1; pass <= 10; ++pass) EXPECT_EQ(send("play", file), 0) << "pass " << pass;
  EXPECT_EQ(openDevices(), L"1");
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"playing");
  // Played to its end while the sink is recorded; the recording is judged outside.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"stopped");
}

// PLAY after PAUSE goes on from where the pause held it, as heard at the sink: a
// 1.6 s file paused after 0.8 s sounds 1.6 s in all; started afresh, 2.4 s.
TEST_F(MciResume, PlayAfterPauseGoesOnWhereItWasAtTheSoundServer) {
  const fs::path file = folder / L"Утро 2.wav";
  writeWav(file, 440.0, 1.6);
  ASSERT_EQ(send("play", file), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_EQ(send("pause", file), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_EQ(send("play", file), 0);
  // Played to its end while the sink is recorded; the recording is judged outside.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"stopped");
}

TEST_F(MciCommands, PauseHoldsThePlaceAndStopRewinds) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 3.0);
  ASSERT_EQ(send("play", file), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::wstring device = firstDevice();

  EXPECT_EQ(send("pause", file), 0);
  EXPECT_EQ(ask(L"status " + device + L" mode"), L"paused");
  const std::wstring pausedAt = ask(L"status " + device + L" position");
  EXPECT_NE(pausedAt, L"0");

  EXPECT_EQ(send("play", file), 0);
  EXPECT_EQ(ask(L"status " + device + L" mode"), L"playing");

  EXPECT_EQ(send("stop", file), 0);
  EXPECT_EQ(ask(L"status " + device + L" mode"), L"stopped");
  EXPECT_EQ(ask(L"status " + device + L" position"), L"0");
  EXPECT_EQ(openDevices(), L"1") << "stop keeps the playback for the next play";
}

TEST_F(MciCommands, APlayAfterTheEndStartsAgainFromTheStart) {
  const fs::path file = folder / L"короткий.wav";
  writeWav(file, 880.0, 0.3);
  ASSERT_EQ(send("play", file), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::wstring device = firstDevice();
  ASSERT_EQ(ask(L"status " + device + L" mode"), L"stopped");
  EXPECT_EQ(send("play", file), 0);
  EXPECT_EQ(ask(L"status " + device + L" mode"), L"playing");
}

TEST_F(MciCommands, EachPathHasAPlaybackOfItsOwn) {
  const fs::path first = folder / L"a.wav";
  const fs::path second = folder / L"б.wav";
  writeWav(first, 440.0, 1.0);
  writeWav(second, 660.0, 1.0);
  EXPECT_EQ(send("play", first), 0);
  EXPECT_EQ(send("play", second), 0);
  EXPECT_EQ(send("PLAY", first), 0) << "the verb's letter case does not matter";
  EXPECT_EQ(openDevices(), L"2");
  EXPECT_EQ(send("stop", second), 0);
  EXPECT_EQ(send("stop", first), 0);
}

TEST_F(MciCommands, QuotesAroundThePathAreDropped) {
  const fs::path file = folder / L"Утро 2.wav";
  writeWav(file, 440.0, 1.0);
  EXPECT_EQ(media->mciExecute(codec->toLocal8Bit("play \"" + utf8(file) + "\"")), 0);
  EXPECT_EQ(send("stop", file), 0) << "the same playback, named without quotes";
  EXPECT_EQ(openDevices(), L"1");
}

TEST_F(MciCommands, ANameOutsideTheCodePageIsRefusedNeverAnotherFile) {
  // "café" has no "é" in code page 1251; converted best-fit it would be "cafe".
  writeWav(folder / L"cafe.wav", 440.0, 1.0);
  writeWav(folder / L"caf\u00e9.wav", 440.0, 1.0);
  EXPECT_NE(send("play", folder / L"caf\u00e9.wav"), 0);
  EXPECT_EQ(openDevices(), L"0") << "another file was opened";
}

TEST_F(MciCommands, EveryFailureIsANonZeroResultAndNothingIsShown) {
  const fs::path file = folder / L"есть.wav";
  writeWav(file, 440.0, 0.2);
  const fs::path missing = folder / L"нет такого.wav";
  const fs::path notSound = folder / L"не звук.wav";
  FILE* junk = _wfopen(notSound.c_str(), L"wb");
  ASSERT_NE(junk, nullptr);
  std::fputs("not a sound at all", junk);
  std::fclose(junk);

  const std::string commands[] = {
      "",
      "play",
      "play ",
      "jump " + utf8(file),
      "pause " + utf8(file),  // nothing played yet
      "stop " + utf8(file),
      "play " + utf8(missing),
      "play " + utf8(notSound),
  };
  // A message box would hold the call until a key is pressed: ctest's timeout ends that.
  for (const std::string& command : commands) {
    EXPECT_NE(media->mciExecute(codec->toLocal8Bit(command)), 0) << command;
  }
  EXPECT_EQ(openDevices(), L"0") << "nothing is left open by a failed command";
}

// What MCI answered a play is what the service tells of its sound.
TEST_F(MciCommands, ThePlaysAnswerTellsWhetherItSounds) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 1.0);
  const fs::path missing = folder / L"нет такого.wav";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);

  ASSERT_EQ(send("play", file), 0);
  EXPECT_EQ(media->waitForSound(codec->toLocal8Bit("play " + utf8(file)), until).state,
            PlaybackSound::State::Sounding);

  ASSERT_NE(send("play", missing), 0);
  const PlaybackSound refused =
      media->waitForSound(codec->toLocal8Bit("play " + utf8(missing)), until);
  EXPECT_EQ(refused.state, PlaybackSound::State::Failed);
  EXPECT_FALSE(refused.reason.empty());
}

}  // namespace
}  // namespace otboy
