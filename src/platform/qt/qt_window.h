// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qt/qt_controls.h"
#include "platform/toolkit.h"

namespace otboy::qt {

// A window's own widget. Its close box asks the program; it closes nothing.
class FormWidget final : public QWidget {
 public:
  FormWidget(Qt::WindowFlags flags, bool minimisable)
      : QWidget(nullptr, flags), minimisable_(minimisable) {}
  std::function<void()> onCloseBox;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Puts back a state the design does not offer that someone else gave the window.
  void changeEvent(QEvent* event) override;

 private:
  bool minimisable_;
};

class QtWindow final : public toolkit::Window {
 public:
  explicit QtWindow(const toolkit::WindowDesign& design);
  // May run while a signal of one of its widgets is being handled: the
  // widgets are hidden now and deleted once control is back in the event loop.
  ~QtWindow() override;

  bool visible() const override;
  void setVisible(bool visible) override;
  toolkit::WindowState windowState() const override;
  void setWindowState(toolkit::WindowState state) override;
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& caption) override;
  toolkit::Twips left() const override;
  toolkit::Twips top() const override;
  toolkit::Twips width() const override;
  toolkit::Twips height() const override;
  void setLeft(toolkit::Twips left) override;
  void setTop(toolkit::Twips top) override;

  toolkit::CheckBox& checkBox(std::string_view name) override;
  toolkit::TextBox& textBox(std::string_view name) override;
  toolkit::PushButton& pushButton(std::string_view name) override;
  toolkit::Timer& timer(std::string_view name) override;
  toolkit::DriveList& driveList(std::string_view name) override;
  toolkit::DirList& dirList(std::string_view name) override;
  toolkit::FileList& fileList(std::string_view name) override;

  FormWidget* widget() const { return form_; }

  // The session was found locked or unlocked. Unlocked: each window whose restore
  // the desktop refused is restored now.
  static void sessionLocked(bool locked);
  // Asks again for each restore that is owed and due: called while a wait keeps the
  // timers from firing (the tone), so a refused restore is not put off until after it.
  static void lookAtOwedRestores();

 private:
  template <class T>
  T& control(std::string_view name);
  void addControl(const toolkit::ControlDesign& design, double twipsPerPx);
  void orderFocus(const toolkit::WindowDesign& design);

  // Before the window is first mapped: the frame the window manager said it will add.
  QMarginsF frameBeforeMapping() const;
  // Puts the frame's top-left corner at (x, y), in pixels.
  void placeFrame(double x, double y);
  // A restore asked for is owed until the window is seen shown: a desktop refuses
  // it while the screen is locked (mutter does not remember it).
  void oweRestore();
  void checkRestore();
  void lookAgainIn(int ms);

  FormWidget* form_;
  bool toolWindow_ = false;                // no task bar entry
  std::optional<QMargins> expectedFrame_;  // in screen pixels
  // Where the client area was when the window was last hidden while framed: it is
  // mapped there again (see setVisible).
  std::optional<QRect> hiddenAt_;
  bool restoreOwed_ = false;
  QTimer* restoreCheck_;
  std::chrono::steady_clock::time_point nextLook_;  // when restoreCheck_ is due
  // A hide asked for that waits for the running handler to end (see setVisible).
  std::shared_ptr<bool> hidePending_ = std::make_shared<bool>(false);
  std::unique_ptr<QObject> context_;  // of every connection to our events
  std::map<std::string, std::unique_ptr<Control>, std::less<>> controls_;
  std::string caption_;
};

// The Qt widget behind a window of this toolkit.
QWidget* widgetOf(toolkit::Window& window);

}  // namespace otboy::qt
