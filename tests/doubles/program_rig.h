// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

#include "app/program.h"
#include "doubles/fake_services.h"
#include "doubles/fake_toolkit.h"

namespace otboy::test {

// The whole program on doubles: its two windows wired as in the real start.
struct ProgramRig {
  FakeToolkit toolkit;
  FakeServices fakes;
  Program program{toolkit, fakes.services};

  explicit ProgramRig(bool started = true) {
    if (started) program.start();
  }

  bool mainLoaded() { return program.form1().loaded(); }
  bool mediaLoaded() { return program.formnew().loaded(); }
  // The loaded main window; never loads it as a side effect.
  FakeWindow& main() { return window(program.form1().loaded(), Form1::kCaption); }
  FakeWindow& media() { return window(program.formnew().loaded(), Formnew::kCaption); }
  Form1& form1() {
    if (!mainLoaded()) throw std::logic_error("the main window is not loaded");
    return program.form1()();
  }
  Formnew& formnew() {
    if (!mediaLoaded()) throw std::logic_error("the media window is not loaded");
    return program.formnew()();
  }

  // The user types a time and presses "&OK".
  void arm(const std::string& time) {
    main().textBox("Text1").userType(time);
    main().pushButton("Command2").userClick();
  }
  bool tick() { return main().timer("Timer1").elapse(); }

 private:
  FakeWindow& window(bool loaded, const char* caption) {
    FakeWindow* found = loaded ? toolkit.find(caption) : nullptr;
    if (!found) throw std::logic_error(std::string("window not loaded: ") + caption);
    return *found;
  }
};

}  // namespace otboy::test
