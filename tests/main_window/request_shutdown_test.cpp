// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "doubles/program_rig.h"
#include "main_window/shutdown_calls.h"

namespace otboy {
namespace {

using test::ProgramRig;

// Drives the whole program on fake services and checks how the shutdown request falls from its
// first route, ExitWindowsEx, to its second, the management objects. Each table row scripts the
// fakes, then a test ticks the shutdown option, arms 03:45 and fires one tick. The first table
// leaves at least one route accepted and compares the full call log, with no box expected. The
// second makes both routes fail and compares the text of the one box shown.
const std::string& kMoniker = test::kMonikerCall;
const std::string& kQuery = test::kQueryCall;

// One row: setUp scripts the fakes before the program uses them, and calls is the complete log
// expected, in order, so an extra call fails the row as surely as a lacking one.
struct ShutdownCase {
  std::string name;
  std::function<void(test::FakeServices&)> setUp;
  std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShutdownCase; otherwise a failing row is not printed by its name.
void PrintTo(const ShutdownCase& c, std::ostream* out) {
  *out << c.name;
}

class ShutdownRoutes : public ::testing::TestWithParam<ShutdownCase> {};

// Every failure of the second route is skipped; the request always returns to
// the tick, which switches the timer off, and nothing is shown.
TEST_P(ShutdownRoutes, BothRoutesAreTriedAndFailuresAreSkipped) {
  const ShutdownCase& c = GetParam();
  ProgramRig rig;
  c.setUp(rig.fakes);
  rig.main().checkBox("Check2").userClick();
  // The clock is left as the rig sets it, which has to lie inside 03:45 for the next tick to
  // match.
  rig.arm("03:45");

  rig.tick();

  EXPECT_EQ(rig.fakes.log.calls, c.calls);
  EXPECT_FALSE(rig.main().timer("Timer1").enabled());
  // Even "exit refused" shows nothing, because the management route accepts there; a box needs
  // both routes to fail.
  EXPECT_TRUE(rig.toolkit.messages.empty());
  EXPECT_FALSE(rig.toolkit.quitCode.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShutdownRoutes,
    ::testing::Values(ShutdownCase{"accepted",
                                   [](auto&) {},
                                   {"ExitWindowsEx 1 0", kMoniker, kQuery, "Win32Shutdown 0 1"}},
                      ShutdownCase{"exit refused",
                                   [](auto& f) { f.exitWindows.result = 0; },
                                   {"ExitWindowsEx 1 0", kMoniker, kQuery, "Win32Shutdown 0 1"}},
                      ShutdownCase{"moniker cannot be bound",
                                   [](auto& f) { f.management.monikerFails = true; },
                                   {"ExitWindowsEx 1 0", kMoniker}},
                      ShutdownCase{"query fails",
                                   [](auto& f) { f.management.queryFails = true; },
                                   {"ExitWindowsEx 1 0", kMoniker, kQuery}},
                      ShutdownCase{"no element",
                                   [](auto& f) { f.management.elements = 0; },
                                   {"ExitWindowsEx 1 0", kMoniker, kQuery}},
                      ShutdownCase{"three elements, the second fails",
                                   [](auto& f) {
                                     f.management.elements = 3;
                                     // Indexes count from 0: element 1 refuses, yet the log goes
                                     // on to "Win32Shutdown 2 1", so one refusal does not end the
                                     // loop.
                                     f.management.failingShutdowns = {1};
                                   },
                                   {"ExitWindowsEx 1 0", kMoniker, kQuery, "Win32Shutdown 0 1",
                                    "Win32Shutdown 1 1", "Win32Shutdown 2 1"}},
                      ShutdownCase{"enumeration fails at the second element",
                                   [](auto& f) {
                                     f.management.elements = 3;
                                     // Element 0 has been asked by then; the failure to fetch
                                     // element 1 ends the loop, so element 2 is not reached.
                                     f.management.enumerationFailsAt = 1;
                                   },
                                   {"ExitWindowsEx 1 0", kMoniker, kQuery, "Win32Shutdown 0 1",
                                    "enumeration fails"}}),
    [](const auto& param) {
      std::string name;
      // Test names allow no blanks or commas: "exit refused" becomes "exit_refused". Rows that
      // differ only in such characters would collide. The cast keeps a negative char out of
      // isalnum, where it is undefined.
      for (char c : param.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

struct RefusedCase {
  std::string name;
  bool alarm;
  // Scripts both routes to fail; a row with one accepted route would get no box here.
  std::function<void(test::FakeServices&)> setUp;
  std::string box;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedShutdown : public ::testing::TestWithParam<RefusedCase> {};

// Both routes failed: after the tick, with the timer already off, one box names
// the failure; the requests themselves and their trail are as before.
TEST_P(RefusedShutdown, OneBoxAfterTheTickNamesTheFailure) {
  const RefusedCase& c = GetParam();
  ProgramRig rig;
  c.setUp(rig.fakes);
  if (c.alarm) rig.main().checkBox("Check3").userClick();
  rig.main().checkBox("Check2").userClick();
  rig.arm("03:45");
  std::vector<bool> timerOnAtBox;
  // Runs while the box is up, so it records the timer's state at that moment; after the tick it
  // would be too late to tell the order.
  rig.toolkit.whileShowing = [&](const std::string&) {
    timerOnAtBox.push_back(rig.main().timer("Timer1").enabled());
  };

  rig.tick();

  EXPECT_EQ(rig.toolkit.messages, std::vector<std::string>{c.box});
  // One element that is false proves both that a single box came up and that the timer was already
  // off.
  EXPECT_EQ(timerOnAtBox, std::vector<bool>{false});
  EXPECT_FALSE(rig.toolkit.quitCode.has_value());
}

// Every expected box starts with this; the first route's reason follows, then the second's.
const std::string kRefused = "Компьютер не выключен: запрос на выключение не принят.\n";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedShutdown,
    ::testing::Values(
        RefusedCase{"both refuse", false,
                    [](auto& f) {
                      f.exitWindows.result = 0;
                      f.management.failingShutdowns = {0};
                    },
                    kRefused + "ExitWindowsEx: запрос не принят.\n"
                               "Ошибка выполнения 440:\nОшибка при вызове метода Win32Shutdown"},
        // A system that names its own routes is given the word.
        RefusedCase{
            "both refuse, the system telling why", false,
            [](auto& f) {
              f.exitWindows.result = 0;
              // This text replaces the general "ExitWindowsEx: запрос не принят." line in the box.
              f.exitWindows.refusal =
                  "Менеджер сеансов logind не принял запрос на выключение: доступ запрещён.";
              f.management.failingShutdowns = {0};
            },
            kRefused + "Менеджер сеансов logind не принял запрос на выключение: доступ "
                       "запрещён.\nОшибка выполнения 440:\nОшибка при вызове метода "
                       "Win32Shutdown"},
        RefusedCase{"exit refused, no moniker", false,
                    [](auto& f) {
                      f.exitWindows.result = 0;
                      f.management.monikerFails = true;
                    },
                    kRefused + "ExitWindowsEx: запрос не принят.\nОшибка выполнения 429:\n"
                               "Не удаётся создать объект winmgmts:{impersonationLevel="
                               "impersonate,(Shutdown)}//./root/cimv2"},
        RefusedCase{"exit refused, no system", false,
                    [](auto& f) {
                      f.exitWindows.result = 0;
                      // An empty result set raises no run-time error, so the box has a plain
                      // sentence without an error number.
                      f.management.elements = 0;
                    },
                    kRefused + "ExitWindowsEx: запрос не принят.\n"
                               "Win32_OperatingSystem: система не найдена."},
        RefusedCase{"exit unbound, every system refuses", false,
                    [](auto& f) {
                      f.exitWindows.unbound = true;
                      f.management.elements = 2;
                      // Both elements refuse, but error 440 appears once in the box.
                      f.management.failingShutdowns = {0, 1};
                    },
                    kRefused +
                        "Ошибка выполнения 453:\nНе удаётся найти функцию ExitWindowsEx в "
                        "библиотеке user32\nОшибка выполнения 440:\nОшибка при вызове метода "
                        "Win32Shutdown"},
        RefusedCase{"after the alarm, exit unbound and the query fails", true,
                    [](auto& f) {
                      // Unbound is not the same as a result of 0: it gives error 453 with the
                      // function and library named.
                      f.exitWindows.unbound = true;
                      f.management.queryFails = true;
                    },
                    kRefused + "Ошибка выполнения 453:\nНе удаётся найти функцию ExitWindowsEx в "
                               "библиотеке user32\nОшибка выполнения 440:\nОшибка при вызове "
                               "метода ExecQuery"}),
    [](const auto& param) {
      std::string name;
      for (char c : param.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace otboy
