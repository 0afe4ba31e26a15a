// SPDX-License-Identifier: MIT
#pragma once

#include "runtime/run_time_error.h"

namespace otboy {

// The error mode of one running handler. Unarmed, a failing statement's error
// leaves the handler; once armed (resume-next), a failing statement is skipped
// without a message and the handler goes on with the next one. It lasts until
// the handler that owns it returns.
class ErrorMode {
 public:
  void armResumeNext() { resumeNext_ = true; }
  bool resumeNext() const { return resumeNext_; }

  // Runs one statement under the current mode. Returns false when the
  // statement failed and was skipped.
  template <class Statement>
  bool run(Statement&& statement) {
    if (!resumeNext_) {
      statement();
      return true;
    }
    try {
      statement();
      return true;
    } catch (const RunTimeError&) {
      return false;
    }
  }

 private:
  bool resumeNext_ = false;
};

}  // namespace otboy
