// SPDX-License-Identifier: MIT
#pragma once

// What a failed assertion shows of the clocks' values: a time, not the bytes of one.
// GoogleTest finds a PrintTo only in a type's own namespace, which for these is std's; its
// printer for them is given here instead.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <ostream>
#include <type_traits>

namespace testing::internal {

template <class Rep, class Period>
class UniversalPrinter<std::chrono::duration<Rep, Period>> {
 public:
  static void Print(const std::chrono::duration<Rep, Period>& value, std::ostream* out) {
    *out << std::fixed << std::setprecision(3)
         << std::chrono::duration<double, std::milli>(value).count() << " ms";
  }
};

// A steady clock's time has no date: it is shown against the moment it is printed.
template <class Clock, class Duration>
class UniversalPrinter<std::chrono::time_point<Clock, Duration>> {
 public:
  static void Print(const std::chrono::time_point<Clock, Duration>& value, std::ostream* out) {
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(value - now).count();
    *out << std::fixed << std::setprecision(3);
    if constexpr (std::is_same_v<Clock, std::chrono::system_clock>) {
      const std::time_t seconds =
          Clock::to_time_t(std::chrono::time_point_cast<typename Clock::duration>(value));
      std::tm utc{};
#ifdef _WIN32
      gmtime_s(&utc, &seconds);
#else
      gmtime_r(&seconds, &utc);
#endif
      *out << std::put_time(&utc, "%Y-%m-%d %H:%M:%S UTC") << ", ";
    }
    *out << (ms < 0 ? -ms : ms) << (ms < 0 ? " ms before" : " ms after") << " printing";
  }
};

}  // namespace testing::internal
