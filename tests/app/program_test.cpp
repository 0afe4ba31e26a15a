// SPDX-License-Identifier: MIT
#include "app/program.h"

#include <gtest/gtest.h>

#include "doubles/program_rig.h"
#include "runtime/run_time_error.h"

namespace otboy {
namespace {

using test::FakeWindow;
using test::ProgramRig;

// Follows the program from start to end through the fake toolkit: the first window and its values,
// the close box, and errors thrown by handlers. Events run synchronously, so a test can check the
// effect right after the action. An error that leaves a handler is expected to become one message
// box and exit code 1, after which a further click does nothing.
TEST(ProgramStart, ShowsOnlyTheMainWindowCentredWithItsDesignValues) {
  ProgramRig rig;

  ASSERT_TRUE(rig.mainLoaded());
  EXPECT_FALSE(rig.mediaLoaded());
  FakeWindow& main = rig.main();
  EXPECT_TRUE(main.visible());
  EXPECT_EQ(main.windowState(), toolkit::WindowState::Normal);
  EXPECT_EQ(main.caption(), "Exit   Internet>Windows");
  EXPECT_EQ(main.textBox("Text1").text(), ":");
  for (const char* box : {"Check1", "Check2", "Check3"}) EXPECT_EQ(main.checkBox(box).value(), 0);
  EXPECT_FALSE(main.timer("Timer1").enabled());
  EXPECT_EQ(main.timer("Timer1").intervalMs(), 15000);
  EXPECT_EQ(main.focused, "Text1");
  // Outer size 4905 x 2565 on a 15360 x 11520 screen.
  EXPECT_EQ(main.left(), 5227);
  // (11520 - 2565) / 2 is 4477.5, rounded down to 4477; in the same way (15360 - 4905) / 2 is
  // 5227.5 and gives 5227.
  EXPECT_EQ(main.top(), 4477);
  EXPECT_TRUE(rig.program.alarmSource().empty());
  EXPECT_EQ(rig.toolkit.windowsCreated, 1);
  EXPECT_TRUE(rig.fakes.log.calls.empty());
}

TEST(ProgramEnd, ClosingTheMainWindowEndsTheProgram) {
  ProgramRig rig;
  rig.main().userClose();

  EXPECT_FALSE(rig.mainLoaded());
  EXPECT_EQ(rig.toolkit.quitCode, 0);
}

TEST(ProgramEnd, AnErrorLeavingAHandlerIsShownAndEndsTheProgram) {
  ProgramRig rig;
  rig.main().checkBox("Check3").userClick();  // opens the media window
  rig.fakes.pathJoiners.createFails = true;

  rig.media().pushButton("Command2").userClick();  // STOP cannot make its path-joining object

  ASSERT_EQ(rig.toolkit.messages.size(), 1u);
  EXPECT_EQ(rig.toolkit.messages[0],
            "Ошибка выполнения 429:\nНе удаётся создать объект Scripting.FileSystemObject");
  EXPECT_EQ(rig.toolkit.quitCode, 1);
  EXPECT_TRUE(rig.fakes.media.commands.empty());
  EXPECT_EQ(rig.media().textBox("Text1").text(), "");
  // Nothing runs any more: the program is ending.
  rig.fakes.pathJoiners.createFails = false;
  rig.media().pushButton("Command2").userClick();
  EXPECT_TRUE(rig.fakes.media.commands.empty());
}

TEST(FormRuntimeTest, AnErrorInANestedHandlerStopsTheHandlerThatRaisedIt) {
  test::FakeToolkit toolkit;
  FormRuntime runtime(toolkit);
  std::vector<std::string> steps;
  auto inner = runtime.handler([&] {
    steps.push_back("inner");
    throw RunTimeError::subscriptOutOfRange();
  });
  runtime.runHandler([&] {
    steps.push_back("outer before");
    // Control does not come back from this call, so the step after it is skipped; the error is
    // still reported once although two handlers are active.
    inner();
    steps.push_back("outer after");
  });

  EXPECT_EQ(steps, (std::vector<std::string>{"outer before", "inner"}));
  ASSERT_EQ(toolkit.messages.size(), 1u);
  EXPECT_EQ(toolkit.messages[0], "Ошибка выполнения 9:\nИндекс вне допустимого диапазона");
  EXPECT_EQ(toolkit.quitCode, 1);
}

}  // namespace
}  // namespace otboy
