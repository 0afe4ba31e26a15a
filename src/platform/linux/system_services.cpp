/*
 * Gives the program its system services on Linux: each object made here builds and owns one
 * backend and passes requests on to it.
 */
#include "platform/system_services.h"

#include "platform/linux/linux_services.h"

namespace otboy {

namespace {

class LinuxSystemServices : public SystemServices {
 public:
  Services services() override { return linux_->services(); }

 private:
  std::unique_ptr<linux_backend::LinuxServices> linux_ = linux_backend::makeLinuxServices();
};

}  // namespace

std::unique_ptr<SystemServices> makeSystemServices() {
  return std::make_unique<LinuxSystemServices>();
}

}  // namespace otboy
