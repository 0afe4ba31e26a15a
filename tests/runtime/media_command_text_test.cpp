// SPDX-License-Identifier: MIT
// The grammar of a media command, the same for the GStreamer bytes and the
// Win32 wide text.

#include "runtime/media_command_text.h"

#include <gtest/gtest.h>

#include <string>

namespace otboy {
namespace {

// Checks how a command line is split into a verb and a file path. Each table row is parsed twice,
// once as bytes and once as wide text, and both results must match the same expected verb and
// path, so the two character types cannot drift apart. A separate test feeds the byte form a name
// that is not valid UTF-8.
struct Case {
  const char* text;
  MediaVerb verb;
  const char* path;
};

class MediaCommandGrammar : public ::testing::TestWithParam<Case> {};

TEST_P(MediaCommandGrammar, VerbToTheFirstBlankTheRestNamesTheFile) {
  const Case& c = GetParam();
  const MediaCommandText<char> bytes = parseMediaCommand(std::string(c.text));
  EXPECT_EQ(bytes.verb, c.verb);
  EXPECT_EQ(bytes.path, c.path);

  // Widening one char at a time is enough only while the table stays ASCII; a byte above 0x7f
  // could be sign-extended into a different wide character.
  const std::string narrow(c.text);
  const MediaCommandText<wchar_t> wide =
      parseMediaCommand(std::wstring(narrow.begin(), narrow.end()));
  const std::string path(c.path);
  EXPECT_EQ(wide.verb, c.verb);
  EXPECT_EQ(wide.path, std::wstring(path.begin(), path.end()));
}

// Quotes come off only as a pair: "/a b.wav" in quotes loses both, while a lone opening quote
// stays in the path. An unknown verb still yields its path, and a leading blank means an empty
// verb, hence Unknown.
INSTANTIATE_TEST_SUITE_P(Table, MediaCommandGrammar,
                         ::testing::Values(Case{"play /home/u/a b.wav", MediaVerb::Play,
                                                "/home/u/a b.wav"},
                                           Case{"PLAY /a.WAV", MediaVerb::Play, "/a.WAV"},
                                           Case{"Pause /a.wav", MediaVerb::Pause, "/a.wav"},
                                           Case{"sToP \"/a b.wav\"", MediaVerb::Stop, "/a b.wav"},
                                           // One blank only: a second belongs to the name.
                                           Case{"play  /a.wav", MediaVerb::Play, " /a.wav"},
                                           Case{"play stop /a.wav", MediaVerb::Play, "stop /a.wav"},
                                           Case{"play \"/a.wav", MediaVerb::Play, "\"/a.wav"},
                                           Case{"play", MediaVerb::Play, ""},
                                           Case{"plays /a.wav", MediaVerb::Unknown, "/a.wav"},
                                           Case{"pla /a.wav", MediaVerb::Unknown, "/a.wav"},
                                           Case{"", MediaVerb::Unknown, ""},
                                           Case{" /a.wav", MediaVerb::Unknown, "/a.wav"}));

TEST(MediaCommandBytes, ANameNotValidInTheLocaleKeepsItsBytes) {
  // "будильник" in KOI8-R: no valid UTF-8.
  const std::string koi8 = "/m/\xc2\xd5\xc4\xc9\xcc\xd8\xce\xc9\xcb.wav";
  const MediaCommandText<char> command = parseMediaCommand("play " + koi8);
  EXPECT_EQ(command.verb, MediaVerb::Play);
  EXPECT_EQ(command.path, koi8);
}

}  // namespace
}  // namespace otboy
