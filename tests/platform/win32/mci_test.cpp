// SPDX-License-Identifier: MIT
// Media command texts through the system's media control interface, with real
// sound files. Run under a sound server (mci_sound.sh): each MciSound and
// MciResume case is recorded alone at the server's sink and its sound is checked
// there. The MciVideo cases need a display (run on one of their own).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32/win32_services.h"
#include "runtime/trail.h"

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

// An uncompressed video without sound, as the system's own video device plays
// it: 32 x 24 pixels, 24-bit, `frames` frames at 10 a second.
void writeAvi(const fs::path& file, uint32_t frames) {
  const uint32_t width = 32, height = 24, frameBytes = width * height * 3;
  FILE* out = _wfopen(file.c_str(), L"wb");
  ASSERT_NE(out, nullptr) << file.string();
  const auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, out); };
  const auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, out); };
  const auto tag = [&](const char* fourcc) { std::fwrite(fourcc, 1, 4, out); };
  const uint32_t strl = 4 + (8 + 56) + (8 + 40);
  const uint32_t hdrl = 4 + (8 + 56) + (8 + strl);
  const uint32_t movi = 4 + frames * (8 + frameBytes);
  tag("RIFF");
  put32(4 + (8 + hdrl) + (8 + movi));
  tag("AVI ");
  tag("LIST");
  put32(hdrl);
  tag("hdrl");
  tag("avih");
  put32(56);
  for (const uint32_t v : {100000u, frameBytes * 10, 0u, 0u, frames, 0u, 1u, frameBytes, width,
                           height, 0u, 0u, 0u, 0u}) {
    put32(v);
  }
  tag("LIST");
  put32(strl);
  tag("strl");
  tag("strh");
  put32(56);
  tag("vids");
  tag("DIB ");
  // Flags, priority and language, initial frames, scale, rate, start, length, buffer, quality.
  for (const uint32_t v : {0u, 0u, 0u, 1u, 10u, 0u, frames, frameBytes, 0xFFFFFFFFu, 0u}) put32(v);
  for (const uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t(width), uint16_t(height)}) put16(v);
  tag("strf");
  put32(40);
  for (const uint32_t v : {40u, width, height}) put32(v);
  put16(1);
  put16(24);
  for (const uint32_t v : {0u, frameBytes, 0u, 0u, 0u, 0u}) put32(v);
  tag("LIST");
  put32(movi);
  tag("movi");
  std::vector<uint8_t> pixels(frameBytes);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    for (uint32_t i = 0; i < frameBytes; ++i)
      pixels[i] = static_cast<uint8_t>(frame * 25 + i % 3 * 80);
    tag("00db");
    put32(frameBytes);
    std::fwrite(pixels.data(), 1, frameBytes, out);
  }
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

  // As the main window has the alarm's file made ready in the minute before its time.
  void prepare(const fs::path& file) { media->prepare(codec->toLocal8Bit("play " + utf8(file))); }

  fs::path folder;
  std::unique_ptr<LocaleCodec> codec = win32::makeAnsiCodec();
  std::unique_ptr<MediaCommandService> media = win32::makeMciMediaCommands();
};

using MciCommands = MciFixture;
using MciPrepare = MciFixture;

// The alarm's ten plays, its file made ready before them or not.
struct SoundCase {
  const char* name;
  bool prepared;           // made ready 0.8 s before the plays (nothing may sound meanwhile)
  bool releasedAfterward;  // the readiness let go once the plays have taken the device over
};

struct MciSound : MciFixture, ::testing::WithParamInterface<SoundCase> {};

// Heard at the sink as one 440 Hz second from the file's start, every time: a
// sound while ready would make it longer, a play from further on shorter, ten
// playbacks on top of each other would clip, a release that closed the device
// would cut it short.
TEST_P(MciSound, TenPlaysOfACyrillicPathWithBlanksAreOnePlaybackAtTheSoundServer) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 1.0);
  if (GetParam().prepared) {
    prepare(file);
    ASSERT_EQ(openDevices(), L"1");
    EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"stopped");
    EXPECT_EQ(ask(L"status " + firstDevice() + L" position"), L"0");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  for (int pass = 1; pass <= 10; ++pass) EXPECT_EQ(send("play", file), 0) << "pass " << pass;
  if (GetParam().releasedAfterward) media->releasePrepared();
  EXPECT_EQ(openDevices(), L"1");
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"playing");
  // What the alarm waits for before its tone.
  EXPECT_EQ(media
                ->waitForSound(codec->toLocal8Bit("play " + utf8(file)),
                               std::chrono::steady_clock::now() + std::chrono::seconds(1))
                .state,
            PlaybackSound::State::Sounding);
  // Played to its end while the sink is recorded; the recording is judged outside.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"stopped");
}

INSTANTIATE_TEST_SUITE_P(Alarm, MciSound,
                         ::testing::Values(SoundCase{"WithoutPrepare", false, false},
                                           SoundCase{"Prepared", true, false},
                                           SoundCase{"PreparedThenReleased", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The file made ready, then changed by another program before the alarm: nothing
// keeps it from being replaced, overwritten or deleted, and the play sounds what
// the path holds then (mci_sound.sh hears one 660 Hz second, or nothing).
struct ChangeCase {
  const char* name;
  enum class Change { Replaced, Overwritten, Deleted } change;
};

struct MciChanged : MciFixture, ::testing::WithParamInterface<ChangeCase> {};

TEST_P(MciChanged, TheReadyFileIsNeverHeldAndThePlaySoundsWhatThePathHolds) {
  const fs::path file = folder / L"Утро 1.wav";
  const fs::path other = folder / L"новый.wav";
  writeWav(file, 440.0, 1.0);
  writeWav(other, 660.0, 1.0);
  prepare(file);
  ASSERT_EQ(openDevices(), L"1");
  using Change = ChangeCase::Change;
  switch (GetParam().change) {
    case Change::Replaced:
      ASSERT_TRUE(MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
          << GetLastError();
      break;
    case Change::Overwritten: {
      // As a program that shares nothing while it writes.
      const HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(out, INVALID_HANDLE_VALUE) << GetLastError();
      FILE* in = _wfopen(other.c_str(), L"rb");
      ASSERT_NE(in, nullptr);
      char buffer[4096];
      for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        DWORD put = 0;
        WriteFile(out, buffer, static_cast<DWORD>(got), &put, nullptr);
      }
      std::fclose(in);
      CloseHandle(out);
      break;
    }
    case Change::Deleted:
      ASSERT_TRUE(DeleteFileW(file.c_str())) << GetLastError();
      break;
  }
  int32_t first = 0;
  for (int pass = 1; pass <= 10; ++pass) {
    const int32_t result = send("play", file);
    if (pass == 1) first = result;
  }
  if (GetParam().change == Change::Deleted) {
    EXPECT_NE(first, 0);
    EXPECT_EQ(openDevices(), L"0") << "the readying stayed";
    return;
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(openDevices(), L"1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
}

INSTANTIATE_TEST_SUITE_P(Alarm, MciChanged,
                         ::testing::Values(ChangeCase{"Replaced", ChangeCase::Change::Replaced},
                                           ChangeCase{"Overwritten",
                                                      ChangeCase::Change::Overwritten},
                                           ChangeCase{"Deleted", ChangeCase::Change::Deleted}),
                         [](const auto& test) { return std::string(test.param.name); });

// A pause held by the user, and whether the alarm's file was made ready meanwhile.
struct ResumeCase {
  const char* name;
  bool preparedWhilePaused;
};

struct MciResume : MciFixture, ::testing::WithParamInterface<ResumeCase> {};

// PLAY after PAUSE goes on from where the pause held it, as heard at the sink: a
// 1.6 s file paused after 0.8 s sounds 1.6 s in all; started afresh, 2.4 s. Made
// ready while paused, the user's playback is the one the play goes on with.
TEST_P(MciResume, PlayAfterPauseGoesOnWhereItWasAtTheSoundServer) {
  const fs::path file = folder / L"Утро 2.wav";
  writeWav(file, 440.0, 1.6);
  ASSERT_EQ(send("play", file), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_EQ(send("pause", file), 0);
  if (GetParam().preparedWhilePaused) {
    const std::wstring pausedAt = ask(L"status " + firstDevice() + L" position");
    prepare(file);
    EXPECT_EQ(openDevices(), L"1") << "another device was opened for the paused path";
    EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"paused");
    EXPECT_EQ(ask(L"status " + firstDevice() + L" position"), pausedAt);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_EQ(send("play", file), 0);
  // Played to its end while the sink is recorded; the recording is judged outside.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"stopped");
  if (GetParam().preparedWhilePaused) {
    media->releasePrepared();
    EXPECT_EQ(openDevices(), L"1") << "the user's playback was closed";
  }
}

INSTANTIATE_TEST_SUITE_P(Alarm, MciResume,
                         ::testing::Values(ResumeCase{"WithoutPrepare", false},
                                           ResumeCase{"PreparedWhilePaused", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(MciPrepare, OneStoppedDeviceIsOpenUntilReleased) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 1.0);
  prepare(file);
  ASSERT_EQ(openDevices(), L"1");
  const std::wstring device = firstDevice();
  EXPECT_EQ(ask(L"status " + device + L" mode"), L"stopped");
  prepare(file);
  EXPECT_EQ(openDevices(), L"1") << "made ready twice";
  EXPECT_EQ(firstDevice(), device);
  media->releasePrepared();
  EXPECT_EQ(openDevices(), L"0");
  media->releasePrepared();
  EXPECT_EQ(openDevices(), L"0");
}

TEST_F(MciPrepare, ReadyingAnotherFileReleasesTheFirstAndAPlayOfTheFirstOpensItAfresh) {
  const fs::path first = folder / L"a.wav";
  const fs::path second = folder / L"б.wav";
  writeWav(first, 440.0, 1.0);
  writeWav(second, 660.0, 1.0);
  prepare(first);
  prepare(second);
  ASSERT_EQ(openDevices(), L"1");
  const std::wstring readyDevice = firstDevice();
  EXPECT_EQ(send("play", first), 0);
  EXPECT_EQ(openDevices(), L"2");
  media->releasePrepared();
  ASSERT_EQ(openDevices(), L"1");
  EXPECT_NE(firstDevice(), readyDevice) << "the second file's device is still open";
  EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"playing");
}

TEST_F(MciPrepare, WhatIsReadyIsClosedWithTheService) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 1.0);
  prepare(file);
  ASSERT_EQ(openDevices(), L"1");
  media.reset();
  EXPECT_EQ(openDevices(), L"0");
}

// Only a play takes the ready device over: any other command finds no playback of
// the path, as before it was made ready, and what is ready stays ready.
TEST_F(MciPrepare, OtherCommandsOnTheReadyPathAnswerAsWithoutIt) {
  const fs::path file = folder / L"Утро 1.wav";
  writeWav(file, 440.0, 1.0);
  for (const std::string verb : {"pause", "stop", "jump"}) {
    SCOPED_TRACE(verb);
    const int32_t unprepared = send(verb, file);
    EXPECT_NE(unprepared, 0);
    prepare(file);
    EXPECT_EQ(send(verb, file), unprepared);
    ASSERT_EQ(openDevices(), L"1");
    EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"stopped");
    media->releasePrepared();
    EXPECT_EQ(openDevices(), L"0") << "the command took the ready device over";
  }
}

std::vector<std::string> trailSeen;
void seeTrail(std::string_view line) {
  trailSeen.emplace_back(line);
}

// A file that cannot be made ready.
struct UnpreparedCase {
  const char* name;
  const char* contents;    // what the file holds at prepare; null: no such file then
  bool soundAfterPrepare;  // a sound written there between prepare and play
};

struct MciUnprepared : MciFixture, ::testing::WithParamInterface<UnpreparedCase> {
  void SetUp() override {
    MciFixture::SetUp();
    trailSeen.clear();
    setTrailSink(&seeTrail);
  }
  void TearDown() override {
    setTrailSink(nullptr);
    MciFixture::TearDown();
  }
};

// Said once in the trail, nothing left open, and the play then does what it does
// without prepare: fails for a file that still cannot be played, plays one that can.
TEST_P(MciUnprepared, IsTrailedAndThePlayDoesWhatItWouldHave) {
  const UnpreparedCase& unprepared = GetParam();
  const fs::path file = folder / L"Утро 1.wav";
  if (unprepared.contents != nullptr) {
    FILE* out = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    std::fputs(unprepared.contents, out);
    std::fclose(out);
  }
  prepare(file);
  EXPECT_EQ(openDevices(), L"0");
  ASSERT_EQ(trailSeen.size(), 1u);
  const std::string& line = trailSeen[0];
  const std::string start = "media: prepare " + trailQuoted(utf8(file)) + ": ";
  const std::string end = "; the alarm's play starts it as it would have\n";
  ASSERT_NE(line.find(start), std::string::npos) << line;
  EXPECT_GT(line.size(), line.find(start) + start.size() + end.size()) << "no reason given";
  EXPECT_TRUE(line.ends_with(end)) << line;
  // Asked again at each check of the last minute, it is said once.
  prepare(file);
  prepare(file);
  EXPECT_EQ(trailSeen.size(), 1u);

  if (unprepared.soundAfterPrepare) writeWav(file, 440.0, 1.0);
  const int32_t played = send("play", file);
  if (unprepared.soundAfterPrepare) {
    EXPECT_EQ(played, 0);
    EXPECT_EQ(openDevices(), L"1");
    EXPECT_EQ(ask(L"status " + firstDevice() + L" mode"), L"playing");
    EXPECT_EQ(send("stop", file), 0);
  } else {
    EXPECT_NE(played, 0);
    EXPECT_EQ(openDevices(), L"0");
  }
  media->releasePrepared();
  EXPECT_EQ(trailSeen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Alarm, MciUnprepared,
                         ::testing::Values(UnpreparedCase{"Missing", nullptr, false},
                                           UnpreparedCase{"NotASound", "not a sound at all", false},
                                           UnpreparedCase{"MissingThenWritten", nullptr, true},
                                           UnpreparedCase{"NotASoundThenASound",
                                                          "not a sound at all", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The video device's window: hidden while the file is merely ready, shown at the
// play as without prepare, gone with the device when released.
struct VideoCase {
  const char* name;
  bool prepared;
};

struct MciVideo : MciFixture, ::testing::WithParamInterface<VideoCase> {};

BOOL CALLBACK addIfVisibleAndOurs(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

std::vector<HWND> visibleWindowsOfThisProcess() {
  std::vector<HWND> windows;
  EnumWindows(&addIfVisibleAndOurs, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND deviceWindow(const std::wstring& device) {
  const std::wstring handle = ask(L"status " + device + L" window handle");
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(handle.c_str(), nullptr, 10)));
}

TEST_P(MciVideo, ItsWindowShowsAtThePlayOnly) {
  const fs::path file = folder / L"Утро 3.avi";
  writeAvi(file, 20);
  if (GetParam().prepared) {
    prepare(file);
    ASSERT_EQ(openDevices(), L"1");
    const HWND window = deviceWindow(firstDevice());
    ASSERT_TRUE(IsWindow(window)) << "the video device has no window";
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(visibleWindowsOfThisProcess().empty());
  }
  ASSERT_EQ(send("play", file), 0);
  ASSERT_EQ(openDevices(), L"1");
  const HWND window = deviceWindow(firstDevice());
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(visibleWindowsOfThisProcess(), std::vector<HWND>{window});
}

INSTANTIATE_TEST_SUITE_P(Alarm, MciVideo,
                         ::testing::Values(VideoCase{"WithoutPrepare", false},
                                           VideoCase{"Prepared", true}),
                         [](const auto& test) { return std::string(test.param.name); });

using MciVideoWindow = MciFixture;

TEST_F(MciVideoWindow, IsGoneWithAReleasedDevice) {
  const fs::path file = folder / L"Утро 3.avi";
  writeAvi(file, 20);
  prepare(file);
  ASSERT_EQ(openDevices(), L"1");
  const HWND window = deviceWindow(firstDevice());
  media->releasePrepared();
  EXPECT_EQ(openDevices(), L"0");
  EXPECT_FALSE(IsWindow(window));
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
