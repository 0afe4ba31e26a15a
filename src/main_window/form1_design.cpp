// SPDX-License-Identifier: MIT
#include "main_window/form1.h"

namespace otboy {

using toolkit::Asset;
using toolkit::BorderStyle;
using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::Rgb;

toolkit::WindowDesign Form1::design() {
  const Rgb blue{0, 0, 255};
  toolkit::WindowDesign d;
  d.caption = kCaption;
  d.border = BorderStyle::Sizable;
  d.taskbarButton = true;
  d.clientWidth = 4785;
  d.clientHeight = 2145;
  d.clientLeft = 4755;
  d.clientTop = 4965;
  d.icon = Asset::ProgramIcon;

  ControlDesign frame1{.name = "Frame1",
                       .kind = ControlKind::Frame,
                       .caption = "Время ",
                       .left = 120,
                       .top = 0,
                       .width = 1815,
                       .height = 735};
  frame1.captionColor = blue;
  ControlDesign text1{.name = "Text1",
                      .kind = ControlKind::TextBox,
                      .container = "Frame1",
                      .caption = ":",
                      .left = 120,
                      .top = 240,
                      .width = 1575,
                      .height = 315,
                      .tabIndex = 1};
  text1.toolTip = "Вводить в формате (03:45)";
  text1.centeredText = true;
  text1.announcesText = true;
  ControlDesign frame2{.name = "Frame2",
                       .kind = ControlKind::Frame,
                       .caption = "Опции",
                       .left = 2040,
                       .top = 0,
                       .width = 2655,
                       .height = 2055};
  frame2.captionColor = blue;
  ControlDesign check1{.name = "Check1",
                       .kind = ControlKind::CheckBox,
                       .container = "Frame2",
                       .caption = "Рассоединение с интернетом",
                       .left = 120,
                       .top = 240,
                       .width = 1695,
                       .height = 495,
                       .tabIndex = 3};
  ControlDesign check2{.name = "Check2",
                       .kind = ControlKind::CheckBox,
                       .container = "Frame2",
                       .caption = "Выход из Windows",
                       .left = 120,
                       .top = 960,
                       .width = 1815,
                       .height = 255,
                       .tabIndex = 4};
  ControlDesign check3{.name = "Check3",
                       .kind = ControlKind::CheckBox,
                       .container = "Frame2",
                       .caption = "Будильник",
                       .left = 120,
                       .top = 1560,
                       .width = 1335,
                       .height = 255,
                       .tabIndex = 5};
  ControlDesign frame3{.name = "Frame3",
                       .kind = ControlKind::Frame,
                       .caption = "Установка",
                       .left = 120,
                       .top = 840,
                       .width = 1815,
                       .height = 1215};
  ControlDesign command1{.name = "Command1",
                         .kind = ControlKind::PushButton,
                         .container = "Frame2",
                         .left = 1920,
                         .top = 1320,
                         .width = 615,
                         .height = 615,
                         .tabIndex = 7};
  command1.picture = Asset::MusicPicture;
  command1.accessibleName = "Выбор файла будильника";
  ControlDesign command2{.name = "Command2",
                         .kind = ControlKind::PushButton,
                         .container = "Frame3",
                         .caption = "&OK",
                         .left = 120,
                         .top = 240,
                         .width = 1575,
                         .height = 855,
                         .tabIndex = 8};
  ControlDesign timer1{.name = "Timer1", .kind = ControlKind::Timer, .container = "Frame2"};
  timer1.intervalMs = kTimerIntervalMs;

  // Frames first: a control's container is created before the control.
  d.controls = {frame1, frame2, frame3, text1, check1, check2, check3, command1, command2, timer1};
  return d;
}

}  // namespace otboy
