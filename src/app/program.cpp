// SPDX-License-Identifier: MIT
#include "app/program.h"

namespace otboy {

// Ties the two windows to the keep-awake hold and runs the event loop. The hold is refreshed once
// handlers are done and before a message box opens; both paths end in armedCaption(), whose empty
// answer releases it.
Program::Program(toolkit::Toolkit& toolkit, Services& services)
    : services_(services),
      toolkit_(toolkit, [this] { keepAwake_.update(); }),
      runtime_(toolkit_),
      form1_(runtime_,
             [this] {
               // Reads switching_ through this only when called: the windows need switching_,
               // which is itself built later from both holders.
               return std::make_unique<Form1>(runtime_, services_, alarmSource_, switching_);
             }),
      formnew_(runtime_,
               [this] { return std::make_unique<Formnew>(runtime_, services_, switching_); }),
      switching_(form1_, formnew_, alarmSource_, services_),
      keepAwake_(services.keepAwake, [this] { return armedCaption(); }) {
  // Every change of the timer happens in a handler: arming, the matching
  // tick, unloading the window.
  runtime_.setHandlersDone([this] { keepAwake_.update(); });
}

std::optional<std::string> Program::armedCaption() {
  // Checked before form1_() is called, so an unloaded window simply counts as not armed.
  if (!form1_.loaded()) return std::nullopt;
  Form1& form = form1_();
  if (!form.Timer1().enabled()) return std::nullopt;
  return form.window().caption();
}

void Program::start() {
  runtime_.runHandler([this] { form1_.show(); });
}

int Program::run() {
  start();
  return runtime_.toolkit().runEventLoop();
}

}  // namespace otboy
