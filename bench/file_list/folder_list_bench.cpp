// SPDX-License-Identifier: MIT
// The media window's folder list filled for folders of 1,000, 10,000 and
// 100,000 sub-folders: the Qt folder list created through the Qt toolkit on the
// offscreen platform, its path set the way the drive list's Change sets it;
// beside it, the memory the list holds once filled with the biggest folder.
//
// Usage: otboy_folder_list_bench
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/qt/qt_toolkit.h"
#include "support/fixture_names.h"
#include "support/results.h"

namespace {

namespace fs = std::filesystem;
using otboy::toolkit::ControlDesign;
using otboy::toolkit::ControlKind;
using otboy::toolkit::WindowDesign;

// A folder of `count` sub-folders with names in no particular order.
fs::path foldersOf(const fs::path& root, long count) {
  const fs::path folder = root / ("dirs" + std::to_string(count));
  fs::create_directories(folder);
  static const char* const words[] = {"Album", "Альбом", "disc", "Сборник"};
  // Seeding with the count gives the same generator sequence on every run, so the timings of two
  // runs compare like with like.
  std::mt19937 random(static_cast<unsigned>(count));
  for (long i = 0; i < count; ++i) {
    fs::create_directory(folder / otboy::bench::unorderedName(random, words[i % 4], i));
  }
  return folder;
}

// Resident memory of this process in kB, or 0 if no VmRSS line is found. "VmRSS:" is six
// characters, so substr(6) leaves the padded number and its unit; stol skips the leading blanks
// and stops at the unit.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::string text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is created, so this has to come
  // before the toolkit is made. The 1 overrides a value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool smoke = otboy::bench::smokeRun();
  // A writable array, because mkdtemp replaces the X's in place.
  char rootTemplate[] = "/tmp/otboy-bench-folders.XXXXXX";
  if (!mkdtemp(rootTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = rootTemplate;
  const fs::path empty = root / "empty";
  fs::create_directories(empty);

  // QApplication needs argc and argv to stay alive as long as it does, so both are locals of main.
  // The count of 1 passes on the program name alone.
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  auto toolkit = otboy::qt::makeQtToolkit(qtArgc, qtArgv);
  WindowDesign design;
  design.caption = "folder list bench";
  design.clientWidth = 3000;
  design.clientHeight = 3000;
  design.controls.push_back(
      ControlDesign{.name = "Dir1", .kind = ControlKind::DirList, .width = 1815, .height = 1215});
  auto window = toolkit->createWindow(design);
  auto& list = window->dirList("Dir1");

  const std::vector<long> sizes =
      smoke ? std::vector<long>{1000, 10000} : std::vector<long>{1000, 10000, 100000};
  const int runs = smoke ? 1 : 5;
  for (long size : sizes) {
    const std::string folder = foldersOf(root, size).string();
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      // Going back to the empty folder, outside the timed span, makes each run fill the list from
      // nothing.
      list.setPath(empty.string());
      const auto start = std::chrono::steady_clock::now();
      list.setPath(folder);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    const auto summary = otboy::bench::summarize(ms);
    std::printf("folder list, %ld sub-folders: %s ms\n", size,
                otboy::bench::format(summary).c_str());
    // Only 100,000 sub-folders has a limit to meet; a smoke run stops at 10,000 and so gives no
    // verdict.
    otboy::bench::addRow("folder list filled, " + std::to_string(size) + " sub-folders (ms)",
                         otboy::bench::format(summary), "-", "-", size == 100000 ? "< 500 ms" : "-",
                         size == 100000 ? otboy::bench::verdict(summary.median < 500) : "-");
    // Measured for the last size only. The reading on the empty folder is the baseline: growth
    // from 80000 to 131200 kB is reported as 50.0.
    if (size == sizes.back()) {
      list.setPath(empty.string());
      const long before = residentKb();
      list.setPath(folder);
      const double megabytes = static_cast<double>(residentKb() - before) / 1024.0;
      otboy::bench::addRow("folder list memory, " + std::to_string(size) + " sub-folders (MB)",
                           text(megabytes), "-", "-", "-", "-");
    }
  }

  // Widgets must be gone before the Qt application object, so the window goes first.
  window.reset();
  toolkit.reset();
  fs::remove_all(root);
  return 0;
}
