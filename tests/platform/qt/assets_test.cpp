// SPDX-License-Identifier: MIT
#include "platform/qt/assets.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

#include "qt_test_support.h"

namespace otboy::qt {
namespace {

// A drawing as it stands once on screen: read, then held as a pixmap is.
QPixmap drawing(const QString& path) {
  // A path that cannot be read gives a null image and so a null pixmap, which the size test
  // asserts against before comparing.
  QImageReader reader(path, "png");
  return QPixmap::fromImage(reader.read());
}

// Comparing QImages takes their format into account, so both sides are brought to one format and
// only the pixels decide.
QImage pixels(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The ratio 1.0 makes size a count of real pixels, whatever the screen's scaling.
QImage shown(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal) {
  return pixels(icon.pixmap(QSize(size, size), 1.0, mode));
}

struct Case {
  toolkit::Asset asset;
  const char* pattern;  // the built-in drawing of one size
};

// Runs each test once per asset. Pixmaps need the GUI application, so SetUp brings the toolkit up
// first.
class AssetIconTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { test::theToolkit(); }
  // arg() fills in each %1, so size 16 turns "%1x%1" into "16x16".
  QString path(int size) const { return QString::fromLatin1(GetParam().pattern).arg(size); }
};

TEST_P(AssetIconTest, EachSizeShowsItsOwnDrawingPixelForPixel) {
  const QIcon icon = assetIcon(GetParam().asset);
  ASSERT_FALSE(icon.isNull());
  // Exactly these three; a missing size would otherwise be covered up by a scaled neighbour.
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
  for (const int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    const QPixmap own = drawing(path(size));
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(shown(icon, size), pixels(own));
  }
}

TEST_P(AssetIconTest, ASizeBetweenIsTheNextLargerDrawingScaledDown) {
  const QIcon icon = assetIcon(GetParam().asset);
  // 24 lies between 16 and 32, so the expected image is the 32-pixel drawing made smaller, not the
  // 16-pixel one enlarged.
  const QImage at24 = shown(icon, 24);
  EXPECT_EQ(at24.size(), QSize(24, 24));
  EXPECT_EQ(at24, pixels(drawing(path(32)).scaled(24, 24, Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation)));
  // Larger than the largest: the largest, as it is.
  EXPECT_EQ(shown(icon, 64), pixels(drawing(path(48))));
}

TEST_P(AssetIconTest, AGreyedIconIsNotTheNormalOne) {
  const QIcon icon = assetIcon(GetParam().asset);
  // Taken at a size with its own drawing, so the difference comes from the mode and not from
  // scaling.
  const QImage greyed = shown(icon, 32, QIcon::Disabled);
  EXPECT_EQ(greyed.size(), QSize(32, 32));
  EXPECT_NE(greyed, shown(icon, 32));
}

INSTANTIATE_TEST_SUITE_P(Assets, AssetIconTest,
                         ::testing::Values(Case{toolkit::Asset::ProgramIcon,
                                                ":/otboy/icons/hicolor/%1x%1/apps/otboy.png"},
                                           Case{toolkit::Asset::MusicPicture,
                                                ":/otboy/music-%1.png"}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.asset == toolkit::Asset::ProgramIcon ? "ProgramIcon"
                                                                                   : "MusicPicture";
                         });

}  // namespace
}  // namespace otboy::qt
