// SPDX-License-Identifier: MIT
#include "main_window/alarm_preparation.h"

namespace otboy {

AlarmPreparation::~AlarmPreparation() {
  keep(std::nullopt);
}

void AlarmPreparation::keep(const std::optional<std::string>& localeCommand) {
  if (localeCommand) {
    // Asked again each time: what a command of the user's took over meanwhile
    // (a stop in the media window) is made ready once more. Readying another
    // file releases the first by itself.
    media_.prepare(*localeCommand);
  } else if (ready_) {
    media_.releasePrepared();
  }
  ready_ = localeCommand;
}

void AlarmPreparation::played(const std::string& localeCommand) {
  if (ready_ == localeCommand) ready_.reset();
}

}  // namespace otboy
