// SPDX-License-Identifier: MIT
// The Linux backend's factory: GStreamer for media commands, the sound server
// for the tone (both in the media module, opened when first wanted), NetworkManager for dial-up,
// logind and systemd for shutdown and keeping awake.

#include <utility>

#include "platform/linux/locale_codec.h"
#include "platform/linux/media_module.h"
#include "platform/linux/path_joiner.h"
#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "platform/linux/system_clock.h"
#include "platform/system_services.h"

namespace otboy {

namespace {

using namespace linux_backend;

class LinuxServices : public SystemServices {
 public:
  // The media, the tone and the system bus wait the same way: windows painted, no
  // handler run.
  explicit LinuxServices(const ServiceWait& wait)
      : media_(makeModuleMediaCommands(wait)),
        tone_(makeModuleTone(wait)),
        bus_(std::make_shared<SystemBusLink>(wait)) {}

  Services services() override {
    return Services{*media_, *tone_,  *dialUp_, *exitWindows_, *management_,
                    *paths_, *clock_, *codec_,  *keepAwake_};
  }

 private:
  std::unique_ptr<MediaCommandService> media_;
  std::unique_ptr<ToneService> tone_;
  // One connection for every service, opened at the first call.
  std::shared_ptr<SystemBusLink> bus_;
  std::unique_ptr<DialUpService> dialUp_ = makeNetworkManagerDialUp(bus_);
  std::unique_ptr<ExitWindowsService> exitWindows_ = makeLogindExitWindows(bus_);
  std::unique_ptr<ManagementMonikers> management_ = makeManagementMonikers(bus_);
  std::unique_ptr<PathJoinerFactory> paths_ = makePathJoiners();
  std::unique_ptr<Clock> clock_ = makeSystemClock();
  std::unique_ptr<LocaleCodec> codec_ = makeLocaleCodec();
  std::unique_ptr<KeepAwake> keepAwake_ = makeLogindKeepAwake(bus_);
};

}  // namespace

std::unique_ptr<SystemServices> makeSystemServices(ServiceWait wait) {
  return std::make_unique<LinuxServices>(wait);
}

}  // namespace otboy
