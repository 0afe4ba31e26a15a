// SPDX-License-Identifier: MIT
// The small Win32 services: path joining, the ANSI code page, the clock, the
// tone, keep-awake and the binding of system functions by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/trail_file.h"
#include "platform/win32/win32_services.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

// After our declarations: windows.h defines some of the same names as macros.
#include "platform/win32/binding.h"
#include "platform/win32/keep_awake.h"

namespace otboy {
namespace {

// Runs the small Win32 services against the running system and compares their answers with
// literals or with what the system itself reports. The code page cases share a fixture that
// demands code page 1251. The trail file cases build logs in the temp folder, let the service trim
// them and read the bytes back. Some state outlives a single call: the trail sink and its list of
// seen lines, LOCALAPPDATA, and the thread's execution state, so the order of steps matters in
// those cases.
TEST(Win32PathJoining, ExactlyOneBackslashBetweenFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } const cases[] = {
      {"C:\\Музыка", "Утро 1.WAV", "C:\\Музыка\\Утро 1.WAV"},
      {"C:\\Музыка\\", "a.mp3", "C:\\Музыка\\a.mp3"},
      {"C:\\Музыка\\\\", "\\a.mp3", "C:\\Музыка\\a.mp3"},
      {"C:\\", "a.mp3", "C:\\a.mp3"},
      {"D:/media/", "a.mp3", "D:/media\\a.mp3"},
      {"\\\\server\\share", "a.mp3", "\\\\server\\share\\a.mp3"},
      {"C:\\Музыка", "", "C:\\Музыка\\"},
      {"", "a.mp3", "a.mp3"},
  };
  const auto joiners = win32::makePathJoiners();
  // Separators at the seam collapse to one backslash: two after the folder and one before the name
  // still give "C:\Музыка\a.mp3". A trailing slash is replaced too, while the one inside
  // "D:/media" stays. An empty name leaves the folder with its backslash, and an empty folder adds
  // none.
  for (const Case& c : cases) {
    EXPECT_EQ(joiners->create()->BuildPath(c.folder, c.name), c.joined)
        << c.folder << " + " << c.name;
  }
}

struct Win32AnsiCodePage : ::testing::Test {
  // The expected bytes below are those of code page 1251. A failed ASSERT here keeps the case's
  // body from running, so a wrong locale shows as this message and not as puzzling byte
  // differences.
  void SetUp() override {
    ASSERT_EQ(GetACP(), 1251u) << "run under a Russian locale (LC_ALL=ru_RU.UTF-8), as "
                                  "cmake/wine-run.sh does";
  }
  std::unique_ptr<LocaleCodec> codec = win32::makeAnsiCodec();
};

TEST_F(Win32AnsiCodePage, TextsGoOutInCodePage1251) {
  EXPECT_EQ(codec->toLocal8Bit("play C:\\Утро 1.WAV"), "play C:\\\xD3\xF2\xF0\xEE 1.WAV");
  // These two letters lie apart from the run А to я, which fills 0xC0 to 0xFF in code page 1251,
  // so they need a check of their own.
  EXPECT_EQ(codec->toLocal8Bit("Ёё"), "\xA8\xB8");
  EXPECT_EQ(codec->toLocal8Bit(""), "");
}

// The sink is a free function with nowhere of its own to keep lines, so they go into this global.
// A case that uses it must clear it first.
std::vector<std::string> trailSeen;
// Copies the view into a string of its own, so the line can be read after the caller's buffer is
// gone.
void seeTrail(std::string_view line) {
  trailSeen.emplace_back(line);
}

TEST_F(Win32AnsiCodePage, ANameOutsideTheCodePageIsNeverALookAlikeAndIsSaid) {
  trailSeen.clear();
  setTrailSink(&seeTrail);
  // Best-fit would give "cafe.wav", another file; "?" names none.
  EXPECT_EQ(codec->toLocal8Bit("play C:\\Музыка\\café.wav"),
            "play C:\\\xCC\xF3\xE7\xFB\xEA\xE0\\caf?.wav");
  // A name that fits the code page must add no line to the trail; the count of one below covers
  // this call as well.
  EXPECT_EQ(codec->toLocal8Bit("play C:\\Музыка\\Утро.wav"),
            "play C:\\\xCC\xF3\xE7\xFB\xEA\xE0\\\xD3\xF2\xF0\xEE.wav");
  // The checks of the last minute and the alarm's ten passes convert it again: said once.
  for (int pass = 0; pass < 14; ++pass) codec->toLocal8Bit("play C:\\Музыка\\café.wav");
  // Taken off before the ASSERT, which leaves the function when it fails and would otherwise keep
  // this sink in place for later cases.
  setTrailSink(nullptr);
  ASSERT_EQ(trailSeen.size(), 1u);
  // Escaped as every quoted text of the trail is: the backslashes doubled.
  EXPECT_NE(trailSeen[0].find("code page: \"play C:\\\\Музыка\\\\café.wav\" holds characters "
                              "outside the ANSI code page: the name cannot be given to the "
                              "media service"),
            std::string::npos)
      << trailSeen[0];
}

TEST(Win32TrailFile, LinesGoToTheUsersFolderDatedAndAMonthIsKept) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id in the name keeps runs going on at the same time out of each other's folder.
  const std::wstring home =
      std::wstring(temp) + L"otboy trail " + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(home.c_str(), nullptr);
  CreateDirectoryW((home + L"\\otboy").c_str(), nullptr);
  // Must come before the first trailFilePath(), whose answer is expected to lie under this folder.
  SetEnvironmentVariableW(L"LOCALAPPDATA", home.c_str());
  ASSERT_EQ(win32::trailFilePath(), home + L"\\otboy\\otboy.log");
  {
    // The inner block closes the stream, so both lines are on disk before installTrailFile() works
    // on the file. Binary mode keeps "\r\n" exactly as written.
    std::ofstream old(std::filesystem::path(win32::trailFilePath()), std::ios::binary);
    old << "2001-01-01 otboy: 03:45 alarm: long ago\r\n"
        << "2099-01-01 otboy: 03:45 alarm: still kept\r\n";
  }
  win32::installTrailFile();
  writeTrail("hang-up", "2 connections down");
  std::ifstream in(std::filesystem::path(win32::trailFilePath()), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char today[16] = {};
  std::snprintf(today, sizeof today, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  const std::string line = std::string(today) + " otboy: ";
  const std::string got = text.str();
  EXPECT_EQ(got.find("long ago"), std::string::npos) << got;
  EXPECT_EQ(got.find("2099-01-01 otboy: 03:45 alarm: still kept\r\n"), 0u) << got;
  // The 2099 line was just found at offset 0, so the new line starts right after the first "\r\n".
  const size_t appended = got.find("\r\n") + 2;
  EXPECT_EQ(got.substr(appended, line.size()), line) << got;
  // The expected ending is 30 bytes long, "\r\n" included. The time of day between the date and
  // this ending is not compared.
  EXPECT_EQ(got.substr(got.size() - 30), " hang-up: 2 connections down\r\n") << got;
}

// The day `days` before today, local time, counted on the calendar.
std::string localDateDaysAgo(int days) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::chrono::sys_days today{std::chrono::year{now.wYear} / std::chrono::month{now.wMonth} /
                                    std::chrono::day{now.wDay}};
  // Subtracting on a count of days carries over months and years: 30 days before 2026-01-05 is
  // 2025-12-06. No hours are involved, so a change to or from summer time cannot shift the date.
  const std::chrono::year_month_day then{today - std::chrono::days{days}};
  char text[16] = {};
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(then.year()),
                static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
  return text;
}

// Reads in binary, so line ends compare byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string readAll(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process id and a running number give each call its own path. The caller deletes the file.
std::wstring freshTrailFile(const std::string& text) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static int made = 0;
  const std::wstring path = std::wstring(temp) + L"otboy trail " +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++made) + L".log";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
  return path;
}

// A month is 31 days: the line of 30 and of 31 days ago stay, that of 32 goes.
TEST(Win32TrailFile, ThirtyAndThirtyOneDaysAreKeptThirtyTwoDropped) {
  const std::string line30 = localDateDaysAgo(30) + " otboy: 03:45 alarm: thirty\r\n";
  const std::string line31 = localDateDaysAgo(31) + " otboy: 03:45 alarm: thirty-one\r\n";
  const std::string line32 = localDateDaysAgo(32) + " otboy: 03:45 alarm: thirty-two\r\n";
  // Oldest first, as a log that grows at its end would be; the lines kept must stay in that order.
  const std::wstring path = freshTrailFile(line32 + line31 + line30);
  win32::trimTrailFile(path);
  EXPECT_EQ(readAll(path), line31 + line30);
  DeleteFileW(path.c_str());
}

// However many nights it holds, the file keeps its last 1,000 lines, and no more
// than 1 MB.
TEST(Win32TrailFile, TheFileKeepsItsLastThousandLines) {
  const std::string today = localDateDaysAgo(0);
  std::string text;
  for (int i = 1; i <= 1500; ++i)
    text += today + " otboy: 03:45 line " + std::to_string(i) + "\r\n";
  const std::wstring path = freshTrailFile(text);
  win32::trimTrailFile(path);
  const std::string kept = readAll(path);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1000);
  // rfind with position 0 looks at the very start only, which makes it a prefix check.
  EXPECT_EQ(kept.rfind(today + " otboy: 03:45 line 501\r\n", 0), 0u) << kept.substr(0, 80);
  EXPECT_EQ(kept.substr(kept.size() - 11), "line 1500\r\n");
  DeleteFileW(path.c_str());

  // Long lines: the last megabyte's whole lines.
  const std::string wide = today + " otboy: " + std::string(4000, 'x') + "\r\n";
  std::string big;
  // Each line is 10 + 8 + 4000 + 2 = 4020 bytes, so 400 of them make 1,608,000 bytes: over the
  // megabyte but under 1,000 lines, and only the size limit acts.
  for (int i = 0; i < 400; ++i) big += wide;
  const std::wstring bigPath = freshTrailFile(big);
  win32::trimTrailFile(bigPath);
  const std::string keptBig = readAll(bigPath);
  EXPECT_LE(keptBig.size(), 1024u * 1024u);
  EXPECT_EQ(keptBig.size() % wide.size(), 0u) << "only whole lines";
  // Whole-number division: 1,048,576 / 4020 gives 260 lines, the most that fit without cutting
  // one.
  EXPECT_EQ(keptBig.size() / wide.size(), 1024u * 1024u / wide.size());
  DeleteFileW(bigPath.c_str());
}

TEST(Win32TrailFile, TheLastLinesAreKeptWhole) {
  struct Case {
    const char* text;
    size_t lines;
    size_t bytes;
    const char* kept;
  } const cases[] = {
      {"a\nb\nc\n", 2, 100, "b\nc\n"},    {"a\nb\nc", 2, 100, "b\nc"},
      {"a\nb\nc\n", 5, 100, "a\nb\nc\n"}, {"aa\nbb\ncc\n", 5, 7, "bb\ncc\n"},
      {"aa\nbb\ncc\n", 5, 2, ""},         {"", 5, 100, ""},
  };
  // Both limits hold at once, and a line that would be cut is dropped whole. Of "aa\nbb\ncc\n" the
  // last 7 bytes begin at the newline after "aa", so "bb\ncc\n" stays; 2 bytes hold no whole line,
  // so nothing does. A last line without a newline still counts as one.
  for (const Case& c : cases) {
    EXPECT_EQ(win32::keepLastLines(c.text, c.lines, c.bytes), c.kept) << c.text;
  }
}

TEST(Win32TrailFile, LinesOlderThanTheFirstDayKeptAreDropped) {
  // The first day itself is kept, a line without a date after it stays, and so does a last line
  // that has no line end.
  EXPECT_EQ(win32::keepLinesSince("2026-11-23 a\r\n2026-11-24 b\r\nno date\r\n2026-12-24 c",
                                  "2026-11-24"),
            "2026-11-24 b\r\nno date\r\n2026-12-24 c");
  EXPECT_EQ(win32::keepLinesSince("", "2026-11-24"), "");
}

TEST_F(Win32AnsiCodePage, OneByteIsOneCharacterAndZeroIsUPlus0000) {
  EXPECT_EQ(codec->byteToCharacter(0xC0), "А");
  EXPECT_EQ(codec->byteToCharacter(0xFF), "я");
  EXPECT_EQ(codec->byteToCharacter('a'), "a");
  // Built by length, because a plain "" literal would be an empty string and not one zero
  // character.
  EXPECT_EQ(codec->byteToCharacter(0), std::string(1, '\0'));
}

TEST(Win32Clock, ReadsTheLocalTimeOfDay) {
  const auto clock = win32::makeSystemClock();
  const std::time_t before = std::time(nullptr);
  const TimeOfDay now = clock->now();
  const std::time_t after = std::time(nullptr);
  // The C runtime's local time, read on both sides, brackets the clock's.
  std::tm first{};
  std::tm second{};
  localtime_s(&first, &before);
  localtime_s(&second, &after);
  // Seconds since midnight turn each time into one number, so the three readings can be compared
  // in order.
  const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  EXPECT_GE(seconds, first.tm_hour * 3600 + first.tm_min * 60 + first.tm_sec);
  EXPECT_LE(seconds, second.tm_hour * 3600 + second.tm_min * 60 + second.tm_sec);
}

TEST(Win32Tone, BeepReachesKernel32AndSaysItSounded) {
  // Wine returns at once without a sound; the call itself is traced by the shutdown-route check.
  EXPECT_NE(win32::makeBeepTone()->Beep(1000, 50), 0);
}

TEST(Win32KeepAwake, HoldsTheSystemAwakeUntilReleased) {
  const auto keepAwake = win32::makeExecutionStateKeepAwake();
  keepAwake->hold("Установленно на 03:45");
  // SetThreadExecutionState answers with the state the thread had: what hold() asked for.
  const EXECUTION_STATE held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // The call that read the state also set it, but to the same two flags, so the thread is still
  // held when release() runs.
  EXPECT_EQ(held, static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
  keepAwake->release();
  // The execution state belongs to the calling thread, so hold(), release() and these calls have
  // to run on the same one. ES_CONTINUOUS alone means that no request is left.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

TEST(Win32KeepAwake, TheWakeTimerIsForTheNextOfTheTypedMinute) {
  // SYSTEMTIME has the weekday between month and day: the 4 is Thursday, the 31 the day.
  const SYSTEMTIME now{2026, 12, 4, 31, 23, 50, 30, 0};  // New Year's Eve, 23:50:30
  struct Case {
    const char* reason;
    WORD year, month, day, hour, minute;
  } const cases[] = {
      {"Установленно на 23:55", 2026, 12, 31, 23, 55},
      {"Установленно на 23:50", 2026, 12, 31, 23, 50},  // this very minute
      {"Установленно на 23:49", 2027, 1, 1, 23, 49},
      {"Установленно на 03:45", 2027, 1, 1, 3, 45},
      {"Установленно на 00:00", 2027, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The minute now running still counts as next: at 23:50:30 the text 23:50 gives 23:50:00
    // today. 23:49 has passed and moves on a day, which here also changes the month and the year.
    const auto wake = win32::nextWakeMinute(c.reason, now);
    ASSERT_TRUE(wake) << c.reason;
    EXPECT_EQ((std::vector<WORD>{wake->wYear, wake->wMonth, wake->wDay, wake->wHour, wake->wMinute,
                                 wake->wSecond}),
              (std::vector<WORD>{c.year, c.month, c.day, c.hour, c.minute, 0}))
        << c.reason;
  }
  // Times that never come wake nothing.
  for (const char* never :
       {"Установленно на 07:15:", "Установленно на 24:00", "Установленно на 7:15",
        "Установленно на :", "Установленно на 07-15", ""}) {
    // Refused are a colon after the time, hour 24, a one-digit hour, missing digits, another
    // separator and an empty text.
    EXPECT_FALSE(win32::nextWakeMinute(never, now)) << never;
  }
}

TEST(Win32Binding, AMissingLibraryOrFunctionIsARunTimeErrorAtTheCall) {
  // Made outside the try: naming a missing library must not throw yet, only the call may.
  win32::Bound<int WINAPI()> noLibrary{"otboy-no-such-library.dll", "Anything"};
  try {
    noLibrary();
    // Reached only if the call returned. FAIL() leaves the function without throwing, so the catch
    // below does not take it.
    FAIL() << "bound a library that does not exist";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 48);
  }
  // kernel32.dll is present in every Windows process, so only the function name can fail here, and
  // the number differs from that of a missing library.
  win32::Bound<int WINAPI()> noFunction{"kernel32.dll", "OtboyNoSuchFunction"};
  try {
    noFunction();
    FAIL() << "bound a function that does not exist";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 453);
  }
}

}  // namespace
}  // namespace otboy
