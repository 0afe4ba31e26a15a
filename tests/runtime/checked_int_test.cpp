// SPDX-License-Identifier: MIT
#include "runtime/checked_int.h"

#include <gtest/gtest.h>

#include <limits>

namespace otboy {
namespace {

// Runs checked 32-bit multiplication and subtraction over tables of operand pairs, most of them at
// or near the limits of int32_t. Each row goes through expectCase, which compares both the
// reported success and what the operation left in its output argument.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct Case {
  int32_t a;
  int32_t b;
  bool fits;
  int32_t result;  // when it fits
};

void expectCase(bool (*operation)(int32_t, int32_t, int32_t&), const Case& c) {
  // A starting value that no row expects as a result, so an operation that fails but still writes
  // its output is caught: for kMin * -1 the call must return false and leave 12345 in place.
  int32_t result = 12345;
  EXPECT_EQ(operation(c.a, c.b, result), c.fits) << c.a << ", " << c.b;
  EXPECT_EQ(result, c.fits ? c.result : 12345) << c.a << ", " << c.b;
}

TEST(CheckedMultiply, EdgesOfTheRange) {
  const Case cases[] = {
      {412, 256, true, 105472},
      {kMax, 1, true, kMax},
      {kMin, 1, true, kMin},
      {kMax, -1, true, -kMax},
      {kMin, -1, false, 0},  // the one product whose sign cannot flip
      {-1, kMin, false, 0},
      {46341, 46341, false, 0},  // just above the square root of the maximum
      {46340, 46340, true, 2147395600},
      {65536, 32768, false, 0},  // exactly 2^31
      {-65536, 32768, true, kMin},
      {kMax, 2, false, 0},
      {kMin, 0, true, 0},
  };
  for (const Case& c : cases) expectCase(checkedMultiply, c);
}

TEST(CheckedSubtract, EdgesOfTheRange) {
  const Case cases[] = {
      {0, 1, true, -1},      {256, 1, true, 255},  {kMin, 1, false, 0},
      {kMin, 0, true, kMin}, {kMax, -1, false, 0}, {-1, kMax, true, kMin},
      {-2, kMax, false, 0},  {0, kMin, false, 0},  {-1, kMin, true, kMax},
  };
  for (const Case& c : cases) expectCase(checkedSubtract, c);
}

}  // namespace
}  // namespace otboy
