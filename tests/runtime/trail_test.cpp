// SPDX-License-Identifier: MIT
// What the trail makes of texts from outside: one call is always one line, and
// what a path or name held can be read back from it.

#include "runtime/trail.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Each class of characters the README has written as bytes, from its first code point to its
// last, and the characters just outside it, which stand as they are.
struct EscapedClass {
  const char* name;
  char32_t first;
  char32_t last;
  std::vector<char32_t> besideKept;
};

void PrintTo(const EscapedClass& c, std::ostream* out) {
  *out << c.name;
}

std::string utf8(char32_t character) {
  std::string out;
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xc0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (character & 0x3f));
  }
  return out;
}

std::string asBytes(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

class TrailControls : public ::testing::TestWithParam<EscapedClass> {};

TEST_P(TrailControls, AreWrittenAsBytesFromTheFirstToTheLast) {
  const EscapedClass& c = GetParam();
  for (char32_t character = c.first; character <= c.last; ++character) {
    if (character == '\t' || character == '\n' || character == '\r') continue;  // by name
    const std::string text = "a" + utf8(character) + "b";
    const std::string expected = "a" + asBytes(utf8(character)) + "b";
    EXPECT_EQ(trailEscaped(text), expected) << "U+" << std::hex << static_cast<uint32_t>(character);
    EXPECT_EQ(trailQuoted(text), '"' + expected + '"')
        << "U+" << std::hex << static_cast<uint32_t>(character);
  }
  for (const char32_t kept : c.besideKept) {
    const std::string text = "a" + utf8(kept) + "b";
    EXPECT_EQ(trailEscaped(text), text) << "U+" << std::hex << static_cast<uint32_t>(kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrailControls,
    ::testing::Values(EscapedClass{"C0", 0x00, 0x1f, {0x20}},
                      EscapedClass{"Del", 0x7f, 0x7f, {0x7e}},
                      EscapedClass{"C1", 0x80, 0x9f, {0xa0}},
                      EscapedClass{"LineAndParagraphSeparators", 0x2028, 0x2029, {0x2027}},
                      EscapedClass{
                          "LeftToRightAndRightToLeftMarks", 0x200e, 0x200f, {0x200d, 0x2010}},
                      EscapedClass{"EmbeddingsAndOverrides", 0x202a, 0x202e, {0x202f}},
                      EscapedClass{"Isolates", 0x2066, 0x2069, {0x2065, 0x206a}}),
    [](const auto& test) { return std::string(test.param.name); });

// Bytes that are not part of a UTF-8 character, one escape each, beside the first and last
// characters of each length, which stand as they are.
TEST(TrailBytes, ThatAreNoUtf8CharacterAreWrittenOneByOne) {
  struct Bytes {
    std::string text;
    const char* escaped;
  };
  const std::vector<Bytes> table = {
      {"\x80", "\\x80"},  // a continuation byte alone
      {"\xbf", "\\xbf"},
      {"\xc0\x80", "\\xc0\\x80"},  // overlong two bytes
      {"\xc1\xbf", "\\xc1\\xbf"},
      {"\xe0\x80\x80", "\\xe0\\x80\\x80"},  // overlong three bytes
      {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // the surrogates, first and last
      {"\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
      {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},  // overlong four bytes
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      {"\xfe\xff", "\\xfe\\xff"},
      {"\xe2\x80", "\\xe2\\x80"},  // cut at the end
      {"\xf0\x9f\x94", "\\xf0\\x9f\\x94"},
      {"\xe2\x80"
       "b",
       "\\xe2\\x80b"},                    // cut before the next character
      {"\xd0\xd0\xb0", "\\xd0\xd0\xb0"},  // cut before a whole one
      {"\xc2\xa0", "\xc2\xa0"},           // the first two-byte character past C1
      {"\xdf\xbf", "\xdf\xbf"},
      {"\xe0\xa0\x80", "\xe0\xa0\x80"},  // U+0800
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},  // U+D7FF, below the surrogates
      {"\xee\x80\x80", "\xee\x80\x80"},  // U+E000, above them
      {"\xef\xbf\xbf", "\xef\xbf\xbf"},
      {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},  // U+10000
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},  // U+10FFFF
  };
  for (const Bytes& b : table) {
    EXPECT_EQ(trailEscaped(b.text), b.escaped) << ::testing::PrintToString(b.text);
    EXPECT_EQ(trailQuoted(b.text), '"' + std::string(b.escaped) + '"')
        << ::testing::PrintToString(b.text);
  }
}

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
