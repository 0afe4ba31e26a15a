// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/keep_awake.h"
#include "platform/toolkit.h"

namespace otboy {

// Holds the computer awake while the main window's timer is on, giving the
// armed caption as the reason; lets it sleep as soon as the timer is off. A
// hold that failed is tried again at each later update while armed.
// `armed` tells the caption while the timer is on, nothing otherwise;
// update() is called whenever the timer may have changed.
class KeepAwakeWhileArmed {
 public:
  KeepAwakeWhileArmed(KeepAwake& keepAwake, std::function<std::optional<std::string>()> armed);
  ~KeepAwakeWhileArmed();
  KeepAwakeWhileArmed(const KeepAwakeWhileArmed&) = delete;
  KeepAwakeWhileArmed& operator=(const KeepAwakeWhileArmed&) = delete;

  void update();

 private:
  KeepAwake& keepAwake_;
  std::function<std::optional<std::string>()> armed_;
  std::optional<std::string> held_;  // the caption last asked for
  bool holding_ = false;             // and whether the hold took
};

// The toolkit as the windows see it, with a look at the timer before every
// message box: a box after the alarm run may wait all night for someone to
// close it, and the computer need not stay awake for that.
class ToolkitWatchingBoxes : public toolkit::Toolkit {
 public:
  ToolkitWatchingBoxes(toolkit::Toolkit& inner, std::function<void()> beforeBox)
      : inner_(inner), beforeBox_(std::move(beforeBox)) {}

  std::unique_ptr<toolkit::Window> createWindow(const toolkit::WindowDesign& design) override {
    return inner_.createWindow(design);
  }
  toolkit::Twips screenWidth() const override { return inner_.screenWidth(); }
  toolkit::Twips screenHeight() const override { return inner_.screenHeight(); }
  void showMessage(const std::string& text) override {
    beforeBox_();
    inner_.showMessage(text);
  }
  int runEventLoop() override { return inner_.runEventLoop(); }
  void quitEventLoop(int exitCode) override { inner_.quitEventLoop(exitCode); }

 private:
  toolkit::Toolkit& inner_;
  std::function<void()> beforeBox_;
};

}  // namespace otboy
