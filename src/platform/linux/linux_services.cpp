#include "platform/linux/linux_services.h"

#include <utility>

#include "platform/linux/gst_media_commands.h"
#include "platform/linux/sound_tone.h"
#include "platform/linux/locale_codec.h"
#include "platform/linux/path_joiner.h"
#include "platform/linux/system_bus_services.h"
#include "platform/linux/system_clock.h"

namespace otboy::linux_backend {

namespace {

class AllLinuxServices : public LinuxServices {
 public:
  explicit AllLinuxServices(ServicesWait toneWait)
      : tone_(makeSoundServerTone(std::move(toneWait))) {}

  Services services() override {
    return Services{*media_,      *tone_,  *dialUp_, *exitWindows_,
                    *management_, *paths_, *clock_,  *codec_};
  }

 private:
  std::unique_ptr<MediaCommandService> media_ = makeGstMediaCommands();
  std::unique_ptr<ToneService> tone_;
  std::unique_ptr<DialUpService> dialUp_ = makeNetworkManagerDialUp();
  std::unique_ptr<ExitWindowsService> exitWindows_ = makeLogindExitWindows();
  std::unique_ptr<ManagementMonikers> management_ = makeManagementMonikers();
  std::unique_ptr<PathJoinerFactory> paths_ = makePathJoiners();
  std::unique_ptr<Clock> clock_ = makeSystemClock();
  std::unique_ptr<LocaleCodec> codec_ = makeLocaleCodec();
};

}  // namespace

std::unique_ptr<LinuxServices> makeLinuxServices(ServicesWait toneWait) {
  return std::make_unique<AllLinuxServices>(std::move(toneWait));
}

}  // namespace otboy::linux_backend
