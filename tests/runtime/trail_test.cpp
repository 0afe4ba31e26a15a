// SPDX-License-Identifier: MIT
// What the trail makes of texts from outside: one call is always one line, and
// what a path or name held can be read back from it.

#include "runtime/trail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otboy {
namespace {

// Checks how text from outside is written to the trail on standard error. A table compares
// trailEscaped and trailQuoted on the same input, covering control characters, malformed UTF-8 and
// characters that break or reorder a line. A second test captures what writeTrail prints and
// splits it at newlines, so an escape missed in either argument shows up as an extra or differing
// line.
struct Case {
  const char* name;
  std::string text;
  const char* escaped;  // trailEscaped
  const char* quoted;   // trailQuoted
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class TrailTexts : public ::testing::TestWithParam<Case> {};

TEST_P(TrailTexts, AreEscapedAsTheReadmeSays) {
  const Case& c = GetParam();
  EXPECT_EQ(trailEscaped(c.text), c.escaped);
  EXPECT_EQ(trailQuoted(c.text), c.quoted);
}

// The two forms differ in more than the outer quotes: a"b\n with a literal backslash passes
// trailEscaped unchanged, but trailQuoted doubles the backslash and escapes the quote so the end
// of the text stays unambiguous. Literals are split after some hex escapes because a following
// letter such as d or b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, TrailTexts,
    ::testing::Values(Case{"Plain", "/home/u/a b.wav", "/home/u/a b.wav", "\"/home/u/a b.wav\""},
                      Case{"Cyrillic", "/home/ира/Утро.mp3", "/home/ира/Утро.mp3",
                           "\"/home/ира/Утро.mp3\""},
                      Case{"NewlineAndReturn", "x\notboy: 03:45 y\r.wav",
                           "x\\notboy: 03:45 y\\r.wav", "\"x\\notboy: 03:45 y\\r.wav\""},
                      Case{"TabEscapeDelAndNul",
                           std::string("a\tb\x1b[2Jc\x7f"
                                       "d\0e",
                                       12),
                           "a\\tb\\x1b[2Jc\\x7fd\\x00e", "\"a\\tb\\x1b[2Jc\\x7fd\\x00e\""},
                      Case{"QuoteAndBackslash", "a\"b\\n", "a\"b\\n", "\"a\\\"b\\\\n\""},
                      // KOI8-R "Будильник": not UTF-8, each byte shown.
                      Case{"NotUtf8", "\xe2\xd5\xc4", "\\xe2\\xd5\\xc4", "\"\\xe2\\xd5\\xc4\""},
                      Case{"CutUtf8", "a\xd0", "a\\xd0", "\"a\\xd0\""},
                      Case{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf", "\"\\xc0\\xaf\""},
                      Case{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\xed\\xa0\\x80\""},
                      Case{"C1NextLine",
                           "a\xc2\x85"
                           "b",
                           "a\\xc2\\x85b", "\"a\\xc2\\x85b\""},
                      Case{"LineSeparator",
                           "a\xe2\x80\xa8"
                           "b",
                           "a\\xe2\\x80\\xa8b", "\"a\\xe2\\x80\\xa8b\""},
                      Case{"RightToLeftOverride",
                           "a\xe2\x80\xae"
                           "vaw.exe",
                           "a\\xe2\\x80\\xaevaw.exe", "\"a\\xe2\\x80\\xaevaw.exe\""},
                      Case{"FourByteCharacter", "\xf0\x9f\x94\x94.wav", "\xf0\x9f\x94\x94.wav",
                           "\"\xf0\x9f\x94\x94.wav\""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Trail, OneCallIsOneLineWhateverItsTextsHold) {
  ::testing::internal::CaptureStderr();
  writeTrail("alarm", "play \"x\notboy: 03:45 shutdown: logind accepted the power-off\n.wav\"");
  // The explicit length keeps the NUL, where a plain literal would end at it and pass an empty
  // text.
  writeTrail("media\r", std::string("\0\n", 2));
  const std::string written = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> lines;
  // Stepping to end + 1 makes the loop stop exactly at the size when the output ends in a newline.
  for (size_t at = 0, end = 0; at < written.size(); at = end + 1) {
    end = written.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the last line is not ended";
    const std::string line = written.substr(at, end - at);
    // "otboy: hh:mm ", then the action.
    ASSERT_GT(line.size(), 13u);
    EXPECT_EQ(line.substr(0, 7), "otboy: ");
    EXPECT_EQ(line[9], ':');
    // The prefix takes 7 characters, the time 5 and the blank 1, so the text from 13 on does not
    // depend on the clock.
    lines.push_back(line.substr(13));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "alarm: play \"x\\notboy: 03:45 shutdown: logind accepted the "
                       "power-off\\n.wav\"",
                       "media\\r: \\x00\\n"}));
}

}  // namespace
}  // namespace otboy
