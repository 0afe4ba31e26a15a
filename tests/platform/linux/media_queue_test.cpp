// SPDX-License-Identifier: MIT
// The order in which the media worker finds its jobs: a run's end ahead of the
// commands still waiting (behind the ends before it), the latest word on the
// readied file merged into a readiness job at the queue's end only. (A run's end
// cannot be made to arrive behind a waiting command at a real sound server: the
// server that holds the worker up holds the end back too.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/gst_media_queue.h"

namespace otboy::test {
namespace {

using linux_backend::gst_media::Job;
using linux_backend::gst_media::Shared;
using Kind = Job::Kind;

Job command(const std::string& path) {
  return Job{Kind::Command, MediaVerb::Play, path};
}
Job ended(const std::string& path) {
  return Job{Kind::Finished, MediaVerb::Play, path};
}
Job prepare(const std::string& path) {
  return Job{Kind::Prepare, MediaVerb::Play, path};
}
Job release(const std::string& path = {}) {
  return Job{Kind::Release, MediaVerb::Play, path};
}

// A job as the table writes it: kind letter and path.
std::string shown(const Job& job) {
  const char* kinds = "CFPRQ";
  return std::string(1, kinds[static_cast<int>(job.kind)]) + job.path;
}

struct Pushes {
  const char* name;
  std::vector<Job> pushed;
  std::vector<std::string> queued;
};

void PrintTo(const Pushes& pushes, std::ostream* out) {
  *out << pushes.name;
}

class MediaQueue : public ::testing::TestWithParam<Pushes> {};

TEST_P(MediaQueue, HoldsItsJobsInTheOrderTheWorkerMustTakeThem) {
  Shared shared;
  for (const Job& job : GetParam().pushed) shared.push(job);
  std::vector<std::string> queued;
  for (const Job& job : shared.jobs) queued.push_back(shown(job));
  EXPECT_EQ(queued, GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaQueue,
    ::testing::Values(
        Pushes{"CommandsInOrder", {command("a"), command("b")}, {"Ca", "Cb"}},
        Pushes{"AnEndGoesAheadOfTheCommands",
               {command("a"), command("b"), ended("c")},
               {"Fc", "Ca", "Cb"}},
        Pushes{"EndsKeepTheirOrder", {command("a"), ended("b"), ended("c")}, {"Fb", "Fc", "Ca"}},
        Pushes{"AReleaseMergesIntoTheReadyingAtTheEnd",
               {command("a"), prepare("b"), release()},
               {"Ca", "R"}},
        Pushes{"AReadyingAfterACommandIsQueued",
               {prepare("a"), command("a"), release()},
               {"Pa", "Ca", "R"}},
        Pushes{"TheLatestReadyingCounts", {command("x"), prepare("a"), prepare("b")}, {"Cx", "Pb"}},
        Pushes{"AReleaseOfAnotherFileLeavesTheReadyingBe",
               {prepare("a"), release("b")},
               {"Pa", "Rb"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace otboy::test
