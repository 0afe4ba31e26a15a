// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace otboy::test {

class FakeWindow;

// An in-memory toolkit: windows and controls that keep their values and raise
// events synchronously when a test acts as the user.
class FakeToolkit : public toolkit::Toolkit {
 public:
  std::unique_ptr<toolkit::Window> createWindow(const toolkit::WindowDesign& design) override;
  toolkit::Twips screenWidth() const override;
  toolkit::Twips screenHeight() const override;
  void showMessage(const std::string& text) override;
  int runEventLoop() override { return quitCode.value_or(0); }
  void quitEventLoop(int exitCode) override { quitCode = exitCode; }

  toolkit::Twips screenW = 15360;  // 1024 x 768 pixels at 15 twips a pixel
  toolkit::Twips screenH = 11520;
  std::vector<std::string> messages;
  std::function<void(const std::string&)> whileShowing;  // runs while a box is shown
  std::optional<int> quitCode;
  // Reads and writes of sizes and positions, in order ("screen width", "set top" ...).
  mutable std::vector<std::string> geometryLog;
  int windowsCreated = 0;
  // Where new directory and file lists start, and the drive they are on.
  std::string initialFolder = "/";
  std::string initialDrive = "/";

  // Windows alive now, by caption at creation.
  FakeWindow* find(const std::string& designCaption) const;
  void forget(FakeWindow* window);

 private:
  std::vector<FakeWindow*> alive_;
};

class FakeCheckBox : public toolkit::CheckBox {
 public:
  int16_t value() const override { return value_; }
  void setValue(int16_t value) override;
  void userClick();
  std::string caption;

 private:
  int16_t value_ = 0;
};

class FakeTextBox : public toolkit::TextBox {
 public:
  std::string text() const override { return text_; }
  void setText(const std::string& text) override { text_ = text; }
  void userType(const std::string& text) { text_ = text; }

 private:
  std::string text_;
};

class FakePushButton : public toolkit::PushButton {
 public:
  explicit FakePushButton(FakeWindow& window, std::string name)
      : window_(window), name_(std::move(name)) {}
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  void setFocus() override;
  // A disabled button takes no click; returns whether the click got through.
  bool userClick();
  std::string caption;

 private:
  friend class FakeWindow;
  FakeWindow& window_;
  std::string name_;
  bool enabled_ = true;
};

class FakeTimer : public toolkit::Timer {
 public:
  explicit FakeTimer(int intervalMs) : interval_(intervalMs) {}
  int intervalMs() const override { return interval_; }
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  // One interval passes: raises Timer when enabled. Returns whether it did.
  bool elapse();

 private:
  int interval_;
  bool enabled_ = false;
};

class FakeDriveList : public toolkit::DriveList {
 public:
  std::string drive() const override { return drive_; }
  void userSelect(const std::string& drive);
  std::string drive_ = "/";
};

// Directory and file lists over the real file system.
class FakeDirList : public toolkit::DirList {
 public:
  std::string path() const override { return path_; }
  void setPath(const std::string& path) override;
  // Double-click on a sub-folder.
  void userOpen(const std::string& subFolder);
  std::string path_;
};

class FakeFileList : public toolkit::FileList {
 public:
  std::string path() const override { return path_; }
  void setPath(const std::string& path) override;
  std::string fileName() const override { return selected_; }
  std::vector<std::string> names() const { return names_; }
  void userClick(const std::string& name);
  // Ctrl+click on the selected file, or Ctrl+Space.
  void userClearSelection();
  std::string pattern;
  std::string path_;

 private:
  std::vector<std::string> names_;
  std::string selected_;
};

class FakeWindow : public toolkit::Window {
 public:
  FakeWindow(FakeToolkit& toolkit, toolkit::WindowDesign design);
  ~FakeWindow() override;

  bool visible() const override { return visible_; }
  void setVisible(bool visible) override { visible_ = visible; }
  toolkit::WindowState windowState() const override { return state_; }
  void setWindowState(toolkit::WindowState state) override { state_ = state; }
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& caption) override { caption_ = caption; }
  toolkit::Twips left() const override { return left_; }
  toolkit::Twips top() const override { return top_; }
  toolkit::Twips width() const override;
  toolkit::Twips height() const override;
  void setLeft(toolkit::Twips left) override;
  void setTop(toolkit::Twips top) override;

  FakeCheckBox& checkBox(std::string_view name) override;
  FakeTextBox& textBox(std::string_view name) override;
  FakePushButton& pushButton(std::string_view name) override;
  FakeTimer& timer(std::string_view name) override;
  FakeDriveList& driveList(std::string_view name) override;
  FakeDirList& dirList(std::string_view name) override;
  FakeFileList& fileList(std::string_view name) override;

  void userClose() { closeBox.raise(); }
  const toolkit::WindowDesign& design() const { return design_; }
  std::string focused;

  // The frame and title bar around the client area.
  static constexpr toolkit::Twips kFrameWidth = 120;
  static constexpr toolkit::Twips kFrameHeight = 420;

 private:
  template <class T>
  T& control(std::map<std::string, std::unique_ptr<T>, std::less<>>& controls,
             std::string_view name);

  FakeToolkit& toolkit_;
  toolkit::WindowDesign design_;
  bool visible_ = false;
  toolkit::WindowState state_ = toolkit::WindowState::Normal;
  std::string caption_;
  toolkit::Twips left_ = 0, top_ = 0;
  std::map<std::string, std::unique_ptr<FakeCheckBox>, std::less<>> checkBoxes_;
  std::map<std::string, std::unique_ptr<FakeTextBox>, std::less<>> textBoxes_;
  std::map<std::string, std::unique_ptr<FakePushButton>, std::less<>> buttons_;
  std::map<std::string, std::unique_ptr<FakeTimer>, std::less<>> timers_;
  std::map<std::string, std::unique_ptr<FakeDriveList>, std::less<>> drives_;
  std::map<std::string, std::unique_ptr<FakeDirList>, std::less<>> dirs_;
  std::map<std::string, std::unique_ptr<FakeFileList>, std::less<>> files_;
};

// Whether a file name matches a pattern of "*.EXT" parts separated by ";",
// without regard to letter case.
bool matchesPattern(const std::string& name, const std::string& pattern);

}  // namespace otboy::test
