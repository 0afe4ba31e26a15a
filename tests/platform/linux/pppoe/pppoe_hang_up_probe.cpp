// SPDX-License-Identifier: MIT
// Runs inside the user-mode guest, against a real NetworkManager that holds one
// PPPoE connection and one plain ethernet connection up. Lists the dial-up
// connections through the program's own backend, hangs them up through HangUp
// and waits until the backend no longer lists any.
//
// Usage: pppoe_hang_up_probe RESULTS_FILE EXPECTED_ENTRY_NAME
// Writes one PASS or FAIL line per check (and a few facts) to RESULTS_FILE;
// exits 0 only when every check passed.

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "dialup/hang_up.h"
#include "platform/dialup.h"
#include "platform/linux/locale_codec.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/run_time_error.h"

namespace {

using Clock = std::chrono::steady_clock;

class Report {
 public:
  explicit Report(const char* path) : out_(path) {}
  bool check(bool ok, const std::string& what) {
    out_ << (ok ? "PASS " : "FAIL ") << what << '\n' << std::flush;
    if (!ok) ++failures_;
    return ok;
  }
  void fact(const std::string& name, const std::string& value) {
    out_ << "  " << name << ": " << value << '\n' << std::flush;
  }
  bool good() const { return out_.good(); }
  int failures() const { return failures_; }

 private:
  std::ofstream out_;
  int failures_ = 0;
};

// A zero-terminated field as text; a field without its terminator shows as such.
std::string field(const uint8_t* bytes, size_t size) {
  const void* end = std::memchr(bytes, 0, size);
  if (end == nullptr) return "<not zero-terminated>";
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes));
}

struct Listing {
  int32_t result = -1;
  int32_t count = -1;
  std::unique_ptr<otboy::RASCONN[]> records;
};

// Asks the way HangUp asks: a list of 256 records, only the first size set.
Listing enumerate(otboy::DialUpService& dialUp) {
  Listing listing;
  listing.records = std::make_unique<otboy::RASCONN[]>(otboy::kConnectionListLength);
  listing.records[0].dwSize = otboy::kRasConnSize;
  int32_t bufferSize = static_cast<int32_t>(otboy::kRasConnSize) * otboy::kConnectionListLength;
  listing.count = 0;
  listing.result = dialUp.RasEnumConnectionsA(listing.records.get(), &bufferSize, &listing.count);
  return listing;
}

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void run(Report& report, const std::string& expectedName) {
  auto dialUp = otboy::linux_backend::makeNetworkManagerDialUp();
  auto codec = otboy::linux_backend::makeLocaleCodec();
  const std::string expectedBytes = codec->toLocal8Bit(expectedName);

  const Listing before = enumerate(*dialUp);
  report.check(before.result == otboy::kRasSuccess,
               "RasEnumConnectionsA succeeds (result " + std::to_string(before.result) + ")");
  report.check(before.count == 1,
               "only the PPPoE connection is listed, not the ethernet one (count " +
                   std::to_string(before.count) + ")");
  for (int32_t i = 0; i < before.count && i < otboy::kConnectionListLength; ++i) {
    const otboy::RASCONN& record = before.records[static_cast<size_t>(i)];
    report.fact("record " + std::to_string(i),
                "handle " + std::to_string(record.hrasconn) + ", entry name '" +
                    field(record.szEntryName, sizeof record.szEntryName) + "', device type '" +
                    field(record.szDeviceType, sizeof record.szDeviceType) + "', device name '" +
                    field(record.szDeviceName, sizeof record.szDeviceName) + "'");
  }
  if (before.count >= 1) {
    const otboy::RASCONN& record = before.records[0];
    report.check(
        field(record.szEntryName, sizeof record.szEntryName) == expectedBytes,
        "its entry name is the PPPoE profile's Id '" + expectedName + "' in the locale's encoding");
  }

  int32_t returnCode = -1;
  const Clock::time_point hangUpStart = Clock::now();
  try {
    otboy::HangUp(*dialUp, *codec, std::string(), returnCode);
    report.check(true, "HangUp returns");
  } catch (const otboy::RunTimeError& error) {
    report.check(false, "HangUp returns (run-time error " + std::to_string(error.number()) + ": " +
                            error.message() + ")");
  }
  report.fact("HangUp call", std::to_string(millisecondsSince(hangUpStart)) + " ms");
  report.check(returnCode == otboy::kRasSuccess,
               "HangUp leaves ReturnCode 0 (" + std::to_string(returnCode) + ")");

  // The hang-up only asks NetworkManager; the connection closes a moment later.
  Listing after;
  const Clock::time_point deadline = hangUpStart + std::chrono::seconds(20);
  do {
    after = enumerate(*dialUp);
    if (after.result == otboy::kRasSuccess && after.count == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  report.fact("hang-up to an empty listing",
              std::to_string(millisecondsSince(hangUpStart)) + " ms");
  report.check(after.result == otboy::kRasSuccess && after.count == 0,
               "afterwards RasEnumConnectionsA lists no connection (result " +
                   std::to_string(after.result) + ", count " + std::to_string(after.count) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RESULTS_FILE EXPECTED_ENTRY_NAME\n", argv[0]);
    return 2;
  }
  Report report(argv[1]);
  if (!report.good()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 2;
  }
  const std::string expectedName = argv[2];
  // Qt's bus connection wants an application object on this thread.
  QCoreApplication application(argc, argv);
  try {
    run(report, expectedName);
  } catch (const std::exception& error) {
    report.check(false, std::string("no exception escapes (") + error.what() + ")");
  }
  return report.failures() == 0 ? 0 : 1;
}
