// SPDX-License-Identifier: MIT
#include "doubles/fake_toolkit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "doubles/utf8_path.h"
#include "runtime/run_time_error.h"

namespace otboy::test {

namespace fs = std::filesystem;

// Keeps windows and controls in memory and lets a test act as the user. Creating a window builds
// its controls from the design and lists the window with the toolkit by plain pointer; its
// destructor takes it off again, so the toolkit must outlive its windows. Changes that raise an
// event store the new state first, and the handlers run before the call returns. Reads of outer
// sizes and writes of positions go into one geometry log, which shows their order. Directory and
// file lists read the real file system.
std::unique_ptr<toolkit::Window> FakeToolkit::createWindow(const toolkit::WindowDesign& design) {
  ++windowsCreated;
  auto window = std::make_unique<FakeWindow>(*this, design);
  alive_.push_back(window.get());
  return window;
}

toolkit::Twips FakeToolkit::screenWidth() const {
  geometryLog.push_back("screen width");
  return screenW;
}

toolkit::Twips FakeToolkit::screenHeight() const {
  geometryLog.push_back("screen height");
  return screenH;
}

void FakeToolkit::showMessage(const std::string& text) {
  messages.push_back(text);
  if (whileShowing) whileShowing(text);
}

FakeWindow* FakeToolkit::find(const std::string& designCaption) const {
  for (FakeWindow* window : alive_)
    if (window->design().caption == designCaption) return window;
  return nullptr;
}

void FakeToolkit::forget(FakeWindow* window) {
  std::erase(alive_, window);
}

void FakeCheckBox::setValue(int16_t value) {
  // An unchanged value raises nothing, so a click handler that writes the same value back does not
  // start itself again.
  if (value == value_) return;
  value_ = value;
  click.raise();
}

void FakeCheckBox::userClick() {
  value_ = value_ == 1 ? 0 : 1;
  click.raise();
}

void FakePushButton::setFocus() {
  window_.focused = name_;
}

bool FakePushButton::userClick() {
  if (!enabled_) return false;
  click.raise();
  return true;
}

bool FakeTimer::elapse() {
  if (!enabled_) return false;
  timer.raise();
  return true;
}

void FakeDriveList::userSelect(const std::string& drive) {
  if (drive == drive_) return;
  drive_ = drive;
  change.raise();
}

namespace {
bool readableFolder(const std::string& path) {
  std::error_code error;
  if (!fs::is_directory(pathFromUtf8(path), error)) return false;
  // Opening the folder finds the case where it exists but may not be listed.
  fs::directory_iterator probe(pathFromUtf8(path), error);
  return !error;
}
}  // namespace

void FakeDirList::setPath(const std::string& path) {
  // Thrown before anything is stored, so a failed change keeps the old path and raises no event.
  if (!readableFolder(path)) throw RunTimeError::deviceUnavailable(path);
  // Normalised before comparing, so /a/../b counts as /b and raises no change when /b is already
  // shown.
  const std::string normal = utf8FromPath(pathFromUtf8(path).lexically_normal());
  if (normal == path_) return;
  path_ = normal;
  change.raise();
}

void FakeDirList::userOpen(const std::string& subFolder) {
  setPath(utf8FromPath(pathFromUtf8(path_) / pathFromUtf8(subFolder)));
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  const std::string lowerName = lower(name);
  size_t start = 0;
  while (start <= pattern.size()) {
    // Without a further semicolon find gives npos, which min cuts to the length; start then moves
    // past the end and the loop stops. In *.mp3;*.wav the parts begin at 0 and 6.
    const size_t end = std::min(pattern.find(';', start), pattern.size());
    const std::string part = lower(pattern.substr(start, end - start));
    // A star is a wildcard at the start of a part alone, and the rest must then be the end of the
    // name: SONG.WAV fits *.wav once both are in lower case. A part without a leading star must
    // equal the whole name.
    if (part.rfind("*", 0) == 0) {
      const std::string suffix = part.substr(1);
      if (lowerName.size() >= suffix.size() &&
          lowerName.compare(lowerName.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    } else if (part == lowerName) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

void FakeFileList::setPath(const std::string& path) {
  path_ = utf8FromPath(pathFromUtf8(path).lexically_normal());
  // The pattern is applied during this call, so it must be set before the path; changing it later
  // has no effect until the next call. The selection is dropped too, and a folder that cannot be
  // opened leaves the list empty.
  names_.clear();
  selected_.clear();
  std::error_code error;
  for (fs::directory_iterator it(pathFromUtf8(path_), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = utf8FromPath(it->path().filename());
    if (name.starts_with(".") || !it->is_regular_file(error)) continue;
    if (matchesPattern(name, pattern)) names_.push_back(name);
  }
  // The file system gives entries in no fixed order.
  std::sort(names_.begin(), names_.end());
}

void FakeFileList::userClick(const std::string& name) {
  if (std::find(names_.begin(), names_.end(), name) == names_.end())
    throw std::logic_error("no such file in the list: " + name);
  selected_ = name;
  click.raise();
}

void FakeFileList::userClearSelection() {
  selected_.clear();
  click.raise();
}

FakeWindow::FakeWindow(FakeToolkit& toolkit, toolkit::WindowDesign design)
    : toolkit_(toolkit), design_(std::move(design)), caption_(design_.caption) {
  // Goes from the client corner to the outer corner. Half of the frame width, 60, is the left
  // border; the same 60 is kept back for the bottom border, so the top takes 420 - 60 = 360.
  left_ = design_.clientLeft - kFrameWidth / 2;
  top_ = design_.clientTop - (kFrameHeight - kFrameWidth / 2);
  int lowestTab = -1;
  for (const toolkit::ControlDesign& c : design_.controls) {
    using toolkit::ControlKind;
    switch (c.kind) {
      case ControlKind::CheckBox:
        checkBoxes_[c.name] = std::make_unique<FakeCheckBox>();
        checkBoxes_[c.name]->caption = c.caption;
        break;
      case ControlKind::TextBox:
        textBoxes_[c.name] = std::make_unique<FakeTextBox>();
        textBoxes_[c.name]->setText(c.caption);
        break;
      case ControlKind::PushButton:
        buttons_[c.name] = std::make_unique<FakePushButton>(*this, c.name);
        buttons_[c.name]->caption = c.caption;
        buttons_[c.name]->enabled_ = c.enabled;
        break;
      case ControlKind::Timer:
        timers_[c.name] = std::make_unique<FakeTimer>(c.intervalMs);
        break;
      case ControlKind::DriveList:
        drives_[c.name] = std::make_unique<FakeDriveList>();
        drives_[c.name]->drive_ = toolkit.initialDrive;
        break;
      case ControlKind::DirList:
        dirs_[c.name] = std::make_unique<FakeDirList>();
        // Set directly, so the starting folder is not checked and no change event is raised.
        dirs_[c.name]->path_ = toolkit.initialFolder;
        break;
      case ControlKind::FileList: {
        auto list = std::make_unique<FakeFileList>();
        list->pattern = c.pattern;
        list->setPath(toolkit.initialFolder);
        files_[c.name] = std::move(list);
        break;
      }
      case ControlKind::Frame:
        break;
    }
    // Focus starts on the control with the lowest tab index. Frames and negative indices are
    // passed over, and of two equal indices the first in the design wins.
    if (c.tabIndex >= 0 && c.kind != toolkit::ControlKind::Frame &&
        (lowestTab < 0 || c.tabIndex < lowestTab)) {
      lowestTab = c.tabIndex;
      focused = c.name;
    }
  }
}

FakeWindow::~FakeWindow() {
  toolkit_.forget(this);
}

toolkit::Twips FakeWindow::width() const {
  toolkit_.geometryLog.push_back("window width");
  return design_.clientWidth + kFrameWidth;
}

toolkit::Twips FakeWindow::height() const {
  toolkit_.geometryLog.push_back("window height");
  return design_.clientHeight + kFrameHeight;
}

void FakeWindow::setLeft(toolkit::Twips left) {
  toolkit_.geometryLog.push_back("set left");
  left_ = left;
}

void FakeWindow::setTop(toolkit::Twips top) {
  toolkit_.geometryLog.push_back("set top");
  top_ = top;
}

template <class T>
T& FakeWindow::control(std::map<std::string, std::unique_ptr<T>, std::less<>>& controls,
                       std::string_view name) {
  // The map's transparent comparison lets it search by string_view without building a string.
  const auto it = controls.find(name);
  if (it == controls.end())
    throw std::logic_error("no such control in " + design_.caption + ": " + std::string(name));
  // The window owns the control through a unique_ptr, so the reference stays valid as long as the
  // window lives.
  return *it->second;
}

FakeCheckBox& FakeWindow::checkBox(std::string_view name) {
  return control(checkBoxes_, name);
}
FakeTextBox& FakeWindow::textBox(std::string_view name) {
  return control(textBoxes_, name);
}
FakePushButton& FakeWindow::pushButton(std::string_view name) {
  return control(buttons_, name);
}
FakeTimer& FakeWindow::timer(std::string_view name) {
  return control(timers_, name);
}
FakeDriveList& FakeWindow::driveList(std::string_view name) {
  return control(drives_, name);
}
FakeDirList& FakeWindow::dirList(std::string_view name) {
  return control(dirs_, name);
}
FakeFileList& FakeWindow::fileList(std::string_view name) {
  return control(files_, name);
}

}  // namespace otboy::test
