// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "platform/media_commands.h"

namespace otboy {

// Keeps the media service's ready alarm file in step with what the main window
// would sound at its time: one file ready at most, released as soon as none is
// wanted, and when the window goes.
class AlarmPreparation {
 public:
  explicit AlarmPreparation(MediaCommandService& media) : media_(media) {}
  ~AlarmPreparation();
  AlarmPreparation(const AlarmPreparation&) = delete;
  AlarmPreparation& operator=(const AlarmPreparation&) = delete;

  // `localeCommand`: the play command to have ready, as the alarm will send it;
  // nullopt when none is wanted now.
  void keep(const std::optional<std::string>& localeCommand);
  // The alarm sent this play command: what was ready for it is the alarm's now.
  void played(const std::string& localeCommand);

 private:
  MediaCommandService& media_;
  std::optional<std::string> ready_;
};

}  // namespace otboy
