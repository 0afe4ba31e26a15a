// SPDX-License-Identifier: MIT
// Path joining, the clock and the locale's 8-bit texts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/linux/locale_codec.h"
#include "platform/linux/path_joiner.h"
#include "platform/linux/system_clock.h"

namespace otboy {
namespace {

using linux_backend::makeLocaleCodec;
using linux_backend::makePathJoiners;
using linux_backend::makeSystemClock;

TEST(PathJoining, ExactlyOneSlashBetweenFolderAndName) {
  const auto joiners = makePathJoiners();
  const auto joiner = joiners->create();
  const struct {
    std::string folder, name, path;
  } cases[] = {
      {"/home/user", "a.wav", "/home/user/a.wav"},
      {"/home/user/", "a.wav", "/home/user/a.wav"},
      {"/home/user", "/a.wav", "/home/user/a.wav"},
      {"/home/user//", "//a.wav", "/home/user/a.wav"},
      {"/home/user", "", "/home/user/"},
      {"/home/user/", "", "/home/user/"},
      {"/", "a", "/a"},
      {"/", "", "/"},
      {"/media/Флешка", "Будильник 1.mp3", "/media/Флешка/Будильник 1.mp3"},
      {"music", "a.mid", "music/a.mid"},
      {"", "a.mid", "a.mid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joiner->BuildPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
  }
}

int secondOfDay(const TimeOfDay& t) {
  return (t.hour * 60 + t.minute) * 60 + t.second;
}

int secondOfDay(const std::tm& t) {
  return (t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec;
}

// Runs with TZ five and a half hours ahead of UTC (see the CMake file), so that
// a clock that gave UTC, or dropped the zone's half hour, would show.
TEST(SystemClock, GivesTheLocalTimeOfDay) {
  const auto clock = makeSystemClock();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const TimeOfDay now = clock->now();
    const std::time_t after = std::time(nullptr);
    std::tm local{};
    std::tm localAfter{};
    localtime_r(&before, &local);
    localtime_r(&after, &localAfter);
    if (secondOfDay(localAfter) < secondOfDay(local)) continue;  // midnight passed
    EXPECT_GE(secondOfDay(now), secondOfDay(local));
    EXPECT_LE(secondOfDay(now), secondOfDay(localAfter));
    EXPECT_GE(now.hour, 0);
    EXPECT_LE(now.hour, 23);
    return;
  }
  FAIL() << "midnight three times in a row";
}

TEST(LocaleCodec, ZeroByteIsOneNulCharacter) {
  const auto codec = makeLocaleCodec();
  EXPECT_EQ(codec->byteToCharacter(0), std::string(1, '\0'));
  EXPECT_EQ(codec->byteToCharacter('A'), "A");
  EXPECT_EQ(codec->byteToCharacter(' '), " ");
}

const std::string kName = "Будильник.wav";
const std::string kNameBytes =
    "\xD0\x91\xD1\x83\xD0\xB4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xB8\xD0\xBA.wav";

TEST(LocaleCodec, CyrillicTextInTheUtf8Locale) {
  const auto codec = makeLocaleCodec();
  EXPECT_EQ(codec->toLocal8Bit(kName), kNameBytes);
  EXPECT_EQ(codec->toLocal8Bit(""), "");
}

// "будильник.wav" as a KOI8-R system wrote it: not valid UTF-8.
const std::string kKoi8Name = "\xC2\xD5\xC4\xC9\xCC\xD8\xCE\xC9\xCB.wav";

TEST(LocaleCodec, BytesThatAreNotUtf8PassUnchangedInTheUtf8Locale) {
  const auto codec = makeLocaleCodec();
  for (const std::string& text :
       {"play /home/Музыка/" + kKoi8Name, kKoi8Name, std::string("\xFF\xFE"),
        std::string("a\xE2\x82"),  // a sequence cut short at the end
        std::string("\xED\xA0\x80"), std::string("\xC0\xAF")}) {
    EXPECT_EQ(codec->toLocal8Bit(text), text) << ::testing::PrintToString(text);
  }
}

// A locale with an 8-bit Cyrillic encoding: one that is installed, or one made
// for this test when the locale sources are at hand.
class NonUtf8Locale : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"ru_RU.KOI8-R", "ru_RU.CP1251", "ru_RU.ISO-8859-5", "ru_RU"}) {
      if (use(name)) return;
    }
    if (!QFile::exists("/usr/share/i18n/locales/ru_RU") ||
        QStandardPaths::findExecutable("localedef").isEmpty()) {
      GTEST_SKIP() << "no 8-bit Cyrillic locale and no locale sources to make one";
    }
    ASSERT_TRUE(folder_.isValid());
    const QString made = folder_.filePath("ru_RU.KOI8-R");
    const int status =
        QProcess::execute("localedef", {"--no-archive", "-i", "ru_RU", "-f", "KOI8-R", made});
    ASSERT_TRUE(status == 0 || status == 1) << "localedef: " << status;  // 1: warnings only
    ::setenv("LOCPATH", QFile::encodeName(folder_.path()).constData(), 1);
    ASSERT_TRUE(use("ru_RU.KOI8-R")) << "the made locale does not load";
  }

  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
    ::unsetenv("LOCPATH");
  }

  bool use(const char* name) {
    if (std::setlocale(LC_ALL, name) == nullptr) return false;
    if (QByteArray(nl_langinfo(CODESET)).toUpper().contains("UTF")) return false;
    return true;
  }

  QTemporaryDir folder_;
  std::string saved_;
};

// The file lists and the media layer take names as the file system layer
// encodes them; the codec must give the same bytes under any locale, or a
// Cyrillic path handed over would name no file.
TEST_F(NonUtf8Locale, CyrillicPathStillNamesItsFile) {
  const auto codec = makeLocaleCodec();
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const QString path = files.filePath(QString::fromStdString(kName));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  const std::string bytes = codec->toLocal8Bit(path.toStdString());
  EXPECT_EQ(QByteArray::fromStdString(bytes), QFile::encodeName(path));
  const int fd = ::open(bytes.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << "locale codeset " << nl_langinfo(CODESET);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(codec->byteToCharacter(0), std::string(1, '\0'));
}

// A name in another encoding than the locale's keeps its bytes, while the
// Cyrillic text around it is converted to the locale's encoding.
TEST_F(NonUtf8Locale, OnlyTheValidPartsAreConverted) {
  const auto codec = makeLocaleCodec();
  const std::string folder = "/tmp/Музыка/";
  const std::string invalid = "\xFF\xFE.wav";
  const std::string converted = codec->toLocal8Bit(folder + invalid);
  // As the file system layer encodes names (Qt keeps the encoding the process started with).
  const QByteArray folderBytes = QFile::encodeName(QString::fromStdString(folder));
  EXPECT_EQ(converted, folderBytes.toStdString() + invalid);
}

}  // namespace
}  // namespace otboy
