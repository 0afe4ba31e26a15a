// SPDX-License-Identifier: MIT
#include "media_window/window_switching.h"

namespace otboy {

void WindowSwitching::alarmOptionClicked() {
  if (main_().Check3().value() != 1) return;
  media_.show();
  main_.setVisible(false);
}

void WindowSwitching::pictureButtonClicked() {
  media_.load();
  media_.show();
  main_.unload();
}

void WindowSwitching::copiClicked() {
  Formnew& media = media_();
  const std::unique_ptr<PathJoiner> joiner = services_.pathJoiners.create();
  const std::string folder = media.File1().path();
  const std::string name = media.File1().fileName();
  // Only a chosen file is an alarm sound (the button is disabled without one).
  if (name.empty()) return;
  media.Text1().setText(mediaCommand("play", joiner->BuildPath(folder, name)));
  // A copy of the text: the field goes away with the media window right after.
  alarmSource_.assign(media.Text1().text());
  main_.load();
  main_.show();
  main_().Check3().setValue(1);
  // Armed for this minute or the next, the new file is the one to have ready.
  main_().keepAlarmReady();
  media_.unload();
}

void WindowSwitching::mediaWindowUnloaded() {
  main_.setVisible(true);
}

}  // namespace otboy
