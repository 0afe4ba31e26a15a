// Path joining, the clock and the locale's 8-bit texts.

#include <QByteArray>
#include <QString>
#include <QTime>

#include "platform/linux/local_8bit.h"
#include "platform/linux/system_bus_services.h"

namespace otboy::linux_backend {

namespace {

// Joins paths, reads the local time of day and converts text between UTF-8 and the locale's 8-bit
// encoding, each behind an interface whose maker stands at the end. Path joining takes one step
// more: its maker returns a factory, and every create() gives a new joiner. None of the classes
// keeps state between calls.
class SlashPathJoiner : public PathJoiner {
 public:
  std::string BuildPath(const std::string& folder, const std::string& name) override {
    // No folder: the name stays relative, as it was given.
    if (folder.empty()) return name;
    // Slashes are cut where the two parts meet: "a//" and "/b" give "a/b", and "/" with "b" gives
    // "/b".
    size_t folderEnd = folder.size();
    while (folderEnd > 0 && folder[folderEnd - 1] == '/') --folderEnd;
    size_t nameStart = 0;
    while (nameStart < name.size() && name[nameStart] == '/') ++nameStart;
    return folder.substr(0, folderEnd) + "/" + name.substr(nameStart);
  }
};

class SlashPathJoiners : public PathJoinerFactory {
 public:
  std::unique_ptr<PathJoiner> create() override { return std::make_unique<SlashPathJoiner>(); }
};

class SystemClock : public Clock {
 public:
  TimeOfDay now() override {
    // Read once, so that hour, minute and second belong to the same moment.
    const QTime time = QTime::currentTime();
    return TimeOfDay{time.hour(), time.minute(), time.second()};
  }
};

class QtLocaleCodec : public LocaleCodec {
 public:
  std::string toLocal8Bit(const std::string& text) override {
    return utf8ToLocal8Bit(QByteArray::fromStdString(text)).toStdString();
  }

  std::string byteToCharacter(uint8_t byte) override {
    const QString character = QString::fromLocal8Bit(QByteArray(1, static_cast<char>(byte)));
    return character.toUtf8().toStdString();
  }
};

}  // namespace

std::unique_ptr<PathJoinerFactory> makePathJoiners() {
  return std::make_unique<SlashPathJoiners>();
}

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<SystemClock>();
}

std::unique_ptr<LocaleCodec> makeLocaleCodec() {
  return std::make_unique<QtLocaleCodec>();
}

}  // namespace otboy::linux_backend
