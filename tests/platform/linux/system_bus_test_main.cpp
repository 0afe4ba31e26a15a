// SPDX-License-Identifier: MIT
// Runs the tests of the system-bus backends, but only against the private bus
// of tests/support/system_bus.sh: never this machine's own services.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
  // Listing the cases runs none of them: CTest asks for the list outside any bus.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--gtest_list_tests") {
      testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  }
  const char* dir = std::getenv("OTBOY_SYSTEM_BUS_DIR");
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (dir == nullptr || address == nullptr || *dir == '\0' ||
      !QString::fromLocal8Bit(address).contains(QString::fromLocal8Bit(dir))) {
    std::fprintf(stderr,
                 "Run these tests through tests/support/system_bus.sh: they must not "
                 "reach the real system bus.\n");
    return 2;
  }
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
