// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace otboy {

// The program-wide slot that holds the alarm's media command. Empty at start;
// each hand-over stores a copy of the media window's command text.
class AlarmSource {
 public:
  bool empty() const { return !value_; }
  void assign(std::string text) { value_ = std::move(text); }
  // The slot as text; the empty slot gives the empty text.
  std::string toText() const { return value_.value_or(std::string()); }

 private:
  std::optional<std::string> value_;
};

}  // namespace otboy
