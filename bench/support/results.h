// SPDX-License-Identifier: MIT
#pragma once

// What every benchmark here shares: a summary of repeated samples and the rows
// of the one table scripts/bench.sh prints.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace otboy::bench {

struct Summary {
  double median = 0, min = 0, max = 0;
  size_t count = 0;
};

inline Summary summarize(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {median, samples.front(), samples.back(), n};
}

// "12.3 [11.9-14.0]": median with min and max, or the single value of one sample.
inline std::string format(const Summary& s, int decimals = 1) {
  char buffer[128];
  if (s.count == 0) return "-";
  if (s.count == 1) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, s.median);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f [%.*f-%.*f]", decimals, s.median, decimals, s.min,
                  decimals, s.max);
  }
  return buffer;
}

// True in the short run CI makes: every benchmark runs, no time is judged.
inline bool smokeRun() {
  const char* smoke = std::getenv("OTBOY_BENCH_SMOKE");
  return smoke && std::string(smoke) == "1";
}

inline std::string verdict(bool met) {
  if (smokeRun()) return "ran";
  return met ? "met" : "MISSED";
}

// One row of the table: figure, this program's value, the floor's, their ratio,
// the goal and whether it is met. Tab-separated, appended to the file named by
// OTBOY_BENCH_RESULTS (standard output without it).
inline void addRow(const std::string& figure, const std::string& value, const std::string& floor,
                   const std::string& ratio, const std::string& goal,
                   const std::string& verdictText) {
  const std::string line =
      figure + "\t" + value + "\t" + floor + "\t" + ratio + "\t" + goal + "\t" + verdictText + "\n";
  const char* path = std::getenv("OTBOY_BENCH_RESULTS");
  if (!path || !*path) {
    std::fputs(line.c_str(), stdout);
    return;
  }
  std::ofstream out(path, std::ios::app);
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
  out << line;
}

}  // namespace otboy::bench
