#include "platform/linux/gst_media_commands.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/gst_playback.h"
#include "platform/linux/gst_runtime.h"

namespace otboy::linux_backend {

namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;

enum class Verb { Play, Pause, Stop, Unknown };

struct Command {
  Verb verb = Verb::Unknown;
  // The element's file name, in the file system's encoding.
  std::string path;
};

bool sameLetters(const std::string& word, const char* verb) {
  if (word.size() != std::strlen(verb)) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != verb[i]) return false;
  }
  return true;
}

// The verb is the text up to the first blank; all after that one blank names
// the element, blanks included, so nothing in a file name can act as another
// word of the command. The command comes in the locale's 8-bit encoding, which
// is also the file system's: the name's bytes are kept as they are, so a name
// that is not valid in the locale's encoding still names its file.
Command parse(const std::string& localeCommand) {
  const size_t blank = localeCommand.find(' ');
  const std::string verb = localeCommand.substr(0, blank);
  std::string path = blank == std::string::npos ? std::string() : localeCommand.substr(blank + 1);
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }

  Command command;
  if (sameLetters(verb, "play")) {
    command.verb = Verb::Play;
  } else if (sameLetters(verb, "pause")) {
    command.verb = Verb::Pause;
  } else if (sameLetters(verb, "stop")) {
    command.verb = Verb::Stop;
  }
  command.path = std::move(path);
  return command;
}

class GstMediaCommands : public MediaCommandService {
 public:
  int32_t mciExecute(const std::string& localeCommand) override {
    std::lock_guard lock(mutex_);
    const Command command = parse(localeCommand);
    if (command.verb == Verb::Unknown || command.path.empty()) return kFailed;
    if (!startGstreamer()) return kFailed;

    auto found = playbacks_.find(command.path);
    if (found == playbacks_.end()) {
      // A playback comes into being with its first play; only then can it be paused or stopped.
      if (command.verb != Verb::Play) return kFailed;
      std::unique_ptr<GstPlayback> playback = GstPlayback::open(command.path);
      if (playback == nullptr || !playback->play()) return kFailed;
      playbacks_.emplace(command.path, std::move(playback));
      return kDone;
    }

    GstPlayback& playback = *found->second;
    bool done = false;
    switch (command.verb) {
      case Verb::Play:
        done = playback.play();
        break;
      case Verb::Pause:
        done = playback.pause();
        break;
      case Verb::Stop:
        done = playback.stop();
        break;
      case Verb::Unknown:
        break;
    }
    return done ? kDone : kFailed;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<GstPlayback>> playbacks_;
};

}  // namespace

std::unique_ptr<MediaCommandService> makeGstMediaCommands() {
  return std::make_unique<GstMediaCommands>();
}

}  // namespace otboy::linux_backend
