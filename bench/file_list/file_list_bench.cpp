// SPDX-License-Identifier: MIT
// The media window's file list filled for folders of 1,000, 10,000, 20,000 and
// 100,000 files, timed to its first paint: the Qt file list created through the
// Qt toolkit in a shown window of the list's own size (on the X display in
// DISPLAY, the offscreen platform without one), its path set the way the
// directory list's Change sets it, the clock stopped once the list has painted
// itself anew.
//
// Usage: otboy_file_list_bench [google benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include "platform/qt/qt_toolkit.h"
#include "support/results.h"

namespace {

namespace fs = std::filesystem;
using otboy::toolkit::ControlDesign;
using otboy::toolkit::ControlKind;
using otboy::toolkit::WindowDesign;

std::unique_ptr<otboy::toolkit::Toolkit> g_toolkit;
std::unique_ptr<otboy::toolkit::Window> g_window;
fs::path g_root;

// A folder of `count` media files with names in no particular order, in the
// five kinds of the pattern and letter cases a user's collection has.
fs::path folderOf(long count) {
  const fs::path folder = g_root / std::to_string(count);
  if (fs::exists(folder)) return folder;
  fs::create_directories(folder);
  static const char* const kinds[] = {"mp3", "WAV", "avi", "MID", "wma", "Mp3"};
  static const char* const words[] = {"Song", "Песня", "track", "Запись"};
  std::mt19937 random(static_cast<unsigned>(count));
  for (long i = 0; i < count; ++i) {
    char name[128];
    std::snprintf(name, sizeof name, "%06x %s %ld.%s", static_cast<unsigned>(random() & 0xffffff),
                  words[i % 4], i, kinds[i % 6]);
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error("cannot create files in " + folder.string());
    ::close(fd);
  }
  return folder;
}

otboy::toolkit::FileList& fileList() {
  return g_window->fileList("File1");
}

// Notes each paint of the list's rows (its viewport).
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
  bool painted = false;
};

PaintWatch g_paints;

// Sets the path and runs the event loop until the list has painted itself:
// once the paint event was seen, the loop's pass that delivered it has also
// put the picture on the screen. False if no paint came within 10 s.
bool setPathAndPaint(const std::string& path) {
  g_paints.painted = false;
  fileList().setPath(path);
  QElapsedTimer waited;
  waited.start();
  while (!g_paints.painted) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (waited.elapsed() > 10000) return false;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return true;
}

void BM_FillFileList(benchmark::State& state) {
  const std::string folder = folderOf(state.range(0)).string();
  const std::string empty = (g_root / "empty").string();
  for (auto _ : state) {
    if (!setPathAndPaint(folder)) {
      state.SkipWithError("the list did not paint");
      break;
    }
    state.PauseTiming();
    setPathAndPaint(empty);  // the next fill starts from an empty, painted list
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// The measured times of each size, as the benchmark library reports them.
class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(bool smokeRun) : ConsoleReporter(OO_Tabular), smoke(smokeRun) {}
  bool smoke;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The median of the repetitions, or the one run of a smoke run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv") {
        cvBySize[std::stol(run.run_name.args)] = run.real_accumulated_time * 100;
      }
      // The complexity fit's rows name no size.
      if (run.error_occurred || run.run_name.args.empty() ||
          !std::isdigit(static_cast<unsigned char>(run.run_name.args[0]))) {
        continue;
      }
      const long size = std::stol(run.run_name.args);
      if (median || (run.run_type == Run::RT_Iteration && smoke)) {
        // Per iteration, in the benchmark's unit (ms); the size is the argument.
        msBySize[size] = run.GetAdjustedRealTime();
      }
      if (run.run_type == Run::RT_Iteration) repetitions[size].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<long, double> msBySize;
  std::map<long, double> cvBySize;                  // the spread of the repetitions, in per cent
  std::map<long, std::vector<double>> repetitions;  // each repetition's time
};

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
  const bool smoke = otboy::bench::smokeRun();
  const char* tmp = std::getenv("TMPDIR");
  std::string rootTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/otboy-bench-files.XXXXXX";
  if (!mkdtemp(rootTemplate.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  g_root = rootTemplate.c_str();
  fs::create_directories(g_root / "empty");

  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  g_toolkit = otboy::qt::makeQtToolkit(qtArgc, qtArgv);
  WindowDesign design;
  design.caption = "file list bench";
  // The list as the media window has it.
  design.clientWidth = 2175;
  design.clientHeight = 1305;
  design.controls.push_back(ControlDesign{.name = "File1",
                                          .kind = ControlKind::FileList,
                                          .left = 120,
                                          .top = 120,
                                          .width = 1935,
                                          .height = 1065,
                                          .pattern = "*.AVI;*.MP3;*.WAV;*.mid;*.wma"});
  g_window = g_toolkit->createWindow(design);
  g_window->setVisible(true);
  QWidget* list = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == QStringLiteral("File1")) list = widget;
  }
  auto* view = list ? list->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")) : nullptr;
  if (!view) {
    std::cerr << "otboy_file_list_bench: no file list's rows to watch\n";
    return 1;
  }
  view->installEventFilter(&g_paints);
  if (!setPathAndPaint((g_root / "empty").string())) {
    std::cerr << "otboy_file_list_bench: the shown list never painted\n";
    return 1;
  }

  auto* bench = benchmark::RegisterBenchmark("fill file list", BM_FillFileList);
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
  for (long size :
       smoke ? std::vector<long>{1000, 10000} : std::vector<long>{1000, 10000, 20000, 100000}) {
    bench->Arg(size);
  }
  bench->Complexity(benchmark::oAuto);
  if (!smoke) bench->Repetitions(7);

  std::vector<char*> args(argv, argv + argc);
  std::string minTime = "--benchmark_min_time=0.01";
  if (smoke) args.push_back(minTime.data());
  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());
  Collector collector(smoke);  // plain text: the table is read in logs too
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  g_window.reset();
  g_toolkit.reset();
  fs::remove_all(g_root);

  const auto& ms = collector.msBySize;
  using otboy::bench::addRow;
  using otboy::bench::verdict;
  auto text = [](double value, int decimals = 2) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::string(buffer);
  };
  auto spreadOf = [&](long size) {
    const auto found = collector.repetitions.find(size);
    if (found == collector.repetitions.end() || found->second.size() < 2) return std::string();
    const auto [lo, hi] = std::minmax_element(found->second.begin(), found->second.end());
    return " [" + text(*lo) + "-" + text(*hi) + "]";
  };
  for (const auto& [size, value] : ms) {
    const auto cv = collector.cvBySize.find(size);
    const std::string spread =
        cv == collector.cvBySize.end() ? "" : " (cv " + text(cv->second).substr(0, 4) + "%)";
    addRow("file list to first paint, " + std::to_string(size) + " files (ms)",
           text(value) + spreadOf(size) + spread, "-", "-", size == 10000 ? "< 50 ms" : "-",
           size == 10000 ? verdict(value < 50) : "-");
  }
  // Growth from each size to the next against n log n: 1.0 is exactly n log n.
  // The spread pairs the fastest of one size with the slowest of the next and
  // the other way round; the verdict is on the medians, at 1.0 and no more.
  for (auto it = ms.begin(); it != ms.end() && std::next(it) != ms.end(); ++it) {
    const auto next = std::next(it);
    const double n0 = static_cast<double>(it->first), n1 = static_cast<double>(next->first);
    const double nlogn = n1 * std::log(n1) / (n0 * std::log(n0));
    const double growth = (next->second / it->second) / nlogn;
    std::string spread;
    const auto& r0 = collector.repetitions[it->first];
    const auto& r1 = collector.repetitions[next->first];
    if (r0.size() >= 2 && r1.size() >= 2) {
      const auto [lo0, hi0] = std::minmax_element(r0.begin(), r0.end());
      const auto [lo1, hi1] = std::minmax_element(r1.begin(), r1.end());
      spread = " [" + text(*lo1 / *hi0 / nlogn, 3) + "-" + text(*hi1 / *lo0 / nlogn, 3) + "]";
    }
    addRow("  growth " + std::to_string(it->first) + " -> " + std::to_string(next->first) +
               " against n log n",
           text(growth, 3) + spread, "-", "-", "<= 1.0x n log n", verdict(growth <= 1.0));
  }
  if (ms.empty()) {
    std::cerr << "otboy_file_list_bench: no benchmark ran\n";
    return 1;
  }
  return 0;
}
