// SPDX-License-Identifier: MIT
#include "dialup/hang_up.h"

#include <gtest/gtest.h>

#include "doubles/fake_services.h"
#include "runtime/run_time_error.h"

namespace otboy {
namespace {

using test::CallLog;
using test::FakeCodec;
using test::FakeDialUp;
using test::ScriptedConnection;

// Tests how HangUp walks the active connections: it asks for the list, then hangs up the records
// whose name does not begin with a zero byte. The fake service writes scripted records into the
// caller's buffer, and the log shows which handles were hung up and in what order. returnCode
// takes the enumeration's result first and then that of each hang-up, so its last value depends on
// how far the walk got. The text helpers are tested on their own at the end.
struct HangUpFixture : ::testing::Test {
  CallLog log;
  FakeDialUp dialUp{log};
  FakeCodec codec;
  int32_t returnCode = -1;

  void hangUp() { HangUp(dialUp, codec, "", returnCode); }
  std::vector<std::string> hungUp() const { return log.starting("RasHangUpA"); }
};

TEST_F(HangUpFixture, AsksForTheListWithTheWholeBufferAndAnEmptyCount) {
  hangUp();
  EXPECT_EQ(dialUp.seenDwSize, 412u);
  // 105472 is 256 records of 412 bytes.
  EXPECT_EQ(dialUp.seenBufferSize, 105472);
  EXPECT_EQ(dialUp.seenCount, 0);
  EXPECT_TRUE(hungUp().empty());
  EXPECT_EQ(returnCode, 0);
}

TEST_F(HangUpFixture, AFailedEnumerationTouchesNothingAndKeepsItsResult) {
  dialUp.connections = {ScriptedConnection::named(1, "abc")};
  dialUp.enumResult = 711;
  hangUp();
  EXPECT_TRUE(hungUp().empty());
  EXPECT_EQ(returnCode, 711);
}

TEST_F(HangUpFixture, EveryNamedConnectionIsHungUpInListOrder) {
  dialUp.connections = {ScriptedConnection::named(11, "abc"),
                        ScriptedConnection::named(22, "Билайн DSL")};
  dialUp.hangUpResults = {668, 0};
  hangUp();
  EXPECT_EQ(hungUp(), (std::vector<std::string>{"RasHangUpA 11", "RasHangUpA 22"}));
  EXPECT_EQ(returnCode, 0) << "the result of the last call, also after a failed first one";
}

TEST_F(HangUpFixture, ReturnCodeHoldsTheLastHangUpResult) {
  dialUp.connections = {ScriptedConnection::named(11, "a"), ScriptedConnection::named(22, "b")};
  dialUp.hangUpResults = {0, 668};
  hangUp();
  EXPECT_EQ(returnCode, 668);
}

TEST_F(HangUpFixture, NamesThatBeginWithAZeroByteAreLeftUpAndTheWalkGoesOn) {
  // Record 3 is a lone blank, whose first byte is not zero, so it is hung up. Records 1, 2 and 4
  // start with a zero byte and are passed over without ending the walk.
  dialUp.connections = {
      ScriptedConnection::raw(1, {0, 0, 'x'}),
      ScriptedConnection::raw(2, std::vector<uint8_t>(257, 0)),  // no name at all
      ScriptedConnection::named(3, " "),
      ScriptedConnection::raw(4, {0, ' ', 'y'}),
  };
  hangUp();
  EXPECT_EQ(hungUp(), (std::vector<std::string>{"RasHangUpA 3"}));
}

TEST_F(HangUpFixture, ACountBeyondTheListExaminesOnlyTheRecordsItHolds) {
  for (uint32_t handle = 1; handle <= 256; ++handle)
    dialUp.connections.push_back(ScriptedConnection::named(handle, "c"));
  // The service claims 300 while the buffer holds 256, so a loop bounded by the count alone would
  // run past the last record.
  dialUp.reportedCount = 300;
  hangUp();
  ASSERT_EQ(hungUp().size(), 256u);
  EXPECT_EQ(hungUp().back(), "RasHangUpA 256");
}

TEST_F(HangUpFixture, ANegativeCountExaminesNothing) {
  dialUp.connections = {ScriptedConnection::named(1, "a")};
  dialUp.reportedCount = -5;
  hangUp();
  EXPECT_TRUE(hungUp().empty());
}

TEST_F(HangUpFixture, AHangUpThatCannotBeBoundEndsTheWalkWithItsError) {
  dialUp.connections = {ScriptedConnection::named(1, "a"), ScriptedConnection::named(2, "b")};
  dialUp.hangUpUnbound = true;
  try {
    hangUp();
    FAIL() << "the error must reach the caller";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 453);
  }
  EXPECT_EQ(returnCode, 0) << "keeps the enumeration's result";
}

// The result has one zero character for each zero byte before the first other byte: {0, 0, 'x', 0}
// gives two, and {'a', 'b', 'c', 0} gives none because its first byte already stops the walk.
TEST(ByteToString, WalksTheLeadingZeroBytesOnly) {
  FakeCodec codec;
  struct Case {
    std::vector<uint8_t> bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{'a', 'b', 'c', 0}, ""},
      {{0xC1, 0}, ""},
      {{0, 'x'}, std::string(1, '\0')},
      {{0, 0, 'x', 0}, std::string(2, '\0')},
      {std::vector<uint8_t>(257, 0), std::string(257, '\0')},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ByteToString(c.bytes, codec), c.expected);
}

TEST(TrimBlanks, RemovesSpacesOnlyNeverZeroCharacters) {
  EXPECT_EQ(trimBlanks("  a b  "), "a b");
  EXPECT_EQ(trimBlanks("   "), "");
  // The length is given because a plain literal would end at its first zero character.
  EXPECT_EQ(trimBlanks(std::string("\0\0 ", 3)), std::string(2, '\0'));
}

}  // namespace
}  // namespace otboy
