// The media window's file list filled for folders of 1,000, 10,000 and 100,000
// files: the Qt file list created through the Qt toolkit on the offscreen
// platform, its path set the way the directory list's Change sets it. Beside
// it, the folder list filled for folders of as many sub-folders, with the
// memory the biggest one holds.
//
// Usage: otboy_file_list_bench [--smoke] [google benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// A folder of `count` sub-folders, named as the files above are.
fs::path foldersOf(long count) {
  const fs::path folder = g_root / ("dirs" + std::to_string(count));
  if (fs::exists(folder)) return folder;
  fs::create_directories(folder);
  static const char* const words[] = {"Album", "Альбом", "disc", "Сборник"};
  std::mt19937 random(static_cast<unsigned>(count));
  for (long i = 0; i < count; ++i) {
    char name[128];
    std::snprintf(name, sizeof name, "%06x %s %ld", static_cast<unsigned>(random() & 0xffffff),
                  words[i % 4], i);
    fs::create_directory(folder / name);
  }
  return folder;
}

void BM_FillDirList(benchmark::State& state) {
  const std::string folder = foldersOf(state.range(0)).string();
  const std::string empty = (g_root / "empty").string();
  for (auto _ : state) {
    g_window->dirList("Dir1").setPath(folder);
    state.PauseTiming();
    g_window->dirList("Dir1").setPath(empty);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// What the folder list holds once filled with `count` sub-folders, in MB.
double dirListMegabytes(long count) {
  const std::string folder = foldersOf(count).string();
  g_window->dirList("Dir1").setPath((g_root / "empty").string());
  const long before = residentKb();
  g_window->dirList("Dir1").setPath(folder);
  return static_cast<double>(residentKb() - before) / 1024.0;
}

void BM_FillFileList(benchmark::State& state) {
  const std::string folder = folderOf(state.range(0)).string();
  const std::string empty = (g_root / "empty").string();
  for (auto _ : state) {
    fileList().setPath(folder);
    state.PauseTiming();
    fileList().setPath(empty);  // the next fill starts from an empty list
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
        cvs(run)[std::stol(run.run_name.args)] = run.real_accumulated_time * 100;
      }
      if ((median || (run.run_type == Run::RT_Iteration && smoke)) && !run.error_occurred) {
        // Per iteration, in the benchmark's unit (ms); the size is the argument.
        times(run)[std::stol(run.run_name.args)] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<long, double> msBySize;
  std::map<long, double> cvBySize;  // the spread of the repetitions, in per cent
  std::map<long, double> dirMsBySize;
  std::map<long, double> dirCvBySize;

 private:
  static bool isDirs(const Run& run) {
    return run.run_name.function_name.find("folder") != std::string::npos;
  }
  std::map<long, double>& times(const Run& run) { return isDirs(run) ? dirMsBySize : msBySize; }
  std::map<long, double>& cvs(const Run& run) { return isDirs(run) ? dirCvBySize : cvBySize; }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool smoke = otboy::bench::smokeRun();
  char rootTemplate[] = "/tmp/otboy-bench-files.XXXXXX";
  if (!mkdtemp(rootTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  g_root = rootTemplate;
  fs::create_directories(g_root / "empty");

  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  g_toolkit = otboy::qt::makeQtToolkit(qtArgc, qtArgv);
  WindowDesign design;
  design.caption = "file list bench";
  design.clientWidth = 3000;
  design.clientHeight = 3000;
  design.controls.push_back(ControlDesign{.name = "File1",
                                          .kind = ControlKind::FileList,
                                          .left = 0,
                                          .top = 0,
                                          .width = 2900,
                                          .height = 2900,
                                          .pattern = "*.AVI;*.MP3;*.WAV;*.mid;*.wma"});
  design.controls.push_back(
      ControlDesign{.name = "Dir1", .kind = ControlKind::DirList, .width = 2900, .height = 2900});
  g_window = g_toolkit->createWindow(design);
  const long biggest = smoke ? 10000 : 100000;
  const double megabytes = dirListMegabytes(biggest);

  auto* bench = benchmark::RegisterBenchmark("fill file list", BM_FillFileList);
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
  for (long size :
       smoke ? std::vector<long>{1000, 10000} : std::vector<long>{1000, 10000, 100000}) {
    bench->Arg(size);
  }
  bench->Complexity(benchmark::oAuto);
  if (!smoke) bench->Repetitions(5)->ReportAggregatesOnly(true);
  auto* dirs = benchmark::RegisterBenchmark("fill folder list", BM_FillDirList);
  dirs->Unit(benchmark::kMillisecond)->UseRealTime();
  for (long size :
       smoke ? std::vector<long>{1000, 10000} : std::vector<long>{1000, 10000, 100000}) {
    dirs->Arg(size);
  }
  if (!smoke) dirs->Repetitions(5)->ReportAggregatesOnly(true);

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
  auto text = [](double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return std::string(buffer);
  };
  for (const auto& [size, value] : ms) {
    const auto cv = collector.cvBySize.find(size);
    const std::string spread =
        cv == collector.cvBySize.end() ? "" : " (cv " + text(cv->second).substr(0, 4) + "%)";
    addRow("file list filled, " + std::to_string(size) + " files (ms)", text(value) + spread, "-",
           "-", size == 10000 ? "< 50 ms" : "-", size == 10000 ? verdict(value < 50) : "-");
  }
  // Growth from each size to the next against n log n: 1.0 is exactly n log n.
  for (auto it = ms.begin(); it != ms.end() && std::next(it) != ms.end(); ++it) {
    const auto next = std::next(it);
    const double n0 = static_cast<double>(it->first), n1 = static_cast<double>(next->first);
    const double growth = (next->second / it->second) / (n1 * std::log(n1) / (n0 * std::log(n0)));
    addRow("  growth " + std::to_string(it->first) + " -> " + std::to_string(next->first) +
               " against n log n",
           text(growth), "-", "-", "<= 1 (n log n)", verdict(growth <= 1.15));
  }
  for (const auto& [size, value] : collector.dirMsBySize) {
    const auto cv = collector.dirCvBySize.find(size);
    const std::string spread =
        cv == collector.dirCvBySize.end() ? "" : " (cv " + text(cv->second).substr(0, 4) + "%)";
    const bool judged = size == 100000;
    addRow("folder list filled, " + std::to_string(size) + " folders (ms)", text(value) + spread,
           "-", "-", judged ? "< 500 ms" : "-", judged ? verdict(value < 500) : "-");
  }
  addRow("folder list of " + std::to_string(biggest) + " folders holds (MB)", text(megabytes), "-",
         "-", biggest == 100000 ? "< 30 MB" : "-",
         biggest == 100000 ? verdict(megabytes < 30) : "-");
  if (ms.empty()) {
    std::cerr << "otboy_file_list_bench: no benchmark ran\n";
    return 1;
  }
  return 0;
}
