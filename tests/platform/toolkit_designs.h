// SPDX-License-Identifier: MIT
#pragma once

// The windows both toolkit backends' own tests create: one design, so that the
// Qt and the Win32 toolkit are held to the same cases.

#include "platform/toolkit.h"

namespace otboy::test {

// A small main window: a coloured frame with a check box, a button with an
// access key, a centred text box with its tooltip and a timer.
inline toolkit::WindowDesign testDesign() {
  toolkit::WindowDesign d;
  d.caption = "Проба";
  d.clientWidth = 4785;
  d.clientHeight = 2145;
  d.clientLeft = 4755;
  d.clientTop = 4965;
  toolkit::ControlDesign frame{.name = "Frame1",
                               .kind = toolkit::ControlKind::Frame,
                               .caption = "Опции",
                               .left = 120,
                               .top = 0,
                               .width = 2655,
                               .height = 2055};
  frame.captionColor = toolkit::Rgb{0, 0, 255};
  toolkit::ControlDesign check{.name = "Check1",
                               .kind = toolkit::ControlKind::CheckBox,
                               .container = "Frame1",
                               .caption = "Рассоединение с интернетом",
                               .left = 120,
                               .top = 240,
                               .width = 1695,
                               .height = 495,
                               .tabIndex = 2};
  toolkit::ControlDesign button{.name = "Command1",
                                .kind = toolkit::ControlKind::PushButton,
                                .caption = "&OK",
                                .left = 2900,
                                .top = 240,
                                .width = 1575,
                                .height = 855,
                                .tabIndex = 3};
  toolkit::ControlDesign text{.name = "Text1",
                              .kind = toolkit::ControlKind::TextBox,
                              .caption = ":",
                              .left = 2900,
                              .top = 1200,
                              .width = 1575,
                              .height = 315,
                              .tabIndex = 1};
  text.toolTip = "Вводить в формате (03:45)";
  text.centeredText = true;
  toolkit::ControlDesign timer{
      .name = "Timer1", .kind = toolkit::ControlKind::Timer, .container = "Frame1"};
  timer.intervalMs = 20;
  d.controls = {frame, check, button, text, timer};
  return d;
}

// The media window as the program designs it: its lists, buttons and frame. Defined
// apart (toolkit_designs.cpp): the program's headers do not mix with windows.h.
toolkit::WindowDesign listsDesign();

}  // namespace otboy::test
