// SPDX-License-Identifier: MIT
// The dial-up service against a fake rasapi32.dll that records what reached it:
// the records, sizes and handles as the system sees them on this architecture.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialup/hang_up.h"
#include "platform/win32/win32_services.h"

// After our declarations: windows.h defines some of the same names as macros.
#include <windows.h>

#include "fake_rasapi32.h"

namespace otboy {
namespace {

constexpr uint32_t kOldRecordSize = 412;
#if defined(_WIN64)
// The system's own record of 64-bit Windows, as the fake checks it.
constexpr uint32_t kSystemRecordSize = 708;
// Handles wider than 32 bits: a copy that cut them would hang up the wrong connection.
constexpr uint64_t kHandles[] = {0x0000'7ff6'1234'0010ULL, 0x0000'7ff6'1234'0020ULL,
                                 0x0000'7ff6'1234'0030ULL};
#else
// A 32-bit build hands the 412-byte records to the system as they are.
constexpr uint32_t kSystemRecordSize = 412;
constexpr uint64_t kHandles[] = {0x0010'0010ULL, 0x0010'0020ULL, 0x0010'0030ULL};
#endif

FakeRasConnection connection(uint64_t handle, const std::string& ansiName) {
  FakeRasConnection c{};
  c.handle = handle;
  std::memcpy(c.entryName, ansiName.data(), ansiName.size());
  std::strcpy(c.deviceType, "PPPoE");
  std::strcpy(c.deviceName, "WAN Miniport (PPPOE)");
  return c;
}

// "Билайн DSL" in code page 1251.
const std::string kBeelineAnsi = "\xC1\xE8\xEB\xE0\xE9\xED DSL";

// Codec that leaves bytes as they are; HangUp only needs its zero-byte walk.
class ByteCodec : public LocaleCodec {
 public:
  std::string toLocal8Bit(const std::string& text) override { return text; }
  std::string byteToCharacter(uint8_t byte) override { return std::string(1, char(byte)); }
};

struct RasFixture : ::testing::Test {
  void SetUp() override {
    HMODULE fake = LoadLibraryExW(L"rasapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(fake, nullptr);
    script = reinterpret_cast<FakeRasScriptFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(fake, "FakeRasScript")));
    seen = reinterpret_cast<FakeRasCallsFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(fake, "FakeRasCallsSeen")));
    ASSERT_NE(script, nullptr) << "Wine's own rasapi32.dll was loaded, not the fake; run with "
                                  "WINEDLLOVERRIDES=rasapi32=n,b, the fake in the "
                                  "prefix's system folder";
    ASSERT_NE(seen, nullptr);
  }

  void connect(const std::vector<FakeRasConnection>& active, uint32_t enumResult = 0,
               uint32_t hangUpResult = 0) {
    script(active.data(), static_cast<int>(active.size()), enumResult, hangUpResult);
  }

  FakeRasCalls calls() {
    FakeRasCalls c{};
    seen(&c);
    return c;
  }

  std::unique_ptr<DialUpService> dialUp = win32::makeRasDialUp();
  FakeRasScriptFunction script = nullptr;
  FakeRasCallsFunction seen = nullptr;
};

TEST_F(RasFixture, HangUpReachesTheSystemWithItsOwnRecordsAndHangsUpEachHandleInOrder) {
  connect({connection(kHandles[0], kBeelineAnsi), connection(kHandles[1], "VPN")}, 0, 668);
  ByteCodec codec;
  int32_t returnCode = -1;
  HangUp(*dialUp, codec, "", returnCode);

  const FakeRasCalls c = calls();
  EXPECT_EQ(c.enumerations, 1);
  EXPECT_EQ(c.lastDwSize, kSystemRecordSize);
  EXPECT_EQ(c.lastBufferSize, kSystemRecordSize * 256);
  EXPECT_EQ(c.lastCount, 0u);
  ASSERT_EQ(c.hangUps, 2);
  EXPECT_EQ(c.hungUp[0], kHandles[0]);
  EXPECT_EQ(c.hungUp[1], kHandles[1]);
  EXPECT_EQ(returnCode, 668) << "the result of the last hang-up";
}

TEST_F(RasFixture, RecordsComeBackInTheProgramsLayoutWithTheEntryNamesBytes) {
  connect({connection(kHandles[0], kBeelineAnsi), connection(kHandles[1], "VPN")});
  std::vector<RASCONN> records(4);
  records[0].dwSize = kOldRecordSize;
  int32_t size = 4 * kOldRecordSize;
  int32_t count = 0;
  ASSERT_EQ(dialUp->RasEnumConnectionsA(records.data(), &size, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(reinterpret_cast<const char*>(records[0].szEntryName), kBeelineAnsi);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[1].szEntryName), "VPN");
  EXPECT_STREQ(reinterpret_cast<const char*>(records[1].szDeviceType), "PPPoE");
  EXPECT_STREQ(reinterpret_cast<const char*>(records[1].szDeviceName), "WAN Miniport (PPPOE)");
  EXPECT_NE(records[0].hrasconn, records[1].hrasconn);

  // The handle the program got back names that connection at the system.
  EXPECT_EQ(dialUp->RasHangUpA(records[1].hrasconn), 0);
  const FakeRasCalls c = calls();
  ASSERT_EQ(c.hangUps, 1);
  EXPECT_EQ(c.hungUp[0], kHandles[1]);
}

TEST_F(RasFixture, ABufferTooSmallGivesTheSizeNeededInTheProgramsRecords) {
  connect(
      {connection(kHandles[0], "A"), connection(kHandles[1], "B"), connection(kHandles[2], "C")});
  std::vector<RASCONN> records(2);
  records[0].dwSize = kOldRecordSize;
  int32_t size = 2 * kOldRecordSize;
  int32_t count = 0;
  EXPECT_EQ(dialUp->RasEnumConnectionsA(records.data(), &size, &count), 603);
  EXPECT_EQ(size, static_cast<int32_t>(3 * kOldRecordSize));
  EXPECT_EQ(count, 3);
}

TEST_F(RasFixture, ARecordSizeTheSystemDoesNotKnowIsRefused) {
  connect({connection(kHandles[0], "A")});
  std::vector<RASCONN> records(1);
  records[0].dwSize = 411;
  int32_t size = kOldRecordSize;
  int32_t count = 0;
  EXPECT_EQ(dialUp->RasEnumConnectionsA(records.data(), &size, &count), 632);
  EXPECT_EQ(calls().hangUps, 0);
}

TEST_F(RasFixture, TheSystemsFailureComesBackAsItIs) {
  connect({connection(kHandles[0], "A")}, 711);
  ByteCodec codec;
  int32_t returnCode = -1;
  HangUp(*dialUp, codec, "", returnCode);
  EXPECT_EQ(returnCode, 711);
  EXPECT_EQ(calls().hangUps, 0);
}

std::wstring folderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring moduleFile(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return path;
}

// Runs in a process of its own (ctest runs each case alone), so nothing but the
// service has loaded a rasapi32.dll before it.
TEST(RasLibrary, ComesFromTheSystemFolderNeverFromBesideTheProgram) {
  const std::wstring beside = folderOf(moduleFile(nullptr)) + L"\\rasapi32.dll";
  ASSERT_NE(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES)
      << "no planted rasapi32.dll beside the tests: this case would show nothing";
  ASSERT_EQ(GetModuleHandleW(L"rasapi32.dll"), nullptr);

  const auto dialUp = win32::makeRasDialUp();
  std::vector<RASCONN> records(1);
  records[0].dwSize = kOldRecordSize;
  int32_t size = kOldRecordSize;
  int32_t count = 0;
  dialUp->RasEnumConnectionsA(records.data(), &size, &count);

  HMODULE loaded = GetModuleHandleW(L"rasapi32.dll");
  ASSERT_NE(loaded, nullptr);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(_wcsicmp(folderOf(moduleFile(loaded)).c_str(), system), 0);
  EXPECT_NE(GetProcAddress(loaded, "FakeRasScript"), nullptr) << "not the system folder's DLL";
  EXPECT_EQ(GetEnvironmentVariableW(L"OTBOY_PLANTED_RASAPI32", nullptr, 0), 0u)
      << "the planted rasapi32.dll was loaded";
}

#if defined(_WIN64)
TEST_F(RasFixture, AHandleNeverGivenOutReachesNoConnection) {
  connect({});
  EXPECT_EQ(dialUp->RasHangUpA(12345), 6);
  EXPECT_EQ(calls().hangUps, 0);
}
#endif

}  // namespace
}  // namespace otboy
