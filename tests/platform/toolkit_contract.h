// SPDX-License-Identifier: MIT
#pragma once

// What the windows' logic relies on from a window toolkit, written once and run
// against every backend. A backend's test file gives a driver that says how a user
// clicks and closes there and how the screen shows a window, then instantiates the
// suite with it:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(QtToolkitContract, ToolkitContract, QtDriver);
//
// A driver has, all static:
//   toolkit::Toolkit& toolkit();
//   void show(toolkit::Window&);                    visible, exposed and active
//   void click(toolkit::Window&, const std::string& control);   as the user clicks it
//   void pressCloseBox(toolkit::Window&);            as the user presses the close box
//   bool ticked(toolkit::Window&, name), enabled(...); what the control shows
//   bool onScreen(toolkit::Window&), iconic(...);    what the window shows
//   std::string captionShown(toolkit::Window&);
//   Watch watch(toolkit::Window&);                   a watch that outlives the window:
//   bool shown(const Watch&), destroyed(const Watch&);   its system window shown, gone
//   bool waitUntil(const std::function<bool()>&);    events handled until it holds
//   void processEventsFor(std::chrono::milliseconds);

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolkit.h"
#include "platform/toolkit_designs.h"
#include "runtime/run_time_error.h"

namespace otboy::test {

template <class Driver>
class ToolkitContract : public ::testing::Test {
 protected:
  void SetUp() override { window = Driver::toolkit().createWindow(testDesign()); }
  void TearDown() override {
    window.reset();
    Driver::processEventsFor(std::chrono::milliseconds(20));
  }
  void show() { Driver::show(*window); }

  std::unique_ptr<toolkit::Window> window;
};

TYPED_TEST_SUITE_P(ToolkitContract);

TYPED_TEST_P(ToolkitContract, ProgramSetValueRaisesClickOnlyOnChangeBeforeReturning) {
  using D = TypeParam;
  toolkit::CheckBox& check = this->window->checkBox("Check1");
  std::vector<int16_t> seen;  // the value each Click handler saw
  check.click.handler = [&] { seen.push_back(check.value()); };

  EXPECT_EQ(check.value(), 0);
  check.setValue(1);
  EXPECT_EQ(seen, std::vector<int16_t>{1});
  EXPECT_TRUE(D::ticked(*this->window, "Check1"));
  check.setValue(1);
  EXPECT_EQ(seen, std::vector<int16_t>{1});
  check.setValue(0);
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 0}));
  EXPECT_FALSE(D::ticked(*this->window, "Check1"));
  EXPECT_THROW(check.setValue(3), RunTimeError);
  D::processEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(seen.size(), 2u);  // nothing comes later
}

TYPED_TEST_P(ToolkitContract, UserClickTogglesThenRaisesOneClick) {
  using D = TypeParam;
  this->show();
  toolkit::CheckBox& check = this->window->checkBox("Check1");
  std::vector<int16_t> seen;
  check.click.handler = [&] { seen.push_back(check.value()); };
  D::click(*this->window, "Check1");
  EXPECT_EQ(seen, std::vector<int16_t>{1});
  EXPECT_EQ(check.value(), 1);
  D::click(*this->window, "Check1");
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 0}));
  // A grey box becomes ticked.
  check.click.handler = nullptr;
  check.setValue(2);
  check.click.handler = [&] { seen.push_back(check.value()); };
  D::click(*this->window, "Check1");
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 0, 1}));
  D::processEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(seen.size(), 3u);
}

TYPED_TEST_P(ToolkitContract, DisabledButtonRaisesNoClick) {
  using D = TypeParam;
  this->show();
  toolkit::PushButton& button = this->window->pushButton("Command1");
  int clicks = 0;
  button.click.handler = [&] { ++clicks; };

  button.setEnabled(false);
  EXPECT_FALSE(button.enabled());
  EXPECT_FALSE(D::enabled(*this->window, "Command1"));
  D::click(*this->window, "Command1");
  EXPECT_EQ(clicks, 0);

  button.setEnabled(true);
  EXPECT_TRUE(D::enabled(*this->window, "Command1"));
  D::click(*this->window, "Command1");
  EXPECT_EQ(clicks, 1);
}

TYPED_TEST_P(ToolkitContract, CloseBoxAsksAndTheWindowStays) {
  using D = TypeParam;
  this->show();
  int asked = 0;
  this->window->closeBox.handler = [&] { ++asked; };
  D::pressCloseBox(*this->window);
  EXPECT_EQ(asked, 1);
  D::processEventsFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(this->window->visible());
  EXPECT_TRUE(D::onScreen(*this->window));
}

TYPED_TEST_P(ToolkitContract, WindowMayBeDestroyedInsideItsOwnEvents) {
  using D = TypeParam;
  this->show();
  auto watch = D::watch(*this->window);
  this->window->pushButton("Command1").click.handler = [&] { this->window.reset(); };
  D::click(*this->window, "Command1");
  ASSERT_EQ(this->window, nullptr);
  EXPECT_FALSE(D::shown(watch));  // hidden at once, destroyed later
  EXPECT_TRUE(D::waitUntil([&] { return D::destroyed(watch); }));

  this->window = D::toolkit().createWindow(testDesign());
  this->show();
  auto closed = D::watch(*this->window);
  this->window->closeBox.handler = [&] { this->window.reset(); };
  D::pressCloseBox(*this->window);
  EXPECT_EQ(this->window, nullptr);
  EXPECT_TRUE(D::waitUntil([&] { return D::destroyed(closed); }));
}

TYPED_TEST_P(ToolkitContract, TimerTicksOnlyWhileEnabledAlsoHiddenOrMinimised) {
  using D = TypeParam;
  toolkit::Timer& timer = this->window->timer("Timer1");
  int ticks = 0;
  timer.timer.handler = [&] { ++ticks; };
  EXPECT_EQ(timer.intervalMs(), 20);
  EXPECT_FALSE(timer.enabled());
  D::processEventsFor(std::chrono::milliseconds(150));
  EXPECT_EQ(ticks, 0);  // off at creation

  timer.setEnabled(true);  // the window is hidden
  EXPECT_TRUE(D::waitUntil([&] { return ticks >= 3; }));

  this->show();
  this->window->setWindowState(toolkit::WindowState::Minimized);
  ASSERT_TRUE(D::waitUntil([&] { return D::iconic(*this->window); }));
  ticks = 0;
  EXPECT_TRUE(D::waitUntil([&] { return ticks >= 3; }));

  timer.setEnabled(false);
  const int stopped = ticks;
  D::processEventsFor(std::chrono::milliseconds(150));
  EXPECT_EQ(ticks, stopped);
}

TYPED_TEST_P(ToolkitContract, MinimiseRestoreAndHideKeepTheWindow) {
  using D = TypeParam;
  toolkit::Window& form = *this->window;
  this->show();
  form.checkBox("Check1").setValue(1);
  form.setWindowState(toolkit::WindowState::Minimized);
  EXPECT_EQ(form.windowState(), toolkit::WindowState::Minimized);
  EXPECT_TRUE(D::waitUntil([&] { return D::iconic(form); }));
  EXPECT_TRUE(form.visible());

  form.setWindowState(toolkit::WindowState::Normal);
  EXPECT_EQ(form.windowState(), toolkit::WindowState::Normal);
  EXPECT_TRUE(D::waitUntil([&] { return !D::iconic(form) && D::onScreen(form); }));

  form.setVisible(false);
  EXPECT_FALSE(form.visible());
  EXPECT_TRUE(D::waitUntil([&] { return !D::onScreen(form); }));
  EXPECT_EQ(form.checkBox("Check1").value(), 1);
  form.setCaption("Установленно на 03:45");
  EXPECT_EQ(form.caption(), "Установленно на 03:45");
  EXPECT_EQ(D::captionShown(form), "Установленно на 03:45");
}

TYPED_TEST_P(ToolkitContract, EventLoopEndsWithTheCodeAskedForBeforeOrWhileItRuns) {
  using D = TypeParam;
  D::toolkit().quitEventLoop(3);  // before the loop runs: it returns at once
  EXPECT_EQ(D::toolkit().runEventLoop(), 3);

  toolkit::Timer& timer = this->window->timer("Timer1");
  int ticks = 0;
  timer.timer.handler = [&] {
    if (++ticks == 2) D::toolkit().quitEventLoop(4);
  };
  timer.setEnabled(true);
  EXPECT_EQ(D::toolkit().runEventLoop(), 4);
  EXPECT_GE(ticks, 2);
}

REGISTER_TYPED_TEST_SUITE_P(ToolkitContract, ProgramSetValueRaisesClickOnlyOnChangeBeforeReturning,
                            UserClickTogglesThenRaisesOneClick, DisabledButtonRaisesNoClick,
                            CloseBoxAsksAndTheWindowStays, WindowMayBeDestroyedInsideItsOwnEvents,
                            TimerTicksOnlyWhileEnabledAlsoHiddenOrMinimised,
                            MinimiseRestoreAndHideKeepTheWindow,
                            EventLoopEndsWithTheCodeAskedForBeforeOrWhileItRuns);

}  // namespace otboy::test
