// SPDX-License-Identifier: MIT
#include "runtime/forms.h"

#include "runtime/run_time_error.h"

namespace otboy {

namespace {
// Unwinds handlers that raised the one whose error ended the program.
struct ProgramEnding {};
}  // namespace

FormRuntime::~FormRuntime() {
  unloaded_.clear();
}

std::function<void()> FormRuntime::handler(std::function<void()> body) {
  return [this, body = std::move(body)] { runHandler(body); };
}

void FormRuntime::runHandler(const std::function<void()>& body) {
  if (ending_) return;
  ++depth_;
  try {
    body();
  } catch (const RunTimeError& error) {
    ending_ = true;
    toolkit_.showMessage(describeForUser(error));
    toolkit_.quitEventLoop(1);
    if (depth_ > 1) {
      --depth_;
      throw ProgramEnding{};
    }
  } catch (const ProgramEnding&) {
    if (depth_ > 1) {
      --depth_;
      throw;
    }
  }
  --depth_;
  if (depth_ == 0) {
    releaseUnloaded();
    if (handlersDone_) handlersDone_();
  }
}

void FormRuntime::formUnloaded(std::unique_ptr<Form> form) {
  unloaded_.push_back(std::move(form));
  --loaded_;
  if (depth_ == 0) {
    releaseUnloaded();
    if (handlersDone_) handlersDone_();
  }
  if (loaded_ == 0 && !ending_) toolkit_.quitEventLoop(0);
}

void FormRuntime::releaseUnloaded() {
  // Destroying a window can raise no event of ours, but take the list first.
  std::vector<std::unique_ptr<Form>> gone = std::move(unloaded_);
  unloaded_.clear();
  gone.clear();
}

}  // namespace otboy
