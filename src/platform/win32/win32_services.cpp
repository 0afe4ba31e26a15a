// SPDX-License-Identifier: MIT
#include "platform/win32/win32_services.h"

#include "platform/win32/keep_awake.h"
#include "platform/win32/trail_file.h"

#include "platform/system_services.h"

namespace otboy {

namespace {

// Owns the Win32 implementation of each system service and presents them as one `Services` bundle.
// `makeSystemServices` installs the trail file, then builds this object, whose members are filled
// by the `win32::make...` factories. The bundle is made by dereferencing the owned pointers, so
// each factory must return a non-null one.
class Win32SystemServices : public SystemServices {
 public:
  // Only the tone is built here, because it needs the caller's `wait`; the other services take
  // their default member initializers.
  explicit Win32SystemServices(ServiceWait wait) : tone_(win32::makeBeepTone(std::move(wait))) {}

  Services services() override {
    return Services{*media_, *tone_,  *dialUp_, *exitWindows_, *management_,
                    *paths_, *clock_, *codec_,  *keepAwake_};
  }

 private:
  std::unique_ptr<MediaCommandService> media_ = win32::makeMciMediaCommands();
  std::unique_ptr<ToneService> tone_;
  std::unique_ptr<DialUpService> dialUp_ = win32::makeRasDialUp();
  std::unique_ptr<ExitWindowsService> exitWindows_ = win32::makeExitWindows();
  std::unique_ptr<ManagementMonikers> management_ = win32::makeWmiMonikers();
  std::unique_ptr<PathJoinerFactory> paths_ = win32::makePathJoiners();
  std::unique_ptr<Clock> clock_ = win32::makeSystemClock();
  std::unique_ptr<LocaleCodec> codec_ = win32::makeAnsiCodec();
  std::unique_ptr<KeepAwake> keepAwake_ = win32::makeExecutionStateKeepAwake();
};

}  // namespace

std::unique_ptr<SystemServices> makeSystemServices(ServiceWait wait) {
  // The trail where a Windows user finds it, from the start on.
  win32::installTrailFile();
  return std::make_unique<Win32SystemServices>(std::move(wait));
}

}  // namespace otboy
