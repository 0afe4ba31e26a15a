#include "platform/linux/gst_media_commands.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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

// The verb is the text up to the first blank; all after that one blank names
// the element, blanks included, so nothing in a file name can act as another
// word of the command.
Command parse(const std::string& localeCommand) {
  const QString text = QString::fromLocal8Bit(
      QByteArray(localeCommand.data(), static_cast<qsizetype>(localeCommand.size())));
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  const QString verb = blank < 0 ? text : text.left(blank);
  QString path = blank < 0 ? QString() : text.mid(blank + 1);
  if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"'))) {
    path = path.mid(1, path.size() - 2);
  }

  Command command;
  if (verb.compare(QLatin1String("play"), Qt::CaseInsensitive) == 0) {
    command.verb = Verb::Play;
  } else if (verb.compare(QLatin1String("pause"), Qt::CaseInsensitive) == 0) {
    command.verb = Verb::Pause;
  } else if (verb.compare(QLatin1String("stop"), Qt::CaseInsensitive) == 0) {
    command.verb = Verb::Stop;
  }
  command.path = QFile::encodeName(path).toStdString();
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
