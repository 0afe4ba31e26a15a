// SPDX-License-Identifier: MIT
// Which files and command texts play, and which are refused, heard at the sink
// of a private PulseAudio. Run under tests/support/sound_server.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "media_commands_fixture.h"

namespace otboy::test {
namespace {

// Plays commands through the service and judges them by what a recorder at the sink hears, not by
// the return value alone. Three suites take their cases from tables (file types, odd spellings of
// a path, commands to be refused), and one plain test compares the loudness of MIDI and WAV. The
// files come from files(), which makes its standard set once for the whole run, while the service
// and the recorder are new for each test. A test sends first, waits until the sound has ended, and
// only then measures the recording.
struct FileType {
  const char* name;
  // A pointer to member, so the table of cases can be built without making any file; the encoders
  // run when a test first calls files().
  fs::path Files::*file;
  double seconds;    // of sound in the file
  double tolerance;  // decoders pad, MIDI notes ring on
  // The level that counts as sound, used both for waiting and for measuring. MIDI takes kQuiet,
  // the other types kLoud.
  double threshold;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures; without it
// the struct would show as raw bytes.
void PrintTo(const FileType& type, std::ostream* out) {
  *out << type.name;
}

class EachFileType : public MediaCommands, public ::testing::WithParamInterface<FileType> {};

TEST_P(EachFileType, PlaysToTheSink) {
  const FileType& type = GetParam();
  const fs::path& file = files().*type.file;
  // A maker returns an empty path when its tool fails, so a missing encoder shows here and not as
  // a playback fault.
  ASSERT_FALSE(file.empty()) << "fixture not made";

  EXPECT_EQ(send("play", file), 0);

  // Returns after 0.35 s of quiet, so the length measured below covers the whole sound.
  ASSERT_TRUE(waitForEnd(1, type.threshold)) << "no sound reached the sink";
  const Recording heard = recorder_.recording();
  EXPECT_NEAR(heard.soundSeconds(type.threshold), type.seconds, type.tolerance);
}

// The AVI holds 44 buffers of 1024 samples at 44100 Hz: 45056 / 44100 = 1.02 s. GoogleTest needs
// the names from the last argument to be unique, with letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(FileList, EachFileType,
                         ::testing::Values(FileType{"WAV", &Files::wav, 1.0, 0.1, kLoud},
                                           FileType{"MP3", &Files::mp3, 1.0, 0.1, kLoud},
                                           FileType{"AVI", &Files::avi, 1.02, 0.1, kLoud},
                                           FileType{"wma", &Files::wma, 1.02, 0.1, kLoud},
                                           FileType{"mid", &Files::midi, 1.0, 0.4, kQuiet}),
                         [](const auto& test) { return std::string(test.param.name); });

// An alarm is chosen from any of the file types; a MIDI one must wake as a WAV does.
TEST_F(MediaCommands, MidiSoundsWithinTenDecibelsOfWav) {
  // Both files go into one recording, WAV first, so sounds[0] is the WAV and sounds[1] the MIDI.
  ASSERT_EQ(send("play", files().wav), 0);
  ASSERT_TRUE(waitForEnd(1, kQuiet));
  ASSERT_EQ(send("play", files().midi), 0);
  // Sounds are counted from the start of the recording. Waiting for one would return at once, on
  // the quiet after the WAV.
  ASSERT_TRUE(waitForEnd(2, kQuiet));

  const Recording heard = recorder_.recording();
  const std::vector<Span> sounds = heard.sounds(kQuiet);
  ASSERT_EQ(sounds.size(), 2u);
  const double wav = heard.peak(sounds[0]);
  const double midi = heard.peak(sounds[1]);
  std::cerr << "peak at the sink: WAV " << wav << ", MIDI " << midi << "\n";
  // Ten decibels is a ratio of about 3.16: a WAV peak of 0.5 needs a MIDI peak above 0.158. A MIDI
  // louder than the WAV gives a negative number and passes, so the next check bounds it from
  // above.
  EXPECT_LT(20 * std::log10(wav / midi), 10.0) << "WAV " << wav << ", MIDI " << midi;
  EXPECT_LT(midi, 0.99) << "clipped";
}

// How a file is named in the command, and the file that should sound.
struct OddPath {
  const char* name;
  // A function and not a finished text, because the fixtures' folder has its name only at run
  // time.
  std::string (*command)(const fs::path& file);
  const char* file;  // inside the fixtures' folder
};

void PrintTo(const OddPath& odd, std::ostream* out) {
  *out << odd.file;
}

class OddPaths : public MediaCommands, public ::testing::WithParamInterface<OddPath> {};

TEST_P(OddPaths, PlayTheNamedFile) {
  const OddPath& odd = GetParam();
  MediaFixtures& fixtures = files().fixtures;
  const fs::path file = fixtures.wav(odd.file, 1.0);
  ASSERT_FALSE(file.empty());
  // What a careless reading of the text would play instead: longer, so it shows.
  ASSERT_FALSE(fixtures.wav("words/a.wav", 2.0).empty());

  EXPECT_EQ(send(odd.command(file)), 0);

  ASSERT_TRUE(waitForEnd());
  // The decoy lasts 2 s. If "words/a.wav notify" were cut at the blank, the decoy would sound and
  // miss the allowed 0.9 to 1.1 s.
  EXPECT_NEAR(recorder_.recording().soundSeconds(kLoud), 1.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddPaths,
    ::testing::Values(
        OddPath{"BlanksAndCyrillic", [](const fs::path& f) { return "play " + f.string(); },
                "Папка с пробелами/звук будильника.WAV"},
        OddPath{"TwoBlanksInARow", [](const fs::path& f) { return "play " + f.string(); },
                "words/two  blanks.WAV"},
        OddPath{"NameLikeMoreCommandWords", [](const fs::path& f) { return "play " + f.string(); },
                "words/a.wav notify"},
        OddPath{"NameLikeAnotherVerb", [](const fs::path& f) { return "play " + f.string(); },
                "words/a.wav stop"},
        OddPath{"QuotedPath", [](const fs::path& f) { return "play \"" + f.string() + "\""; },
                "words/a b.WAV"},
        OddPath{"UpperCaseVerb", [](const fs::path& f) { return "PLAY " + f.string(); },
                "upper.WAV"},
        OddPath{"MixedCaseVerb", [](const fs::path& f) { return "pLaY " + f.string(); },
                "mixed.WAV"},
        // "Будильник" in KOI8-R: not valid UTF-8, yet a name the file system holds.
        OddPath{"Koi8rName", [](const fs::path& f) { return "play " + f.string(); },
                "\xe2\xd5\xc4\xc9\xcc\xd8\xce\xc9\xcb.wav"}),
    [](const auto& test) { return std::string(test.param.name); });

// A command that cannot be carried out, given the fixtures' folder.
struct Refused {
  const char* name;
  // Called inside the test, so a case can create its file just before the command is sent.
  std::string (*command)(MediaFixtures& fixtures);
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedCommands : public MediaCommands, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedCommands, FailQuietlyAndLeaveTheServiceWorking) {
  // Built once, since building may create a file or a pipe; the same text is then sent again and
  // again and asked about.
  const std::string command = GetParam().command(files().fixtures);

  // Capture starts before the first send, as the refusal may be written then. Keep to EXPECT until
  // the captured text is fetched: an ASSERT would leave the test with the capture still open.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(refusedNowOrSoon(command)) << command;
  // Asked whether it sounds, the service says it failed.
  const PlaybackSound sound =
      media_->waitForSound(command, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(sound.state, PlaybackSound::State::Failed) << sound.reason;
  EXPECT_FALSE(sound.reason.empty());
  const std::string trail = testing::internal::GetCapturedStderr();
  // The morning after, the trail tells which command failed.
  EXPECT_NE(trail.find("otboy: "), std::string::npos) << trail;
  EXPECT_NE(trail.find(" media: "), std::string::npos) << trail;

  // Nothing of it sounds, and a good command after it still plays.
  EXPECT_EQ(send("play", files().shortWav), 0);
  ASSERT_TRUE(waitForEnd());
  const std::vector<Span> sounds = recorder_.recording().sounds(kLoud);
  // A refused command that sounded after all would add a second span or stretch this one beyond
  // 0.3 s.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].length(), 0.3, 0.08);
}

std::string noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same bytes on every run.
    // The top byte is used because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedCommands,
    ::testing::Values(
        Refused{"MissingFile",
                [](MediaFixtures& f) { return "play " + (f.folder() / "nothing.WAV").string(); }},
        Refused{"EmptyFile",
                [](MediaFixtures& f) { return "play " + f.raw("empty.WAV", "").string(); }},
        Refused{
            "NoiseFile",
            [](MediaFixtures& f) { return "play " + f.raw("noise.MP3", noise(8000)).string(); }},
        Refused{"TextFile",
                [](MediaFixtures& f) {
                  return "play " + f.raw("text.wma", "not a sound at all\n").string();
                }},
        Refused{"CutWavHeader",
                [](MediaFixtures& f) {
                  // The explicit length keeps the two zero bytes, where a plain C string would end
                  // at the first. The 16 bytes stop right after the "fmt " tag, before the chunk's
                  // size.
                  return "play " +
                         f.raw("cut.WAV", std::string("RIFF\x24\x08\0\0WAVEfmt ", 16)).string();
                }},
        Refused{"Folder", [](MediaFixtures& f) { return "play " + f.folder().string(); }},
        Refused{"PipeWithoutWriter",
                [](MediaFixtures& f) {
                  // Opening a pipe for reading normally blocks until a writer comes, so this case
                  // also shows that the service does not hang on it.
                  const fs::path pipe = f.folder() / "pipe.WAV";
                  ::mkfifo(pipe.c_str(), 0600);
                  return "play " + pipe.string();
                }},
        Refused{"UnknownVerb", [](MediaFixtures&) { return "open " + files().wav.string(); }},
        Refused{"LeadingBlank", [](MediaFixtures&) { return " play " + files().wav.string(); }},
        Refused{"EmptyText", [](MediaFixtures&) { return std::string(); }},
        Refused{"VerbOnly", [](MediaFixtures&) { return std::string("play"); }},
        Refused{"VerbAndBlank", [](MediaFixtures&) { return std::string("play "); }},
        Refused{"PauseNeverPlayed", [](MediaFixtures&) { return "pause " + files().wav.string(); }},
        Refused{"StopNeverPlayed", [](MediaFixtures&) { return "stop " + files().wav.string(); }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace otboy::test
