#include "app/program.h"

namespace otboy {

Program::Program(toolkit::Toolkit& toolkit, Services& services)
    : services_(services),
      runtime_(toolkit),
      form1_(runtime_,
             [this] {
               return std::make_unique<Form1>(runtime_, services_, alarmSource_, &switching_);
             }),
      formnew_(runtime_, [this] { return std::make_unique<Formnew>(runtime_, services_, switching_); }),
      switching_(form1_, formnew_, alarmSource_, services_) {}

void Program::start() {
  runtime_.runHandler([this] { form1_.show(); });
}

int Program::run() {
  start();
  return runtime_.toolkit().runEventLoop();
}

}  // namespace otboy
