// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace otboy::toolkit {

// Positions and sizes are in twips (1/1440 inch), single precision.
using Twips = float;

// An event of a control or window. The toolkit raises it; the logic handles it.
struct Event {
  std::function<void()> handler;
  // Runs a copy: a handler that unloads its own window destroys this Event
  // (and the function in it) while it is still running.
  void raise() const {
    const std::function<void()> running = handler;
    if (running) running();
  }
};

// Windows and controls are identities on screen: never copied.
class NotCopyable {
 public:
  NotCopyable(const NotCopyable&) = delete;
  NotCopyable& operator=(const NotCopyable&) = delete;

 protected:
  NotCopyable() = default;
  ~NotCopyable() = default;
};

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

enum class WindowState : int16_t { Normal = 0, Minimized = 1 };

// Sizable: title bar, system menu, close box and minimise button, no maximise.
// FixedDialog: not resizable, close box only.
enum class BorderStyle { Sizable, FixedDialog };

enum class Asset { ProgramIcon, MusicPicture };

enum class ControlKind {
  Frame,
  TextBox,
  CheckBox,
  PushButton,
  Timer,
  DriveList,
  DirList,
  FileList
};

// A control as the window's design gives it.
struct ControlDesign {
  std::string name;
  ControlKind kind = ControlKind::Frame;
  std::string container;  // name of the frame that holds it; empty: the window
  std::string caption;    // caption, or the initial text of a text box
  Twips left = 0, top = 0, width = 0, height = 0;  // relative to the container
  int tabIndex = -1;                               // -1: takes no focus
  bool enabled = true;
  std::optional<Rgb> captionColor;  // frames; unset: the toolkit's default
  std::string toolTip;
  bool centeredText = false;  // text boxes
  // Text boxes: a text the program sets is read out to a screen reader as it
  // comes, also while the focus is elsewhere (a status the user waits for).
  bool announcesText = false;
  std::optional<Asset> picture;  // push button in picture style
  int intervalMs = 0;            // timers; a timer is off at load
  std::string pattern;           // file lists: "*.A;*.B"
  // What a screen reader calls the control where the design shows no text that
  // names it (a picture button, a list, a field outside a frame). Otherwise a
  // control is named by its caption, and a text box by its frame's caption.
  std::string accessibleName;
};

struct WindowDesign {
  std::string caption;
  BorderStyle border = BorderStyle::Sizable;
  bool taskbarButton = true;
  Twips clientWidth = 0, clientHeight = 0;
  Twips clientLeft = 0, clientTop = 0;  // design-time place of the client area
  std::optional<Asset> icon;
  std::vector<ControlDesign> controls;
};

class CheckBox : private NotCopyable {
 public:
  virtual ~CheckBox() = default;
  // 0 unticked, 1 ticked.
  virtual int16_t value() const = 0;
  // Changing the value raises Click, which runs to its end before this returns.
  virtual void setValue(int16_t value) = 0;
  Event click;  // a user's click toggles the value, then raises Click
};

class TextBox : private NotCopyable {
 public:
  virtual ~TextBox() = default;
  virtual std::string text() const = 0;
  virtual void setText(const std::string& text) = 0;
};

class PushButton : private NotCopyable {
 public:
  virtual ~PushButton() = default;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void setFocus() = 0;
  Event click;  // never raised while disabled
};

class Timer : private NotCopyable {
 public:
  virtual ~Timer() = default;
  virtual int intervalMs() const = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  Event timer;  // every interval while enabled, also while its window is hidden or minimised
};

class DriveList : private NotCopyable {
 public:
  virtual ~DriveList() = default;
  // A text naming the selected drive, which a directory list accepts as a path.
  virtual std::string drive() const = 0;
  Event change;  // the user selected another drive
};

class DirList : private NotCopyable {
 public:
  virtual ~DirList() = default;
  virtual std::string path() const = 0;
  // Throws RunTimeError when the folder (or its drive) cannot be read; the
  // list then keeps its path. Raises Change when the path changes.
  virtual void setPath(const std::string& path) = 0;
  Event change;  // whenever the path changes: by the user opening a folder or by setPath
};

class FileList : private NotCopyable {
 public:
  virtual ~FileList() = default;
  // The folder whose matching files are listed.
  virtual std::string path() const = 0;
  virtual void setPath(const std::string& path) = 0;
  // The selected file's name alone; empty while none is selected.
  virtual std::string fileName() const = 0;
  // The user chose a file (by click or key), or cleared the selection (Ctrl+click,
  // Ctrl+Space): fileName() tells which.
  Event click;
};

// A window and its controls, created from a design. Created hidden.
class Window : private NotCopyable {
 public:
  virtual ~Window() = default;

  virtual bool visible() const = 0;
  virtual void setVisible(bool visible) = 0;
  virtual WindowState windowState() const = 0;
  virtual void setWindowState(WindowState state) = 0;
  virtual std::string caption() const = 0;
  virtual void setCaption(const std::string& caption) = 0;
  // Outer size and place, frame and title bar included, relative to the screen.
  virtual Twips left() const = 0;
  virtual Twips top() const = 0;
  virtual Twips width() const = 0;
  virtual Twips height() const = 0;
  virtual void setLeft(Twips left) = 0;
  virtual void setTop(Twips top) = 0;

  // The controls by their design names. Asking for a name or kind the design
  // does not have is a programming error.
  virtual CheckBox& checkBox(std::string_view name) = 0;
  virtual TextBox& textBox(std::string_view name) = 0;
  virtual PushButton& pushButton(std::string_view name) = 0;
  virtual Timer& timer(std::string_view name) = 0;
  virtual DriveList& driveList(std::string_view name) = 0;
  virtual DirList& dirList(std::string_view name) = 0;
  virtual FileList& fileList(std::string_view name) = 0;

  Event closeBox;  // the user asked to close the window; the toolkit itself keeps it open
};

class Toolkit : private NotCopyable {
 public:
  virtual ~Toolkit() = default;
  virtual std::unique_ptr<Window> createWindow(const WindowDesign& design) = 0;
  virtual Twips screenWidth() const = 0;
  virtual Twips screenHeight() const = 0;
  // A modal message box with the program's caption.
  virtual void showMessage(const std::string& text) = 0;
  // Runs handlers one at a time until quit is asked for; returns the exit code.
  virtual int runEventLoop() = 0;
  virtual void quitEventLoop(int exitCode) = 0;
};

}  // namespace otboy::toolkit
