// SPDX-License-Identifier: MIT
// Both shutdown routes against python-dbusmock's logind and systemd on a
// private bus, and the management layer's moniker and query syntax.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/bus_mocks.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/run_time_error.h"

namespace otboy {
namespace {

using linux_backend::makeLogindExitWindows;
using linux_backend::makeManagementMonikers;
using test::kLogind;
using test::kLogindPath;
using test::kSystemd;
using test::kSystemdPath;
using test::MockBus;

// makeFail and AddMethod take the interface besides the method's name, while the call log is
// looked up by path and method name alone. That is why only the set-up of the mocks uses these two
// names.
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSystemdManager = QStringLiteral("org.freedesktop.systemd1.Manager");

// As the main window builds them.
const std::string kMoniker = "winmgmts:{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2";
// The system it asks for is the only instance there is: Primary=true gives one object,
// Primary=false an empty collection and no error.
const std::string kQuery = "SELECT * FROM Win32_OperatingSystem WHERE Primary=true";

// The arguments StartUnit must receive, in this order: the unit, then systemd's job mode. With
// this mode a later job that conflicts cannot push the power-off out of the queue. The tests
// compare the whole list, so a changed mode fails them as a changed unit would.
const QVariantList kOrderlyPowerOff = {QStringLiteral("poweroff.target"),
                                       QStringLiteral("replace-irreversibly")};

// The instances a query gives, enumerated to the end.
std::vector<std::shared_ptr<ManagementObject>> instances(ManagementMonikers& monikers,
                                                         const std::string& moniker,
                                                         const std::string& query) {
  // Both bindMoniker and ExecQuery report a failure by throwing RunTimeError. Nothing is caught
  // here, so callers can wrap this helper in EXPECT_NO_THROW.
  const std::shared_ptr<ManagementCollection> collection =
      monikers.bindMoniker(moniker)->ExecQuery(query);
  // next() gives a null pointer once the instances are used up, and that ends the loop below.
  std::vector<std::shared_ptr<ManagementObject>> all;
  while (auto element = collection->next()) {
    all.push_back(element);
    // A guard against an enumeration that never ends: the loop stops with 11 elements, and the
    // caller's check for 0 or 1 fails instead of the test hanging.
    if (all.size() > 10) break;
  }
  return all;
}

// The trail's lines without their "otboy: hh:mm " start.
std::vector<std::string> trailLines(const std::string& written) {
  // Splits at newlines. A newline at the very end adds no empty last line, because start then
  // equals the size and the loop stops.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < written.size()) {
    const size_t end = written.find('\n', start);
    // For a last line without a newline, end is npos. The length is then far too large, and substr
    // cuts it to what is left of the text.
    const std::string line = written.substr(start, end - start);
    // The prefix is 13 characters: 7 for "otboy: " and 6 for "hh:mm ". A line no longer than that
    // cannot hold a prefix and a text, so it is kept whole.
    lines.push_back(line.size() > 13 ? line.substr(13) : line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Needs both mocks on the bus, as SetUp calls each of them. Tests for a bus without logind, or for
// no bus at all, therefore use plain TEST and build their own objects.
class ShutdownRoutes : public testing::Test {
 protected:
  void SetUp() override {
    // The tests compare absolute call counts, so each must begin with an empty log and with no
    // failure left over from a makeFail in an earlier test.
    bus.reset(kLogind, kLogindPath);
    bus.clearCalls(kLogind, kLogindPath);
    bus.reset(kSystemd, kSystemdPath);
    bus.clearCalls(kSystemd, kSystemdPath);
    // What tests/support/system_bus.sh prepares, undone by the reset.
    bus.call(kSystemd, kSystemdPath, QStringLiteral("org.freedesktop.DBus.Mock"),
             QStringLiteral("AddMockUnit"), {QStringLiteral("poweroff.target")});
    // A forced shutdown ends in the manager's PowerOff. The mock must have that method for the
    // call to succeed and to show up in systemdPowerOffs().
    bus.call(kSystemd, kSystemdPath, QStringLiteral("org.freedesktop.DBus.Mock"),
             QStringLiteral("AddMethod"),
             {kSystemdManager, QStringLiteral("PowerOff"), QString(), QString(), QString()});
  }

  // One entry for each logged call, holding that call's arguments. These three helpers tell the
  // routes apart: PowerOff exists on both services, so the service and path decide whose log is
  // read.
  std::vector<QVariantList> logindPowerOffs() {
    return bus.methodCalls(kLogind, kLogindPath, QStringLiteral("PowerOff"));
  }
  std::vector<QVariantList> systemdStartUnits() {
    return bus.methodCalls(kSystemd, kSystemdPath, QStringLiteral("StartUnit"));
  }
  std::vector<QVariantList> systemdPowerOffs() {
    return bus.methodCalls(kSystemd, kSystemdPath, QStringLiteral("PowerOff"));
  }

  // Declared first, so it is built before the two backends and outlives them. SetUp runs after all
  // three are built, so the mocks are reset with the backends already in place.
  MockBus bus;
  std::unique_ptr<ExitWindowsService> exitWindows = makeLogindExitWindows();
  std::unique_ptr<ManagementMonikers> monikers = makeManagementMonikers();
};

// ExitWindowsEx follows the Windows convention, nonzero for success and 0 for failure.
// Win32Shutdown instead returns normally or throws.
TEST_F(ShutdownRoutes, ExitWindowsThenTheManagementRouteReachTheirServices) {
  EXPECT_NE(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  // Exactly one call, whose single argument is logind's "interactive" flag. With false, logind
  // refuses at once where a password would be needed.
  EXPECT_EQ(logindPowerOffs(), std::vector<QVariantList>({{false}}))
      << "a power-off that may ask for a password can be granted in the morning";
  EXPECT_TRUE(systemdStartUnits().empty());

  // The management route is used after logind has accepted, so both requests are made in one run
  // and each must reach its own service only.
  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  found[0]->Win32Shutdown(1);

  EXPECT_EQ(systemdStartUnits(), std::vector<QVariantList>({kOrderlyPowerOff}));
  EXPECT_TRUE(systemdPowerOffs().empty()) << "an orderly shutdown must not be cut short";
  // Still the one call from before: the management route did not go through logind a second time.
  EXPECT_EQ(logindPowerOffs().size(), 1u);
}

// The bit worth 4 forces the shutdown. 1 and 8 lack it and start the orderly poweroff.target job;
// 5 (1 + 4) and 12 (8 + 4) have it and call PowerOff directly. No row expects both calls.
TEST_F(ShutdownRoutes, Win32ShutdownFlagsChooseTheRequest) {
  const struct {
    int16_t flags;
    size_t startUnits;
    size_t powerOffs;
  } cases[] = {{1, 1, 0}, {8, 1, 0}, {5, 0, 1}, {12, 0, 1}};
  for (const auto& c : cases) {
    // The counts are per row. Without this the second row, flags 8, would see two StartUnit calls,
    // one of them from the row before.
    bus.clearCalls(kSystemd, kSystemdPath);
    const auto found = instances(*monikers, kMoniker, kQuery);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NO_THROW(found[0]->Win32Shutdown(c.flags)) << c.flags;
    EXPECT_EQ(systemdStartUnits().size(), c.startUnits) << c.flags;
    EXPECT_EQ(systemdPowerOffs().size(), c.powerOffs) << c.flags;
  }
}

// The two routes refuse in their own ways, ExitWindowsEx by returning 0 and Win32Shutdown by
// throwing. In both the flags must be judged before the bus is used, which the three empty logs at
// the end show.
TEST_F(ShutdownRoutes, OtherRequestsAreRefusedWithoutACall) {
  for (const uint32_t flags : {0u /* log off */, 2u /* reboot */, 4u /* force alone */}) {
    EXPECT_EQ(exitWindows->ExitWindowsEx(flags, 0), 0) << flags;
  }
  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  // 6 is reboot with force (2 + 4). The force bit alone, or added to a request that is refused,
  // must not turn it into a power-off.
  for (const int16_t flags : {int16_t{0}, int16_t{2}, int16_t{4}, int16_t{6}}) {
    EXPECT_THROW(found[0]->Win32Shutdown(flags), RunTimeError) << flags;
  }
  EXPECT_TRUE(logindPowerOffs().empty());
  EXPECT_TRUE(systemdStartUnits().empty());
  EXPECT_TRUE(systemdPowerOffs().empty());
}

TEST_F(ShutdownRoutes, RefusalsAreReportedAndDoNotStopTheOtherRoute) {
  // "b" is the D-Bus signature of PowerOff's one boolean, as "ss" is that of StartUnit's two
  // strings. With no error given, the mock answers AccessDenied with "Not allowed", the words
  // expected in the trail below.
  bus.makeFail(kLogind, kLogindPath, kLogindManager, QStringLiteral("PowerOff"), "b");
  // The capture stays open over all three requests, so the trail shows their results in order:
  // logind refused, systemd accepted, systemd refused.
  testing::internal::CaptureStderr();
  EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  // The refusal came from the service: the call was made and logged, unlike the requests that are
  // turned down without one.
  EXPECT_EQ(logindPowerOffs().size(), 1u);

  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  found[0]->Win32Shutdown(1);
  EXPECT_EQ(systemdStartUnits().size(), 1u);

  // The same instance is asked again after systemd has begun to refuse. An earlier success must
  // not be remembered, so each Win32Shutdown has to make its own request.
  bus.makeFail(kSystemd, kSystemdPath, kSystemdManager, QStringLiteral("StartUnit"), "ss");
  EXPECT_THROW(found[0]->Win32Shutdown(1), RunTimeError);

  // The trail passes the services' own words on.
  const std::string trail = testing::internal::GetCapturedStderr();
  const std::vector<std::string> lines = trailLines(trail);
  // One line for each request. A second line about the same refusal would shift the indexes below,
  // so the number is checked first.
  ASSERT_EQ(lines.size(), 3u) << trail;
  EXPECT_EQ(lines[0],
            "shutdown: logind refused: org.freedesktop.DBus.Error.AccessDenied: Not allowed");
  EXPECT_EQ(lines[1], "shutdown: systemd accepted the power-off (poweroff.target)");
  EXPECT_EQ(lines[2],
            "shutdown: systemd refused: org.freedesktop.DBus.Error.AccessDenied: Not allowed");
}

// The box of a refused power-off tells, in the user's words, which route
// refused and why, the service's own words after them; the error keeps its number.
TEST_F(ShutdownRoutes, ARefusalIsToldInTheUsersWordsWithTheServicesOwnAfterThem) {
  // One row is used for both routes. `why` is the part they share; each route puts its own opening
  // sentence before it.
  struct Case {
    QString errorName;
    QString errorMessage;
    std::string why;
  };
  // Three errors are recognised by their D-Bus name and get their own wording. The last name is
  // unknown and falls back to the general "запрос отклонён". The service's message follows
  // unchanged, quotes and Cyrillic included.
  const std::vector<Case> cases = {
      {QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
       QStringLiteral("Interactive authentication required."),
       "система запросила пароль администратора, а ввести его было некому. Ответ службы: "
       "Interactive authentication required."},
      {QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Not allowed"),
       "доступ запрещён. Ответ службы: Not allowed"},
      {QStringLiteral("org.freedesktop.login1.BlockedByInhibitorLock"),
       QStringLiteral("Operation inhibited by \"Обновления\""),
       "выключение запретила другая программа. Ответ службы: Operation inhibited by "
       "\"Обновления\""},
      {QStringLiteral("org.example.Unheard"), QStringLiteral("Something else"),
       "запрос отклонён. Ответ службы: Something else"},
  };
  for (const Case& c : cases) {
    // Both mocks are given the row's error, replacing that of the row before, so one pass compares
    // the two routes' wording for the same cause.
    bus.makeFail(kLogind, kLogindPath, kLogindManager, QStringLiteral("PowerOff"), "b", c.errorName,
                 c.errorMessage);
    bus.makeFail(kSystemd, kSystemdPath, kSystemdManager, QStringLiteral("StartUnit"), "ss",
                 c.errorName, c.errorMessage);
    // Googletest allows one stderr capture at a time, so each row opens its own and takes the text
    // out before the next row begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
    // The text belongs to the latest ExitWindowsEx call, so it is read after that call and before
    // the next one.
    EXPECT_EQ(exitWindows->refusalForUser(),
              "Менеджер сеансов logind не принял запрос на выключение: " + c.why)
        << c.errorName.toStdString();
    const auto found = instances(*monikers, kMoniker, kQuery);
    ASSERT_EQ(found.size(), 1u);
    // A plain try is used because both the number and the message are checked, which EXPECT_THROW
    // would not hand over. ADD_FAILURE covers the case where nothing is thrown.
    try {
      found[0]->Win32Shutdown(1);
      ADD_FAILURE() << "accepted: " << c.errorName.toStdString();
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), 440);
      EXPECT_EQ(error.message(),
                "Системный менеджер systemd не принял запрос на выключение: " + c.why);
    }
    // The trail keeps the services' words as they came.
    const std::string trail = testing::internal::GetCapturedStderr();
    // Searched for rather than compared whole, since the systemd route writes to the same captured
    // text.
    EXPECT_NE(trail.find("shutdown: logind refused: " + c.errorName.toStdString() + ": " +
                         c.errorMessage.toStdString()),
              std::string::npos)
        << trail;
  }
  // Accepted later: nothing left to tell.
  bus.reset(kLogind, kLogindPath);
  // The reset takes the failure away, so logind accepts again. A success must clear the stored
  // refusal, or a later box would show an old reason.
  EXPECT_NE(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  EXPECT_EQ(exitWindows->refusalForUser(), "");
}

// Run with no logind at all: the route is named, and what that means.
TEST(ShutdownWithoutLogind, TheBoxSaysTheSessionManagerIsNotThere) {
  MockBus bus;
  // Checks the surroundings first: if something owned logind's name, the call below would test
  // another case altogether.
  ASSERT_FALSE(bus.hasOwner(kLogind));
  const auto exitWindows = makeLogindExitWindows();
  EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  // No "Ответ службы" here, unlike the refusals above: no service was there to answer, so the
  // reason ends the message.
  EXPECT_EQ(exitWindows->refusalForUser(),
            "Менеджер сеансов logind не принял запрос на выключение: служба не запущена.");
}

const QString kPolkit = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");

// systemd would let polkit's agent ask for a password at night (granted in the
// morning, it would power off then): no job is asked of systemd where polkit wants one.
class ShutdownWherePolkitAsks : public ShutdownRoutes {};

TEST_F(ShutdownWherePolkitAsks, NoJobIsAskedOfSystemdAndTheUserIsToldWhy) {
  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  testing::internal::CaptureStderr();
  // The expected path is the throw. Returning normally would tell the caller that the shutdown is
  // under way while systemd has been asked for nothing.
  try {
    found[0]->Win32Shutdown(1);
    ADD_FAILURE() << "a shutdown polkit would ask a password for was taken as done";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), 440);
    EXPECT_NE(error.message().find("systemd"), std::string::npos) << error.message();
    EXPECT_NE(error.message().find("пароль администратора"), std::string::npos) << error.message();
  }
  const std::string trail = testing::internal::GetCapturedStderr();
  // The trail gives the reason in English while the user's message is in Russian, so the two are
  // searched for different words.
  EXPECT_NE(trail.find("administrator's password"), std::string::npos) << trail;
  EXPECT_TRUE(systemdStartUnits().empty());
  EXPECT_TRUE(systemdPowerOffs().empty());
  const auto checks = bus.methodCalls(kPolkit, kPolkitPath, QStringLiteral("CheckAuthorization"));
  // One check per request. CheckAuthorization takes the subject, the action, details, flags and a
  // cancellation id, so index 1 is the action and index 3 the flags, whose lowest bit would allow
  // polkit to ask the user.
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].value(1).toString(), QStringLiteral("org.freedesktop.systemd1.manage-units"));
  EXPECT_EQ(checks[0].value(3).toUInt(), 0u) << "polkit asked with interaction allowed";
}

// Adds no members. Its own suite name keeps this case apart from the one above, as the two need
// polkit to give opposite answers and so cannot share a run.
class ShutdownWherePolkitGrants : public ShutdownRoutes {};

TEST_F(ShutdownWherePolkitGrants, TheJobIsAskedOfSystemd) {
  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NO_THROW(found[0]->Win32Shutdown(1));
  // With polkit's consent the job is the same as where nothing is asked: same unit, same mode, one
  // call.
  EXPECT_EQ(systemdStartUnits(), std::vector<QVariantList>({kOrderlyPowerOff}));
}

// Run with systemd's mock only.
TEST(ShutdownWithoutLogind, ExitWindowsFailsAndTheManagementRouteStillWorks) {
  MockBus bus;
  // Ends the test at once if a logind is present, since the failure expected from ExitWindowsEx
  // depends on there being none.
  ASSERT_FALSE(bus.hasOwner(kLogind));
  const auto exitWindows = makeLogindExitWindows();
  const auto monikers = makeManagementMonikers();

  EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NO_THROW(found[0]->Win32Shutdown(1));
  // The fixture's reset does not run here, so this count of one needs a mock whose log holds no
  // earlier StartUnit.
  EXPECT_EQ(bus.methodCalls(kSystemd, kSystemdPath, QStringLiteral("StartUnit")).size(), 1u);
}

// Run with no bus at all.
TEST(ShutdownWithoutBus, BothRoutesFailQuietly) {
  // Both backends can be made without a bus. The missing connection shows up only when a shutdown
  // is requested.
  const auto exitWindows = makeLogindExitWindows();
  const auto monikers = makeManagementMonikers();

  testing::internal::CaptureStderr();
  EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
  const std::vector<std::string> lines = trailLines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests a prefix. The end of the
  // error name is left open because it depends on how the connection failed.
  EXPECT_EQ(lines[0].rfind("shutdown: logind not reachable: org.freedesktop.DBus.Error.", 0), 0u)
      << lines[0];
  // Binding and querying are answered without D-Bus, so an instance is found even here and the
  // failure belongs to Win32Shutdown.
  const auto found = instances(*monikers, kMoniker, kQuery);
  ASSERT_EQ(found.size(), 1u);
  try {
    found[0]->Win32Shutdown(1);
    ADD_FAILURE() << "no error without a bus";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), static_cast<int32_t>(ErrorNumber::ObjectMethodFailed));
  }
  // A bus that is still missing at the second attempt fails the same way.
  EXPECT_EQ(exitWindows->ExitWindowsEx(EWX_SHUTDOWN, 0), 0);
}

// The syntax checks need no bus; they run where there is none.
TEST(ManagementMonikers, LocalCimv2MonikersBind) {
  // What may vary: letter case, the "!" after the braces, spaces inside them, a privilege denied
  // with "!", localhost for ".", and backslashes. Settings, host and even the whole path may be
  // left out; the bare "winmgmts:" still binds.
  const auto monikers = makeManagementMonikers();
  for (const std::string& moniker : {
           kMoniker,
           std::string("WINMGMTS:{ImpersonationLevel=Impersonate,(Shutdown)}//./ROOT/CIMV2"),
           std::string("winmgmts:{impersonationLevel=impersonate,(Shutdown)}!//./root/cimv2"),
           std::string("winmgmts:{ impersonationLevel = impersonate , ( Shutdown , !Debug ) }"
                       "//localhost/root/cimv2"),
           std::string("winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\cimv2"),
           std::string("winmgmts://./root/cimv2"),
           std::string("winmgmts:root/cimv2"),
           std::string("winmgmts:"),
       }) {
    // Running the query shows that the bound service works, not merely that binding did not throw.
    // The outer macro turns an exception into a failure naming the moniker, so the remaining ones
    // are still tried.
    EXPECT_NO_THROW(EXPECT_EQ(instances(*monikers, moniker, kQuery).size(), 1u)) << moniker;
  }
}

TEST(ManagementMonikers, OtherMonikersCannotBeBound) {
  // Most entries are one step away from a moniker that binds: a misspelt or missing prefix, an
  // unclosed brace, an unknown level or setting, a space inside a privilege, a remote host,
  // another namespace, a path too long or too short.
  const auto monikers = makeManagementMonikers();
  for (const std::string& moniker : {
           std::string(""),
           std::string("winmgmt:{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2"),
           std::string("{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2"),
           std::string("winmgmts:{impersonationLevel=impersonate,(Shutdown)//./root/cimv2"),
           std::string("winmgmts:{impersonationLevel=pretend}//./root/cimv2"),
           std::string("winmgmts:{colour=blue}//./root/cimv2"),
           std::string("winmgmts:{impersonationLevel=impersonate,(Shut down)}//./root/cimv2"),
           std::string("winmgmts:{impersonationLevel=impersonate}//server/root/cimv2"),
           std::string("winmgmts://./root/default"),
           std::string("winmgmts://./root/cimv2/extra"),
           std::string("winmgmts://./root/cimv2:Win32_OperatingSystem"),
           std::string("winmgmts://./root"),
           std::string("Scripting.FileSystemObject"),
       }) {
    try {
      // The throw must come from binding itself, before any query is made, and with the number for
      // an object that cannot be created.
      monikers->bindMoniker(moniker);
      ADD_FAILURE() << "bound: " << moniker;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), static_cast<int32_t>(ErrorNumber::CannotCreateObject)) << moniker;
    }
  }
}

TEST(ManagementMonikers, QueriesForThePrimarySystemGiveOneInstance) {
  // Keywords, class and property names and the value are read in any letter case, and runs of
  // spaces or tabs count as one. Leaving out WHERE still gives the one instance. Primary=false is
  // valid and simply matches nothing.
  const auto monikers = makeManagementMonikers();
  const struct {
    std::string query;
    size_t instances;
  } cases[] = {
      {kQuery, 1},
      {"select * from win32_operatingsystem where primary=TRUE", 1},
      {"  SELECT   *   FROM  Win32_OperatingSystem\tWHERE Primary = True  ", 1},
      {"SELECT * FROM Win32_OperatingSystem", 1},
      {"SELECT Caption, Version FROM Win32_OperatingSystem WHERE Primary=true", 1},
      {"SELECT * FROM Win32_OperatingSystem WHERE Primary=false", 0},
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW(EXPECT_EQ(instances(*monikers, kMoniker, c.query).size(), c.instances))
        << c.query;
  }
}

TEST(ManagementMonikers, OtherQueriesFail) {
  const auto monikers = makeManagementMonikers();
  // Bound once, outside the loop: the moniker is good, and one service must go on judging each
  // query afresh after earlier ones have failed.
  const std::shared_ptr<ManagementService> service = monikers->bindMoniker(kMoniker);
  for (const char* query : {
           "",
           "SELECT * FROM Win32_Process",
           "SELECT * FROM Win32_OperatingSystems WHERE Primary=true",
           "SELECT FROM Win32_OperatingSystem",
           "SELECT * Win32_OperatingSystem",
           "SELECT * FROM Win32_OperatingSystem WHERE Primary=maybe",
           "SELECT * FROM Win32_OperatingSystem WHERE Primary",
           "SELECT * FROM Win32_OperatingSystem WHERE Caption=true",
           "SELECT * FROM Win32_OperatingSystem WHERE Primary=true AND Primary=true",
           "SELECT *, Caption FROM Win32_OperatingSystem",
           "DELETE FROM Win32_OperatingSystem",
       }) {
    // ExecQuery itself must throw, without waiting for the first next(). An unsupported query is
    // thereby told apart from a valid one that finds nothing.
    EXPECT_THROW(service->ExecQuery(query), RunTimeError) << query;
  }
}

}  // namespace
}  // namespace otboy
