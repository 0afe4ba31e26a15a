// SPDX-License-Identifier: MIT
#include "media_window/formnew.h"

namespace otboy {

using toolkit::ControlDesign;
using toolkit::ControlKind;

// Describes the media window for the toolkit: a fixed dialog without a taskbar button, holding
// eight controls directly and no frames. The Formnew constructor looks each of them up by name and
// kind, so both must stay in step with it.
toolkit::WindowDesign Formnew::design() {
  toolkit::WindowDesign d;
  d.caption = kCaption;
  d.border = toolkit::BorderStyle::FixedDialog;
  d.taskbarButton = false;
  // The controls reach 2040 + 1935 = 3975 across and 1800 + 375 = 2175 down, just inside this
  // area.
  d.clientWidth = 4110;
  d.clientHeight = 2220;

  ControlDesign file1{.name = "File1",
                      .kind = ControlKind::FileList,
                      .left = 2040,
                      .top = 120,
                      .width = 1935,
                      .height = 1065,
                      .tabIndex = 2};
  file1.pattern = kFilePattern;
  file1.accessibleName = "Файл";
  // Disabled at first because there is nothing to hand over until a file is clicked; File1_Click
  // enables it.
  ControlDesign command4{.name = "Command4",
                         .kind = ControlKind::PushButton,
                         .caption = "COPI",
                         .left = 3000,
                         .top = 1800,
                         .width = 975,
                         .height = 375,
                         .tabIndex = 7,
                         .enabled = false};

  // The buttons start 960 apart but are 975 wide, so neighbours overlap by 15. On screen PAUSE
  // stands before STOP, while the tab indexes put STOP, 5, before PAUSE, 6.
  d.controls = {
      {.name = "Drive1",
       .kind = ControlKind::DriveList,
       .left = 120,
       .top = 120,
       .width = 1815,
       .height = 315,
       .tabIndex = 0,
       .accessibleName = "Диск"},
      {.name = "Dir1",
       .kind = ControlKind::DirList,
       .left = 120,
       .top = 480,
       .width = 1815,
       .height = 1215,
       .tabIndex = 1,
       .accessibleName = "Папка"},
      file1,
      {.name = "Text1",
       .kind = ControlKind::TextBox,
       .left = 2040,
       .top = 1320,
       .width = 1935,
       .height = 375,
       .tabIndex = 3,
       .accessibleName = "Команда"},
      {.name = "Command1",
       .kind = ControlKind::PushButton,
       .caption = "PLAY",
       .left = 120,
       .top = 1800,
       .width = 975,
       .height = 375,
       .tabIndex = 4},
      {.name = "Command3",
       .kind = ControlKind::PushButton,
       .caption = "PAUSE",
       .left = 1080,
       .top = 1800,
       .width = 975,
       .height = 375,
       .tabIndex = 6},
      {.name = "Command2",
       .kind = ControlKind::PushButton,
       .caption = "STOP",
       .left = 2040,
       .top = 1800,
       .width = 975,
       .height = 375,
       .tabIndex = 5},
      command4,
  };
  return d;
}

}  // namespace otboy
