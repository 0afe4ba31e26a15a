// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/toolkit.h"

namespace otboy {

// A window of the program: owns its toolkit window and handles its events.
class Form {
 public:
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  virtual void Load() {}
  virtual void Unload() {}

  toolkit::Window& window() { return *window_; }

 protected:
  explicit Form(std::unique_ptr<toolkit::Window> window) : window_(std::move(window)) {}

 private:
  std::unique_ptr<toolkit::Window> window_;
};

// What all windows share: the toolkit, the count of loaded windows (the
// program ends when it drops to zero) and the running of event handlers.
class FormRuntime {
 public:
  explicit FormRuntime(toolkit::Toolkit& toolkit) : toolkit_(toolkit) {}
  ~FormRuntime();

  toolkit::Toolkit& toolkit() { return toolkit_; }

  // Wraps an event handler. A run-time error that leaves it is shown to the
  // user and ends the program: no further handler runs, handlers that raised
  // this one stop too, and the event loop is asked to quit.
  std::function<void()> handler(std::function<void()> body);

  // Runs `body` as an event handler right now.
  void runHandler(const std::function<void()>& body);

  // Called each time the last running handler has returned: what the
  // handlers changed is then settled.
  void setHandlersDone(std::function<void()> observer) { handlersDone_ = std::move(observer); }

  bool ending() const { return ending_; }
  int loadedCount() const { return loaded_; }

  // Called by FormHolder.
  void formLoaded() { ++loaded_; }
  void formUnloaded(std::unique_ptr<Form> form);

 private:
  // Unloaded windows live on until no handler runs, since a handler of the
  // window being unloaded runs on to its end.
  void releaseUnloaded();

  toolkit::Toolkit& toolkit_;
  int loaded_ = 0;
  int depth_ = 0;
  bool ending_ = false;
  std::vector<std::unique_ptr<Form>> unloaded_;
  std::function<void()> handlersDone_;
};

// Holds one window of the program across loads. Every use of an unloaded
// window loads it afresh: design-time values, then its Load event.
template <class F>
class FormHolder {
 public:
  using Factory = std::function<std::unique_ptr<F>()>;

  FormHolder(FormRuntime& runtime, Factory factory)
      : runtime_(runtime), factory_(std::move(factory)) {}

  bool loaded() const { return form_ != nullptr; }

  // Loads the window if it is not loaded; loading a loaded window does nothing.
  F& load() {
    if (!form_) {
      std::unique_ptr<F> fresh = factory_();
      fresh->window().closeBox.handler = runtime_.handler([this] { unload(); });
      form_ = std::move(fresh);
      runtime_.formLoaded();
      form_->Load();
    }
    return *form_;
  }

  // The window, loading it first when it is not loaded.
  F& operator()() { return load(); }

  void show() { load().window().setVisible(true); }
  void setVisible(bool visible) { load().window().setVisible(visible); }

  // Runs Unload, then discards the window with its controls and values.
  void unload() {
    if (!form_) return;
    form_->Unload();
    std::unique_ptr<Form> gone = std::move(form_);
    gone->window().setVisible(false);
    runtime_.formUnloaded(std::move(gone));
  }

 private:
  FormRuntime& runtime_;
  Factory factory_;
  std::unique_ptr<F> form_;
};

}  // namespace otboy
