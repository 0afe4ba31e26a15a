// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "doubles/program_rig.h"
#include "main_window/shutdown_calls.h"

namespace otboy {
namespace {

using test::cp1251;
using test::ProgramRig;

// Checks what one timer tick of the armed program does, from the comparison of the clock with the
// typed text to the actions that follow a match. The tests work through the program's own
// controls: tick the options, arm a time, fire a tick. They then read the fakes' call log, the
// time field, the message boxes and the lines on standard error. Fakes are scripted before the
// tick, because the actions run inside it. The later groups make services refuse or fail to bind,
// and check that the remaining actions still run and what the user is told.
const std::string kAlarm = "play /home/ира/Музыка/Утро 1.WAV";
const std::string& kMoniker = test::kMonikerCall;
const std::string& kQuery = test::kQueryCall;

// Each click toggles a box, so this expects a fresh rig with nothing ticked and is called once per
// rig. The tests call it before arming, since arming minimizes the window and may already make the
// alarm's file ready.
void setOptions(ProgramRig& rig, bool hangUp, bool shutdown, bool alarm) {
  if (hangUp) rig.main().checkBox("Check1").userClick();
  if (shutdown) rig.main().checkBox("Check2").userClick();
  if (alarm) {
    // Ticking it opens the media window; closing that brings the main window back.
    rig.main().checkBox("Check3").userClick();
    // Without this the media window would stay open in place of the main one.
    rig.media().userClose();
  }
}

// Tells a match by its two lasting effects: the timer is off and the window is restored. It says
// something only after arming, which minimizes the window and starts the timer.
bool matched(ProgramRig& rig) {
  return !rig.main().timer("Timer1").enabled() &&
         rig.main().windowState() == toolkit::WindowState::Normal;
}

// The clock has seconds while the text has none; the text is typed exactly as given, blanks
// included.
struct MatchCase {
  TimeOfDay clock;
  std::string text;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.clock.hour << ":" << c.clock.minute << ":" << c.clock.second << " vs \"" << c.text
       << '"';
}

class TimeMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TimeMatching, OnlyTheExactFiveCharacterTimeMatches) {
  const MatchCase c = GetParam();
  ProgramRig rig;
  rig.fakes.clock.time = c.clock;
  rig.arm(c.text);

  // True means the timer really fired, so a row without a match was refused by the comparison and
  // not by an idle timer.
  EXPECT_TRUE(rig.tick());

  EXPECT_EQ(matched(rig), c.matches);
  // matched() is false as soon as one effect is absent; a tick without a match must leave both
  // untouched.
  if (!c.matches) {
    EXPECT_EQ(rig.main().windowState(), toolkit::WindowState::Minimized);
    EXPECT_TRUE(rig.main().timer("Timer1").enabled());
  }
}

// The comparison is by text, not by value: at 3:45 the clock reads "03:45", so "3:45" and " 03:45"
// fail although they mean the same time. Seconds play no part (3:45:59 still matches), midnight is
// "00:00" and not "24:00", and 15:05 does not match "03:05".
INSTANTIATE_TEST_SUITE_P(
    Table, TimeMatching,
    ::testing::Values(MatchCase{{3, 45, 0}, "03:45", true}, MatchCase{{3, 45, 59}, "03:45", true},
                      MatchCase{{0, 0, 10}, "00:00", true}, MatchCase{{23, 59, 30}, "23:59", true},
                      MatchCase{{15, 5, 0}, "15:05", true}, MatchCase{{3, 45, 0}, "3:45", false},
                      MatchCase{{3, 45, 0}, " 03:45", false},
                      MatchCase{{3, 45, 0}, "03:45 ", false}, MatchCase{{3, 45, 0}, "03.45", false},
                      MatchCase{{3, 45, 0}, ":", false}, MatchCase{{3, 45, 0}, "", false},
                      MatchCase{{3, 44, 59}, "03:45", false}, MatchCase{{0, 0, 0}, "24:00", false},
                      MatchCase{{3, 45, 0}, "03:60", false},
                      MatchCase{{15, 5, 0}, "03:05", false}));

TEST(ScheduledCheck, ANonMatchingTickDoesNothingAndTheNextOneReadsTheFieldAfresh) {
  ProgramRig rig;
  // All options are on, so a premature action would show in the log. The alarm slot stays empty,
  // so arming a minute ahead has no file to make ready and the log starts empty.
  setOptions(rig, true, true, true);
  rig.fakes.clock.time = {3, 45, 0};
  rig.arm("03:46");

  rig.tick();
  EXPECT_TRUE(rig.fakes.log.calls.empty());
  EXPECT_EQ(rig.main().caption(), "Установленно на 03:46");

  // The tick compares the field's present text, not the time stored at arming, so this edit
  // matches without arming again.
  rig.main().textBox("Text1").userType("03:45");  // changed after arming
  rig.tick();
  EXPECT_TRUE(matched(rig));
  EXPECT_FALSE(rig.fakes.log.calls.empty());
}

// The order of the actions over every combination of the three options.
class OptionCombinations : public ::testing::TestWithParam<int> {};

TEST_P(OptionCombinations, ChosenActionsRunInTheirFixedOrderThenTheTimerStops) {
  // One bit per option: 5 is binary 101, hang-up and alarm without shutdown.
  const bool hangUp = GetParam() & 1, shutdown = GetParam() & 2, alarm = GetParam() & 4;
  ProgramRig rig;
  rig.program.alarmSource().assign(kAlarm);
  rig.fakes.dialUp.connections = {test::ScriptedConnection::named(7, "Билайн")};
  setOptions(rig, hangUp, shutdown, alarm);
  rig.arm("03:45");

  rig.tick();

  // Built in the order the program must keep: alarm, hang-up, shutdown. The whole log is compared,
  // so an option left out must add no call.
  std::vector<std::string> expected;
  if (alarm) {
    // This call comes from the arming, before the tick; the clock already stands in the typed
    // minute.
    expected.push_back("prepare " + cp1251(kAlarm));  // armed inside its minute
    // The file is asked for ten times in a row before the wait for its sound and the tone.
    for (int pass = 0; pass < 10; ++pass) expected.push_back("mciExecute " + cp1251(kAlarm));
    expected.push_back("waitForSound " + cp1251(kAlarm) + " 1000");
    expected.push_back("Beep 1000 5000");
  }
  if (hangUp) {
    expected.push_back("RasEnumConnectionsA 105472");
    expected.push_back("RasHangUpA 7");
  }
  if (shutdown) {
    expected.insert(expected.end(), {"ExitWindowsEx 1 0", kMoniker, kQuery, "Win32Shutdown 0 1"});
  }
  EXPECT_EQ(rig.fakes.log.calls, expected);
  EXPECT_TRUE(matched(rig));
  // Only the hang-up writes to the field; the caption keeps the armed time either way.
  EXPECT_EQ(rig.main().textBox("Text1").text(), hangUp ? "Отключенно" : "03:45");
  EXPECT_EQ(rig.main().caption(), "Установленно на 03:45");
  EXPECT_TRUE(rig.toolkit.messages.empty());
  if (alarm) {
    // The frequency stays in the form's field after the tone was played.
    EXPECT_EQ(rig.form1().BeepFrequency, 1000);
  }
}

// Range excludes its end, so this gives 0 to 7, the eight combinations of three bits.
INSTANTIATE_TEST_SUITE_P(AllEight, OptionCombinations, ::testing::Range(0, 8));

TEST(ScheduledCheck, TheTenMediaCommandsAreTheAlarmTextInTheLocaleEncoding) {
  ProgramRig rig;
  rig.program.alarmSource().assign(kAlarm);
  setOptions(rig, false, false, true);
  rig.arm("03:45");
  rig.tick();

  // Asserted first, because the loop below would pass on an empty list.
  ASSERT_EQ(rig.fakes.media.commands.size(), 10u);
  // Written out byte by byte, so the check does not lean on the cp1251 helper used elsewhere:
  // "ира" is E8 F0 E0, one byte a letter. A hex escape swallows any hex digits after it; here a
  // slash or a blank ends each run.
  const std::string bytes =
      "play /home/\xE8\xF0\xE0/\xCC\xF3\xE7\xFB\xEA\xE0/\xD3\xF2\xF0\xEE 1.WAV";
  for (const std::string& command : rig.fakes.media.commands) EXPECT_EQ(command, bytes);
}

TEST(ScheduledCheck, AnEmptyAlarmSlotSendsTheEmptyTextTenTimesThenTheTone) {
  ProgramRig rig;
  setOptions(rig, false, false, true);
  rig.arm("03:45");
  rig.tick();

  // An empty slot still goes through every step. The log keeps the blank before the missing text,
  // hence the trailing blank here and the two blanks in "waitForSound  1000". No "prepare" comes
  // first, as there is no file.
  std::vector<std::string> expected(10, "mciExecute ");
  expected.push_back("waitForSound  1000");
  expected.push_back("Beep 1000 5000");
  EXPECT_EQ(rig.fakes.log.calls, expected);
}

TEST(ScheduledCheck, ActionsRunOncePerArmingAndTheStatusTextNeverMatchesAgain) {
  ProgramRig rig;
  setOptions(rig, true, false, false);
  rig.arm("03:45");
  rig.tick();
  // The baseline after the match; the alarm is off, so arming again adds no call of its own.
  const size_t callsAfterMatch = rig.fakes.log.calls.size();

  EXPECT_FALSE(rig.tick()) << "the timer is off for the rest of the minute";
  // The hang-up replaced the time with its status text. Arming that starts the timer again, but
  // the text can equal no clock reading, so the timer stays on and nothing runs.
  rig.arm(rig.main().textBox("Text1").text());  // arming "Отключенно" again
  rig.tick();
  EXPECT_EQ(rig.fakes.log.calls.size(), callsAfterMatch);
  EXPECT_TRUE(rig.main().timer("Timer1").enabled());
}

TEST(ScheduledCheck, EachOptionIsReadAtItsOwnStep) {
  ProgramRig rig;
  setOptions(rig, false, false, true);
  // The user ticks the shutdown while the tone sounds.
  rig.fakes.tone.whilePlaying = [&] { rig.main().checkBox("Check2").userClick(); };
  rig.arm("03:45");
  rig.tick();
  EXPECT_EQ(rig.fakes.log.starting("ExitWindowsEx").size(), 1u);
}

TEST(ScheduledCheck, AMatchWithNoOptionRestoresTheWindowAndStopsTheTimerOnly) {
  ProgramRig rig;
  rig.arm("03:45");
  rig.tick();
  EXPECT_TRUE(matched(rig));
  // Restoring the window and stopping the timer belong to the match itself and reach no service.
  EXPECT_TRUE(rig.fakes.log.calls.empty());
  EXPECT_TRUE(rig.main().visible());
}

TEST(ScheduledCheck, ArmedTimerKeepsTickingWhileTheMainWindowIsHidden) {
  ProgramRig rig;
  rig.arm("03:45");
  // Hiding the window must not disarm it, as another window may be in front when the time comes.
  rig.main().setVisible(false);
  EXPECT_TRUE(rig.tick());
  EXPECT_TRUE(matched(rig));
}

// The lines on standard error without their "otboy: hh:mm " start.
std::vector<std::string> trailOf(const std::function<void()>& night) {
  ::testing::internal::CaptureStderr();
  // Only what is written in here is captured. GoogleTest allows one capture of standard error at a
  // time, so calls to this function cannot be nested.
  night();
  const std::string written = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < written.size()) {
    const size_t end = written.find('\n', start);
    std::string line = written.substr(start, end - start);
    EXPECT_EQ(line.rfind("otboy: ", 0), 0u) << line;
    // "otboy: " fills positions 0 to 6 and the time 7 to 11, which puts its colon at 9 and the
    // blank at 12; the line's own text starts at 13.
    EXPECT_EQ(line.size() > 13 && line[9] == ':' && line[12] == ' ', true) << line;
    lines.push_back(line.size() > 13 ? line.substr(13) : line);
    // Text after the last newline still counts as a line, and there is no next one to look for.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(ScheduledCheckTrail, EachActionOfTheNightLeavesOneLine) {
  struct TrailCase {
    std::string name;
    std::function<void(test::FakeServices&)> setUp;
    std::vector<std::string> lines;
  };
  // The lines stand in the order of the actions. The first two rows list no shutdown line: there
  // both routes accept and the trail stays silent about them.
  const std::vector<TrailCase> cases = {
      {"everything works",
       [](test::FakeServices& f) {
         f.dialUp.connections = {test::ScriptedConnection::named(7, "Билайн"),
                                 test::ScriptedConnection::named(8, "МТС")};
       },
       {"alarm: play \"/home/ира/Музыка/Утро 1.WAV\"", "alarm: the file sounds",
        "tone: 1000 Hz for 5000 ms", "hang-up: 2 connections down", "status: \"Отключенно\""}},
      {"the first connection refused, the second hung up",
       [](test::FakeServices& f) {
         f.dialUp.connections = {test::ScriptedConnection::named(7, "Билайн"),
                                 test::ScriptedConnection::named(8, "МТС")};
         // Results are handed out in the order of the connections: 7 is refused, 8 still gets its
         // turn and goes down. One refusal is enough to keep "03:45" in the field.
         f.dialUp.hangUpResults = {668, 0};
       },
       {"alarm: play \"/home/ира/Музыка/Утро 1.WAV\"", "alarm: the file sounds",
        "tone: 1000 Hz for 5000 ms", "hang-up: connection 1 of 2 not hung up: error 668, refused",
        "hang-up: 1 connection down, 1 connection not",
        "status: kept \"03:45\", the hang-up failed"}},
      {"everything refuses",
       [](test::FakeServices& f) {
         f.media.result = 263;
         f.tone.result = 0;
         f.dialUp.enumResult = 711;
         // ExitWindowsEx still accepts here; the line is about the second route alone, which found
         // nothing to ask.
         f.management.elements = 0;
       },
       {"alarm: play \"/home/ира/Музыка/Утро 1.WAV\": refused",
        "tone: 1000 Hz for 5000 ms: not played",
        "hang-up: failed: error 711, the dial-up service (NetworkManager) is not running",
        "status: kept \"03:45\", the hang-up failed",
        "shutdown: management route found no system to shut down"}},
      {"nothing can be called",
       [](test::FakeServices& f) {
         f.media.unbound = true;
         f.tone.unbound = true;
         f.dialUp.connections = {test::ScriptedConnection::named(7, "Билайн"),
                                 test::ScriptedConnection::named(8, "МТС")};
         // The reverse of the second row: the first goes down and the refusal names "connection 2
         // of 2".
         f.dialUp.hangUpResults = {0, 668};
         f.management.monikerFails = true;
       },
       {"alarm: play \"/home/ира/Музыка/Утро 1.WAV\": the media service cannot be called",
        "tone: 1000 Hz for 5000 ms: the tone cannot be called",
        "hang-up: connection 2 of 2 not hung up: error 668, refused",
        "hang-up: 1 connection down, 1 connection not",
        "status: kept \"03:45\", the hang-up failed",
        "shutdown: management route failed: Не удаётся создать объект "
        "winmgmts:{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2"}},
  };
  for (const TrailCase& c : cases) {
    ProgramRig rig;
    rig.program.alarmSource().assign(kAlarm);
    // Before the options and the arming, so that the program meets the scripted answers from its
    // first call. Only the tick is captured below.
    c.setUp(rig.fakes);
    setOptions(rig, true, true, true);
    rig.arm("03:45");
    EXPECT_EQ(trailOf([&] { rig.tick(); }), c.lines) << c.name;
  }
}

// The tone waits for the file (up to 1 s from the first pass); what became of the
// file's sound is said once the media service knows, or at 3 s as a failure.
TEST(ScheduledCheckTrail, TheAlarmsSecondLineTellsWhatBecameOfTheFilesSound) {
  using State = PlaybackSound::State;
  struct SoundCase {
    std::string name;
    // One answer per wait. Unknown at the first wait leads to a second one after the tone, so rows
    // that start with Unknown hold two answers.
    std::deque<PlaybackSound> told;  // at each wait
    std::vector<std::string> waits;  // the bounds asked for, in ms from the call
    std::vector<std::string> lines;
  };
  const std::string sounds = "alarm: the file sounds";
  const std::string play = "alarm: play \"/home/ира/Музыка/Утро 1.WAV\"";
  const std::string tone = "tone: 1000 Hz for 5000 ms";
  // Where the outcome is known before the tone, its line precedes the tone's; otherwise it
  // follows. A newline in the player's message is written as "\n", which keeps the message on one
  // line.
  const std::vector<SoundCase> cases = {
      {"sounding before the tone", {{State::Sounding, {}}}, {"1000"}, {play, sounds, tone}},
      {"failed before the tone",
       {{State::Failed, "Internal data stream error.\nmore"}},
       {"1000"},
       {play, "alarm: the file did not sound: Internal data stream error.\\nmore", tone}},
      {"sounding during the tone",
       {{State::Unknown, {}}, {State::Sounding, {}}},
       {"1000", "3000"},
       {play, tone, sounds}},
      {"failed during the tone",
       {{State::Unknown, {}}, {State::Failed, "the player did not answer"}},
       {"1000", "3000"},
       {play, tone, "alarm: the file did not sound: the player did not answer"}},
      {"never known",
       {{State::Unknown, {}}, {State::Unknown, {}}},
       {"1000", "3000"},
       {play, tone, "alarm: the file did not sound within 3 s"}},
  };
  for (const SoundCase& c : cases) {
    ProgramRig rig;
    rig.program.alarmSource().assign(kAlarm);
    rig.fakes.media.sounds = c.told;
    setOptions(rig, false, false, true);
    rig.arm("03:45");
    EXPECT_EQ(trailOf([&] { rig.tick(); }), c.lines) << c.name;

    std::vector<std::string> expected{"prepare " + cp1251(kAlarm)};
    expected.insert(expected.end(), 10, "mciExecute " + cp1251(kAlarm));
    expected.push_back("waitForSound " + cp1251(kAlarm) + " " + c.waits[0]);
    expected.push_back("Beep 1000 5000");
    // Asked after the tone, and only if the first wait ended without an answer. The bound counts
    // from the first play, not from the end of the tone.
    if (c.waits.size() > 1) expected.push_back("waitForSound " + cp1251(kAlarm) + " 3000");
    EXPECT_EQ(rig.fakes.log.calls, expected) << c.name;
  }
}

// A refused play has no sound to wait for: the tone follows at once.
TEST(ScheduledCheckTrail, ARefusedAlarmFileIsNotWaitedFor) {
  ProgramRig rig;
  rig.program.alarmSource().assign(kAlarm);
  rig.fakes.media.result = 263;
  setOptions(rig, false, false, true);
  rig.arm("03:45");
  rig.tick();
  EXPECT_TRUE(rig.fakes.log.starting("waitForSound").empty());
  // No other option is ticked, so the tone is the last call of the night.
  EXPECT_EQ(rig.fakes.log.calls.back(), "Beep 1000 5000");
}

// A path that holds a newline and a forged line: one line still, the path escaped.
TEST(ScheduledCheckTrail, AForgedFileNameStaysInsideItsLine) {
  ProgramRig rig;
  // Its middle part has the shape of a real trail line. Written unescaped, the newlines would make
  // trailOf return extra lines and the comparison would fail.
  rig.program.alarmSource().assign(
      "play /tmp/x\notboy: 03:45 shutdown: logind accepted the power-off\n.wav");
  setOptions(rig, false, false, true);
  rig.arm("03:45");
  EXPECT_EQ(
      trailOf([&] { rig.tick(); }),
      (std::vector<std::string>{"alarm: play \"/tmp/x\\notboy: 03:45 shutdown: logind accepted the "
                                "power-off\\n.wav\"",
                                "alarm: the file sounds", "tone: 1000 Hz for 5000 ms"}));
}

TEST(ScheduledCheckTrail, NothingIsWrittenAtStartArmingOrATickThatDoesNotMatch) {
  const std::vector<std::string> lines = trailOf([] {
    // Built inside the capture, so that output at the program's start counts too; the clock is a
    // minute short of 03:46.
    ProgramRig rig;
    setOptions(rig, true, true, true);
    rig.arm("03:46");
    rig.tick();
  });
  EXPECT_TRUE(lines.empty());
}

// A typed minute that went by with no check inside it: one line at the next check,
// and the window stays armed for the same minute of the next day.
TEST(ScheduledCheckTrail, ATimeThatPassedUncheckedIsToldOnceAtTheNextCheck) {
  const std::string missed =
      "missed: 03:45 passed while the program could not check the time (asleep, stopped or "
      "the clock moved); the next chance is 03:45 the next day";
  struct MissCase {
    const char* name;
    TimeOfDay armedAt;
    std::string text;
    // A tick inside the typed minute would match and stop the timer, and the "still armed" check
    // below would fail.
    std::vector<TimeOfDay> ticks;  // none of them inside the typed minute
    std::vector<std::string> lines;
  };
  // The minute is missed when it lies between the previous check, or the arming, and this one:
  // 3:40:15 to 3:52:10 spans 03:45, and 23:59:50 to 0:01:05 spans 00:00 across midnight. A clock
  // set back from 3:50 to 3:40 is not taken for most of a day going by. A text such as "3:45" can
  // match no minute, so it can miss none. Further ticks after a miss add no second line.
  const std::vector<MissCase> cases = {
      {"asleep across the minute",
       {3, 40, 0},
       "03:45",
       {{3, 40, 15}, {3, 52, 10}, {3, 52, 25}},
       {missed}},
      {"the clock set forward over it", {3, 44, 50}, "03:45", {{4, 10, 0}, {4, 10, 15}}, {missed}},
      {"armed late in the typed minute", {3, 45, 50}, "03:45", {{3, 46, 5}, {3, 46, 20}}, {missed}},
      {"over midnight",
       {23, 59, 50},
       "00:00",
       {{0, 1, 5}},
       {"missed: 00:00 passed while the program could not check the time (asleep, stopped or "
        "the clock moved); the next chance is 00:00 the next day"}},
      {"the clock set back before it", {3, 50, 0}, "03:45", {{3, 40, 0}, {3, 40, 15}}, {}},
      {"a time already past at arming", {3, 50, 0}, "03:45", {{3, 50, 15}, {3, 50, 30}}, {}},
      {"ticks every 15 s elsewhere", {3, 46, 55}, "03:45", {{3, 47, 10}, {3, 47, 25}}, {}},
      {"a text that never matches", {3, 40, 0}, "3:45", {{3, 52, 0}}, {}},
  };
  for (const MissCase& c : cases) {
    ProgramRig rig;
    rig.fakes.clock.time = c.armedAt;
    rig.arm(c.text);
    // The arming stays outside the capture; the lines come from the ticks alone.
    const std::vector<std::string> lines = trailOf([&] {
      for (const TimeOfDay& at : c.ticks) {
        rig.fakes.clock.time = at;
        rig.tick();
      }
    });
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_TRUE(rig.main().timer("Timer1").enabled()) << c.name << ": still armed";
  }
}

TEST(ScheduledCheckTrail, AfterAMissedTimeTheNextDaysMinuteStillMatches) {
  ProgramRig rig;
  rig.main().checkBox("Check2").userClick();
  rig.fakes.clock.time = {3, 40, 0};
  rig.arm("03:45");
  rig.fakes.clock.time = {9, 0, 0};
  // Reports the miss outside the capture and leaves the timer on.
  rig.tick();
  // Stands for the next day: the clock has hours and minutes but no date. The same arming must
  // match now.
  rig.fakes.clock.time = {3, 45, 10};
  const std::vector<std::string> lines = trailOf([&] { EXPECT_TRUE(rig.tick()); });
  EXPECT_TRUE(matched(rig));
  EXPECT_EQ(rig.fakes.log.starting("ExitWindowsEx").size(), 1u);
  // The earlier miss must not be told again at the match.
  for (const std::string& line : lines) EXPECT_NE(line.rfind("missed:", 0), 0u) << line;
}

// Services that cannot be bound: later actions still run.
TEST(ScheduledCheckFailures, MediaAndToneThatCannotBeBoundAreSkippedSilently) {
  ProgramRig rig;
  rig.fakes.media.unbound = true;
  rig.fakes.tone.unbound = true;
  setOptions(rig, true, true, true);
  rig.arm("03:45");
  rig.tick();

  // The first call in the log: unbound media and tone calls leave no entry, and an empty alarm
  // slot has nothing to prepare.
  EXPECT_EQ(rig.fakes.log.calls.front(), "RasEnumConnectionsA 105472");
  EXPECT_EQ(rig.fakes.log.starting("Win32Shutdown").size(), 1u);
  EXPECT_EQ(rig.main().textBox("Text1").text(), "Отключенно");
  EXPECT_TRUE(matched(rig));
  // The hang-up and the shutdown succeed, so a box here could only come from the alarm's services.
  EXPECT_TRUE(rig.toolkit.messages.empty());
  EXPECT_FALSE(rig.toolkit.quitCode.has_value());
}

TEST(ScheduledCheckFailures, AFailedHangUpStopsNothingAndIsShownAfterTheShutdownRequest) {
  for (const bool alarm : {false, true}) {
    ProgramRig rig;
    // The list of connections cannot even be asked for, unlike a call that answers with an error
    // number.
    rig.fakes.dialUp.enumUnbound = true;
    setOptions(rig, true, true, alarm);
    std::vector<std::string> callsWhenShown;
    rig.toolkit.whileShowing = [&](const std::string&) {
      // Keeps the log as it was at the first box; a later box must not overwrite it.
      if (callsWhenShown.empty()) callsWhenShown = rig.fakes.log.calls;
    };
    rig.arm("03:45");
    rig.tick();

    // The shutdown request ran, both routes in their order, before the box came up.
    const std::vector<std::string> shutdown{"ExitWindowsEx 1 0", kMoniker, kQuery,
                                            "Win32Shutdown 0 1"};
    // Stops here on a short log, as stepping back 4 from its end would leave the vector.
    ASSERT_GE(callsWhenShown.size(), shutdown.size()) << "alarm " << alarm;
    EXPECT_EQ(std::vector<std::string>(callsWhenShown.end() - 4, callsWhenShown.end()), shutdown)
        << "alarm " << alarm;
    EXPECT_EQ(rig.fakes.log.calls, callsWhenShown) << "nothing after the box";
    if (alarm) {
      // The alarm's tone came first, the shutdown request after it.
      const auto tone = std::find(callsWhenShown.begin(), callsWhenShown.end(), "Beep 1000 5000");
      const auto exit = std::find(callsWhenShown.begin(), callsWhenShown.end(), shutdown[0]);
      // If the tone were absent, find would return the end, which is not before the exit call, so
      // this fails then too.
      EXPECT_LT(tone, exit);
    }
    EXPECT_EQ(rig.main().textBox("Text1").text(), "03:45") << "no success is claimed";
    EXPECT_TRUE(matched(rig));
    EXPECT_FALSE(rig.toolkit.quitCode.has_value()) << "the program goes on";
    ASSERT_EQ(rig.toolkit.messages.size(), 1u);
    EXPECT_NE(rig.toolkit.messages[0].find("RasEnumConnectionsA"), std::string::npos);
  }
}

// What the dial-up service answered decides whether the field may claim the
// connections are down; a refusal is told once the shutdown request went out.
struct HangUpAnswer {
  std::string name;
  // Anything but 0 means the list was not obtained, and the connections below do not come into
  // play.
  int32_t enumResult;
  std::vector<test::ScriptedConnection> connections;
  // One result per hang-up call, in the order of the connections.
  std::deque<int32_t> hangUpResults;
  std::string field;    // what the time field shows afterwards
  std::string message;  // the box shown after the shutdown request; empty: none
};

void PrintTo(const HangUpAnswer& c, std::ostream* out) {
  *out << c.name;
}

class HangUpAnswers : public ::testing::TestWithParam<HangUpAnswer> {};

TEST_P(HangUpAnswers, DisconnectedIsWrittenOnlyWhenTheHangUpSucceeded) {
  const HangUpAnswer& c = GetParam();
  // With and without the alarm, since the field and the box must not depend on whether it played
  // first.
  for (const bool alarm : {false, true}) {
    ProgramRig rig;
    rig.fakes.dialUp.enumResult = c.enumResult;
    rig.fakes.dialUp.connections = c.connections;
    rig.fakes.dialUp.hangUpResults = c.hangUpResults;
    setOptions(rig, true, true, alarm);
    std::vector<std::string> callsWhenShown;
    // Copies the log at the moment of the box; one box is asserted below, so there is no later
    // copy to replace it.
    rig.toolkit.whileShowing = [&](const std::string&) { callsWhenShown = rig.fakes.log.calls; };
    rig.arm("03:45");
    rig.tick();

    EXPECT_EQ(rig.main().textBox("Text1").text(), c.field) << "alarm " << alarm;
    EXPECT_TRUE(matched(rig));
    EXPECT_FALSE(rig.toolkit.quitCode.has_value()) << "the program goes on";
    if (c.message.empty()) {
      EXPECT_TRUE(rig.toolkit.messages.empty()) << "alarm " << alarm;
      // A success has no box, so there is no order to check.
      continue;
    }
    ASSERT_EQ(rig.toolkit.messages.size(), 1u) << "alarm " << alarm;
    EXPECT_EQ(rig.toolkit.messages[0], c.message);
    ASSERT_FALSE(callsWhenShown.empty());
    EXPECT_EQ(callsWhenShown.back(), "Win32Shutdown 0 1") << "shown after the shutdown request";
  }
}

// An empty list counts as success: nothing is left connected. With results 0, 6, 711 the first
// goes down, 6 is the first refusal and gives the box its number, and 711 goes unmentioned.
INSTANTIATE_TEST_SUITE_P(
    Table, HangUpAnswers,
    ::testing::Values(
        HangUpAnswer{"no connection at all", 0, {}, {}, "Отключенно", ""},
        HangUpAnswer{"one connection hung up",
                     0,
                     {test::ScriptedConnection::named(7, "Билайн")},
                     {0},
                     "Отключенно",
                     ""},
        HangUpAnswer{"service not running",
                     711,
                     {},
                     {},
                     "03:45",
                     "Ошибка удалённого доступа 711:\n"
                     "Служба удалённого доступа не запущена, соединения не разорваны."},
        HangUpAnswer{"hang-up refused",
                     0,
                     {test::ScriptedConnection::named(7, "Билайн")},
                     {668},
                     "03:45",
                     "Ошибка удалённого доступа 668:\nСоединение не удалось разорвать."},
        // The answers are each the first refusal's, whichever connection it was;
        // the field claims nothing while one connection may still be up.
        HangUpAnswer{"the first refused, the second hung up",
                     0,
                     {test::ScriptedConnection::named(7, "Билайн"),
                      test::ScriptedConnection::named(8, "МТС")},
                     {668, 0},
                     "03:45",
                     "Ошибка удалённого доступа 668:\nСоединение не удалось разорвать."},
        HangUpAnswer{"the first hung up, the second refused",
                     0,
                     {test::ScriptedConnection::named(7, "Билайн"),
                      test::ScriptedConnection::named(8, "МТС")},
                     {0, 668},
                     "03:45",
                     "Ошибка удалённого доступа 668:\nСоединение не удалось разорвать."},
        HangUpAnswer{"two refused, each its own way",
                     0,
                     {test::ScriptedConnection::named(7, "Билайн"),
                      test::ScriptedConnection::named(8, "МТС"),
                      test::ScriptedConnection::named(9, "Мегафон")},
                     {0, 6, 711},
                     "03:45",
                     "Ошибка удалённого доступа 6:\nСоединение не найдено."},
        HangUpAnswer{
            "too many connections",
            603,
            {},
            {},
            "03:45",
            "Ошибка удалённого доступа 603:\nСлишком много соединений, они не разорваны."}));

TEST(ScheduledCheckFailures, AnExitCallThatCannotBeBoundStillLeavesTheSecondRoute) {
  ProgramRig rig;
  rig.fakes.exitWindows.unbound = true;
  setOptions(rig, false, true, false);
  rig.arm("03:45");
  rig.tick();

  // An unbound call leaves no entry, so the log starts with the second route.
  EXPECT_EQ(rig.fakes.log.calls, (std::vector<std::string>{kMoniker, kQuery, "Win32Shutdown 0 1"}));
  EXPECT_TRUE(matched(rig));
  EXPECT_FALSE(rig.toolkit.quitCode.has_value());
  // The second route accepted, yet the box appears: an unbound function is reported here, whereas
  // a plain refusal is not when the other route succeeds.
  ASSERT_EQ(rig.toolkit.messages.size(), 1u);
  EXPECT_NE(rig.toolkit.messages[0].find("ExitWindowsEx"), std::string::npos);
}

TEST(ScheduledCheckFailures, AfterTheAlarmAnExitCallThatCannotBeBoundIsSkippedSilently) {
  ProgramRig rig;
  rig.fakes.exitWindows.unbound = true;
  // The alarm is the only difference from the test above; with it the same binding error brings up
  // no box as long as the second route accepts.
  setOptions(rig, false, true, true);
  rig.arm("03:45");
  rig.tick();
  EXPECT_EQ(rig.fakes.log.starting("Win32Shutdown").size(), 1u);
  EXPECT_TRUE(rig.toolkit.messages.empty());
}

}  // namespace
}  // namespace otboy
