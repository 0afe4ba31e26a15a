// SPDX-License-Identifier: MIT
#include "media_window/formnew.h"

#include "runtime/error_mode.h"
#include "windows_shared/center_on_screen.h"

namespace otboy {

// Lets the user pick a media file and sends commands for it to the media service. The drive sets
// the folder list's path, the folder list sets the file list's, and a click on a file enables
// Command4. Command1, Command2 and Command3 build their command from the current selection through
// commandFor and pass it to send, which converts it to local 8-bit text. Command4 and the
// unloading go out through MediaWindowEvents.
std::string mediaCommand(const std::string& verb, const std::string& fullPath) {
  return verb + " " + fullPath;
}

Formnew::Formnew(FormRuntime& runtime, Services& services, MediaWindowEvents& events)
    : Form(runtime.toolkit().createWindow(design())),
      runtime_(runtime),
      services_(services),
      events_(events),
      controls_{window().driveList("Drive1"),    window().dirList("Dir1"),
                window().fileList("File1"),      window().textBox("Text1"),
                window().pushButton("Command1"), window().pushButton("Command2"),
                window().pushButton("Command3"), window().pushButton("Command4")} {
  Drive1().change.handler = runtime_.handler([this] { Drive1_Change(); });
  Dir1().change.handler = runtime_.handler([this] { Dir1_Change(); });
  File1().click.handler = runtime_.handler([this] { File1_Click(); });
  Command1().click.handler = runtime_.handler([this] { Command1_Click(); });
  Command2().click.handler = runtime_.handler([this] { Command2_Click(); });
  Command3().click.handler = runtime_.handler([this] { Command3_Click(); });
  Command4().click.handler = runtime_.handler([this] { events_.copiClicked(); });
}

void Formnew::Load() {
  CenterOnScreen(window(), runtime_.toolkit());
}

void Formnew::Unload() {
  events_.mediaWindowUnloaded();
}

void Formnew::Drive1_Change() {
  // A drive that cannot be read (no medium, say) leaves both lists where they were.
  ErrorMode mode;
  mode.armResumeNext();
  mode.run([&] { Dir1().setPath(Drive1().drive()); });
}

void Formnew::Dir1_Change() {
  File1().setPath(Dir1().path());
  // The refilled list has no selection: nothing to hand over.
  File1_Click();
}

void Formnew::File1_Click() {
  // Handing over a folder would leave the night with the tone alone.
  Command4().setEnabled(!File1().fileName().empty());
}

// The command for the file selected now, by a path-joining object made for
// this click alone.
std::string Formnew::commandFor(const char* verb) {
  const std::unique_ptr<PathJoiner> joiner = services_.pathJoiners.create();
  const std::string folder = File1().path();
  const std::string name = File1().fileName();
  return mediaCommand(verb, joiner->BuildPath(folder, name));
}

void Formnew::send(const std::string& command) {
  // The service's answer changes nothing in this window.
  static_cast<void>(services_.media.mciExecute(services_.codec.toLocal8Bit(command)));
}

void Formnew::Command1_Click() {
  // A folder is no file to play: the service would only say so.
  if (File1().fileName().empty()) return;
  Text1().setText(commandFor("play"));
  PlayCommand = Text1().text();
  send(*PlayCommand);
  Command3().setEnabled(true);
}

void Formnew::Command3_Click() {
  send(commandFor("pause"));
  Command3().setEnabled(false);
  // The button just clicked is now disabled, so the focus moves to one that can take it.
  Command1().setFocus();
}

void Formnew::Command2_Click() {
  send(commandFor("stop"));
  // Clears only the shown text; PlayCommand keeps the last play command.
  Text1().setText("");
}

}  // namespace otboy
