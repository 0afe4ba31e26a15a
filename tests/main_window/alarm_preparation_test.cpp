// SPDX-License-Identifier: MIT
// The alarm's file made ready in the minute before its time: what reaches the
// media service, and when what was made ready is let go.
#include <gtest/gtest.h>

#include <functional>

#include "doubles/program_rig.h"

namespace otboy {
namespace {

using test::cp1251;
using test::ProgramRig;

const std::string kAlarm = "play /home/ира/Музыка/Утро 1.WAV";

// The file handed over and «Будильник» ticked, as the hand-over leaves them.
void chooseAlarm(ProgramRig& rig, bool file = true, bool ticked = true) {
  if (file) rig.program.alarmSource().assign(kAlarm);
  if (!ticked) return;
  // Ticking it opens the media window; closing that brings the main window back.
  rig.main().checkBox("Check3").userClick();
  rig.media().userClose();
}

class AlarmPreparationTest : public ::testing::Test {
 protected:
  AlarmPreparationTest() { chooseAlarm(rig); }
  void armAt(TimeOfDay now, const std::string& time) {
    rig.fakes.clock.time = now;
    rig.arm(time);
  }
  void tickAt(TimeOfDay now) {
    rig.fakes.clock.time = now;
    rig.tick();
  }
  std::vector<std::string> calls() { return std::exchange(rig.fakes.log.calls, {}); }
  static std::vector<std::string> prepared() { return {"prepare " + cp1251(kAlarm)}; }
  static std::vector<std::string> released() { return {"releasePrepared"}; }

  ProgramRig rig;
};

TEST_F(AlarmPreparationTest, ReadyFromTheFirstTickOfTheMinuteBeforeAndPlayedFromThereAtTheMatch) {
  armAt({3, 42, 50}, "03:45");
  tickAt({3, 43, 5});
  tickAt({3, 43, 59});
  EXPECT_TRUE(calls().empty()) << "nothing two minutes ahead";

  tickAt({3, 44, 14});
  EXPECT_EQ(calls(), prepared());
  tickAt({3, 44, 29});
  EXPECT_EQ(calls(), prepared()) << "asked again at each tick: kept ready";

  tickAt({3, 45, 0});
  const std::vector<std::string> atTheMatch = calls();
  ASSERT_FALSE(atTheMatch.empty());
  EXPECT_EQ(atTheMatch.front(), "mciExecute " + cp1251(kAlarm));
  EXPECT_EQ(std::count(atTheMatch.begin(), atTheMatch.end(), "mciExecute " + cp1251(kAlarm)), 10);
  EXPECT_EQ(std::count(atTheMatch.begin(), atTheMatch.end(), "releasePrepared"), 0)
      << "the plays took over what was ready";
}

// Arming inside the minute before (or the alarm's own) readies it at the click:
// the first tick may be the match.
TEST_F(AlarmPreparationTest, ArmedInsideTheLastMinutesItIsReadyAtTheClick) {
  struct Case {
    TimeOfDay now;
    std::string time;
    bool ready;
  };
  const Case cases[] = {
      {{3, 44, 0}, "03:45", true},   {{3, 44, 59}, "03:45", true}, {{3, 45, 30}, "03:45", true},
      {{3, 43, 59}, "03:45", false}, {{3, 46, 0}, "03:45", false}, {{23, 59, 30}, "00:00", true},
      {{23, 59, 0}, "23:59", true},  {{0, 0, 0}, "23:59", false},  {{3, 44, 0}, "3:45", false},
      {{3, 44, 0}, ":", false},
  };
  for (const Case& c : cases) {
    ProgramRig fresh;
    chooseAlarm(fresh);
    fresh.fakes.clock.time = c.now;
    fresh.arm(c.time);
    EXPECT_EQ(fresh.fakes.log.calls, c.ready ? prepared() : std::vector<std::string>{})
        << c.now.hour << ":" << c.now.minute << ":" << c.now.second << " for " << c.time;
  }
}

TEST(AlarmPreparation, NothingIsMadeReadyWithoutTheAlarmOptionAFileAndTheArming) {
  struct Case {
    const char* name;
    bool file;
    bool ticked;
    bool armed;
  };
  const Case cases[] = {
      {"the empty slot", false, true, true},
      {"the alarm option unticked", true, false, true},
      {"typed but not armed", true, true, false},
  };
  for (const Case& c : cases) {
    ProgramRig rig;
    chooseAlarm(rig, c.file, c.ticked);
    rig.fakes.clock.time = {3, 44, 30};
    rig.main().textBox("Text1").userType("03:45");
    if (c.armed) {
      rig.main().pushButton("Command2").userClick();
      rig.tick();
    }
    EXPECT_TRUE(rig.fakes.log.calls.empty()) << c.name;
  }
}

// Each change that means the file will not sound at that minute lets it go.
TEST_F(AlarmPreparationTest, WhatWasMadeReadyIsReleasedWhenItIsNoLongerWanted) {
  struct Case {
    std::string name;
    std::function<void(ProgramRig&)> change;
    bool atOnce;  // released by the change itself, not at the next tick
  };
  const Case cases[] = {
      {"another time typed", [](ProgramRig& r) { r.main().textBox("Text1").userType("04:30"); },
       false},
      {"the alarm option unticked", [](ProgramRig& r) { r.main().checkBox("Check3").userClick(); },
       true},
      {"the main window unloaded by the picture button",
       [](ProgramRig& r) { r.main().pushButton("Command1").userClick(); }, true},
  };
  for (const Case& c : cases) {
    ProgramRig fresh;
    chooseAlarm(fresh);
    fresh.fakes.clock.time = {3, 44, 20};
    fresh.arm("03:45");
    fresh.fakes.log.calls.clear();

    c.change(fresh);
    if (!c.atOnce) {
      EXPECT_TRUE(fresh.fakes.log.calls.empty()) << c.name;
      fresh.tick();
    }
    EXPECT_EQ(fresh.fakes.log.calls, released()) << c.name;
  }
}

// A tick past the minute (the computer slept through it) finds no match and lets go.
TEST_F(AlarmPreparationTest, AMinuteMissedReleasesWhatWasReady) {
  armAt({3, 44, 40}, "03:45");
  EXPECT_EQ(calls(), prepared());
  tickAt({3, 46, 10});
  EXPECT_EQ(calls(), released());
  tickAt({3, 46, 25});
  EXPECT_TRUE(calls().empty()) << "released once";
}

// Unticked in the last minute: let go at once, and the match plays nothing.
TEST_F(AlarmPreparationTest, TheMatchWithTheAlarmUntickedPlaysNothing) {
  armAt({3, 44, 40}, "03:45");
  calls();
  rig.main().checkBox("Check3").userClick();
  EXPECT_EQ(calls(), released());
  tickAt({3, 45, 0});
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace otboy
