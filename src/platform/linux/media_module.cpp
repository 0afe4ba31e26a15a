// SPDX-License-Identifier: MIT
#include "platform/linux/media_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <utility>

#include "platform/linux/gst_x_errors.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

// This program's own folder.
std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string program(path, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

constexpr const char* kMediaModuleFile = "otboy-media.so";

struct Loaded {
  const MediaModule* module = nullptr;
  std::string error;
};

// Beside the program in a build, under the library folder once installed.
const Loaded& loaded() {
  static Loaded result;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = programFolder();
    std::string errors;
    for (const std::string& path :
         {folder + kMediaModuleFile,
          folder + OTBOY_MEDIA_MODULE_FROM_PROGRAM "/" + kMediaModuleFile}) {
      // RTLD_LOCAL: GStreamer's plugins find their libraries as loaded by the module.
      void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* why = ::dlerror();
        if (!errors.empty()) errors += "; ";
        errors += why != nullptr ? why : path;
        continue;
      }
      auto entry = reinterpret_cast<MediaModuleEntry>(::dlsym(handle, kMediaModuleEntry));
      static const MediaHost host{&containVideoDisplayErrors};
      result.module = entry != nullptr ? entry(&host) : nullptr;
      if (result.module == nullptr) errors = path + ": no " + kMediaModuleEntry;
      break;
    }
    if (result.module == nullptr) result.error = errors;
  });
  return result;
}

// Once for each service: every later call would say the same.
void trailUnloaded(const char* what, std::once_flag& once) {
  std::call_once(once,
                 [what] { writeTrail(what, "the media module does not load: " + loaded().error); });
}

class ModuleMediaCommands : public MediaCommandService {
 public:
  explicit ModuleMediaCommands(ServiceWait wait) : wait_(std::move(wait)) {}

  // Without its module the media service cannot be bound at all, as the
  // system's media library that cannot be loaded: run-time error 48.
  int32_t mciExecute(const std::string& localeCommand) override {
    if (!made()) {
      trailUnloaded("media", told_);
      throw RunTimeError::libraryNotLoaded(kMediaModuleFile);
    }
    return real_->mciExecute(localeCommand);
  }

  PlaybackSound waitForSound(const std::string& localeCommand,
                             std::chrono::steady_clock::time_point until) override {
    if (!made()) {
      return PlaybackSound{PlaybackSound::State::Failed, "the media module does not load"};
    }
    return real_->waitForSound(localeCommand, until);
  }

  // Loads the module: the minute before the alarm is when its cost is paid.
  void prepare(const std::string& localeCommand) override {
    if (!made()) {
      trailUnloaded("media", told_);
      return;
    }
    real_->prepare(localeCommand);
  }

  // Nothing was made ready while the module is not loaded.
  void releasePrepared() override {
    if (real_ != nullptr) real_->releasePrepared();
  }

 private:
  bool made() {
    std::call_once(made_, [this] {
      if (const MediaModule* module = loaded().module) {
        real_ = module->makeMediaCommands(std::move(wait_));
      }
    });
    return real_ != nullptr;
  }

  ServiceWait wait_;
  std::once_flag made_;
  std::once_flag told_;
  std::unique_ptr<MediaCommandService> real_;
};

class ModuleTone : public ToneService {
 public:
  explicit ModuleTone(ServiceWait wait) : wait_(std::move(wait)) {}

  int32_t Beep(int32_t frequencyHz, int32_t durationMs) override {
    std::call_once(made_, [this] {
      if (const MediaModule* module = loaded().module) real_ = module->makeTone(std::move(wait_));
    });
    if (real_ == nullptr) {
      trailUnloaded("tone", told_);
      return 0;
    }
    return real_->Beep(frequencyHz, durationMs);
  }

 private:
  ServiceWait wait_;
  std::once_flag made_;
  std::once_flag told_;
  std::unique_ptr<ToneService> real_;
};

}  // namespace

std::unique_ptr<MediaCommandService> makeModuleMediaCommands(ServiceWait wait) {
  return std::make_unique<ModuleMediaCommands>(std::move(wait));
}

std::unique_ptr<ToneService> makeModuleTone(ServiceWait wait) {
  return std::make_unique<ModuleTone>(std::move(wait));
}

}  // namespace otboy::linux_backend
