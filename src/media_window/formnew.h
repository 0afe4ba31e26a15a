// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"
#include "runtime/forms.h"

namespace otboy {

// What the media window hands over to the window switching.
class MediaWindowEvents {
 public:
  virtual ~MediaWindowEvents() = default;
  virtual void copiClicked() = 0;          // Click of Command4
  virtual void mediaWindowUnloaded() = 0;  // Unload of Formnew
};

// The media window: browse for a media file, play, pause and stop it.
class Formnew : public Form {
 public:
  static inline const char* const kCaption = "Avi \\ MP3";
  static inline const char* const kFilePattern = "*.AVI;*.MP3;*.WAV;*.mid;*.wma";

  Formnew(FormRuntime& runtime, Services& services, MediaWindowEvents& events);

  static toolkit::WindowDesign design();

  void Load() override;
  void Unload() override;

  toolkit::DriveList& Drive1() { return controls_.Drive1; }
  toolkit::DirList& Dir1() { return controls_.Dir1; }
  toolkit::FileList& File1() { return controls_.File1; }
  toolkit::TextBox& Text1() { return controls_.Text1; }
  toolkit::PushButton& Command1() { return controls_.Command1; }  // PLAY
  toolkit::PushButton& Command2() { return controls_.Command2; }  // STOP
  toolkit::PushButton& Command3() { return controls_.Command3; }  // PAUSE
  toolkit::PushButton& Command4() { return controls_.Command4; }  // COPI

  // The last play command as PLAY read it back from Text1.
  std::optional<std::string> PlayCommand;

  void Drive1_Change();
  void Dir1_Change();
  void File1_Click();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();

 private:
  // Looked up once, when the window is created: a name or kind the design
  // lacks fails at load, not at some later click.
  struct Controls {
    toolkit::DriveList& Drive1;
    toolkit::DirList& Dir1;
    toolkit::FileList& File1;
    toolkit::TextBox& Text1;
    toolkit::PushButton& Command1;
    toolkit::PushButton& Command2;
    toolkit::PushButton& Command3;
    toolkit::PushButton& Command4;
  };

  std::string commandFor(const char* verb);
  void send(const std::string& command);

  FormRuntime& runtime_;
  Services& services_;
  MediaWindowEvents& events_;
  Controls controls_;
};

// A media command: the verb, one blank and the full path, nothing else.
std::string mediaCommand(const std::string& verb, const std::string& fullPath);

}  // namespace otboy
