#include "platform/win32/win32_services.h"

#include "platform/system_services.h"

namespace otboy {

namespace {

class Win32SystemServices : public SystemServices {
 public:
  Services services() override {
    return Services{*media_,      *tone_,  *dialUp_, *exitWindows_,
                    *management_, *paths_, *clock_,  *codec_};
  }

 private:
  std::unique_ptr<MediaCommandService> media_ = win32::makeMciMediaCommands();
  std::unique_ptr<ToneService> tone_ = win32::makeBeepTone();
  std::unique_ptr<DialUpService> dialUp_ = win32::makeRasDialUp();
  std::unique_ptr<ExitWindowsService> exitWindows_ = win32::makeExitWindows();
  std::unique_ptr<ManagementMonikers> management_ = win32::makeWmiMonikers();
  std::unique_ptr<PathJoinerFactory> paths_ = win32::makePathJoiners();
  std::unique_ptr<Clock> clock_ = win32::makeSystemClock();
  std::unique_ptr<LocaleCodec> codec_ = win32::makeAnsiCodec();
};

}  // namespace

std::unique_ptr<SystemServices> makeSystemServices() {
  return std::make_unique<Win32SystemServices>();
}

}  // namespace otboy
