// SPDX-License-Identifier: MIT
// Reads the two icon files the way the program does (Qt's image readers) and checks that each
// holds the pictures at the sizes the windows ask for, with a working transparency mask and
// the colours of what it shows.
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct IconFile {
  const char* name;
  std::vector<int> sizes;  // in file order
};

void PrintTo(const IconFile& file, std::ostream* out) {
  *out << file.name;
}

QString AssetPath(const char* name) {
  return QString::fromUtf8(OTBOY_ASSETS_DIR) + QLatin1Char('/') + QString::fromUtf8(name);
}

std::vector<QImage> ReadAll(const char* name) {
  QImageReader reader(AssetPath(name));
  std::vector<QImage> images;
  const int count = reader.imageCount();
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) break;
    images.push_back(reader.read().convertToFormat(QImage::Format_ARGB32));
  }
  return images;
}

bool Opaque(const QImage& image, int x, int y) {
  return qAlpha(image.pixel(x, y)) == 255;
}

class IconFileTest : public ::testing::TestWithParam<IconFile> {};

TEST_P(IconFileTest, HoldsEachSizeWithTransparentCorners) {
  const IconFile& file = GetParam();
  QImageReader reader(AssetPath(file.name));
  ASSERT_TRUE(reader.canRead()) << file.name << ": " << reader.errorString().toStdString();
  EXPECT_EQ(reader.format(), "ico");
  const std::vector<QImage> images = ReadAll(file.name);
  ASSERT_EQ(images.size(), file.sizes.size()) << file.name;
  for (size_t i = 0; i < images.size(); ++i) {
    const QImage& image = images[i];
    const int n = file.sizes[i];
    ASSERT_EQ(image.size(), QSize(n, n)) << file.name << " image " << i;
    // The mask: at least one corner is see-through and no pixel is half transparent.
    EXPECT_FALSE(Opaque(image, 0, 0) && Opaque(image, n - 1, 0)) << file.name << " " << n;
    int opaque = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        EXPECT_TRUE(alpha == 0 || alpha == 255) << file.name << " " << n << " at " << x << "," << y;
        opaque += alpha == 255;
      }
    }
    // Something is drawn, and it is not a filled square.
    EXPECT_GT(opaque, n * n / 5) << file.name << " " << n;
    EXPECT_LT(opaque, n * n * 9 / 10) << file.name << " " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, IconFileTest,
                         ::testing::Values(IconFile{"otboy.ico", {16, 32, 48}},
                                           IconFile{"music.ico", {32, 16, 48}}),
                         [](const ::testing::TestParamInfo<IconFile>& param_info) {
                           return std::string(param_info.param.name).substr(0, 5);
                         });

// The program's windows show the PNGs (Qt reads them without an image plugin); they must be the
// .ico files' pictures pixel for pixel, so both builds show the same.
struct PngOfIco {
  const char* ico;
  const char* pngPattern;  // %1 is the size
};

void PrintTo(const PngOfIco& pair, std::ostream* out) {
  *out << pair.ico;
}

class PngOfIcoTest : public ::testing::TestWithParam<PngOfIco> {};

TEST_P(PngOfIcoTest, ShowsTheIcoPicturesPixelForPixel) {
  const PngOfIco& pair = GetParam();
  const std::vector<QImage> icoImages = ReadAll(pair.ico);
  ASSERT_FALSE(icoImages.empty()) << pair.ico;
  for (const QImage& ico : icoImages) {
    const int n = ico.width();
    const QString name = QString::fromUtf8(pair.pngPattern).arg(n);
    QImageReader reader(AssetPath(name.toUtf8().constData()));
    EXPECT_EQ(reader.format(), "png") << name.toStdString();
    const QImage png = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), ico.size()) << name.toStdString();
    int differing = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const QRgb a = ico.pixel(x, y), b = png.pixel(x, y);
        // Colour matters only where the pixel is seen.
        differing += qAlpha(a) != qAlpha(b) || (qAlpha(a) != 0 && a != b);
      }
    }
    EXPECT_EQ(differing, 0) << name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, PngOfIcoTest,
                         ::testing::Values(PngOfIco{"otboy.ico",
                                                    "icons/hicolor/%1x%1/apps/otboy.png"},
                                           PngOfIco{"music.ico", "music-%1.png"}),
                         [](const ::testing::TestParamInfo<PngOfIco>& param_info) {
                           return std::string(param_info.param.ico).substr(0, 5);
                         });

// The globe: blue sea and green land inside it, and a grey plug over its lower right quarter.
TEST(ProgramIcon, ShowsBlueAndGreenGlobeWithGreyPlugAtLowerRight) {
  for (const QImage& image : ReadAll("otboy.ico")) {
    const int n = image.width();
    int blue = 0, green = 0, grey_lower_right = 0, grey_upper_left = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (!Opaque(image, x, y)) continue;
        const QColor c(image.pixel(x, y));
        const int r = c.red(), g = c.green(), b = c.blue();
        if (b > r + 60 && b > g + 20) ++blue;
        if (g > r + 50 && g > b + 50) ++green;
        const bool grey = std::abs(r - g) < 16 && std::abs(g - b) < 20 && r > 100;
        if (grey && x >= n / 2 && y >= n / 2) ++grey_lower_right;
        if (grey && x < n / 2 && y < n / 2) ++grey_upper_left;
      }
    }
    EXPECT_GT(blue, n * n / 8) << n;
    EXPECT_GT(green, n * n / 16) << n;
    EXPECT_GT(grey_lower_right, n * n / 32) << n;
    EXPECT_EQ(grey_upper_left, 0) << n;
  }
}

// The staff: five rows that run (almost) across the picture; notes and sharp drawn in black on
// both halves, nothing coloured.
TEST(MusicPicture, ShowsBlackSignsOnFiveLineStaff) {
  for (const QImage& image : ReadAll("music.ico")) {
    const int n = image.width();
    int staff_rows = 0;
    for (int y = 0; y < n; ++y) {
      int opaque = 0;
      for (int x = 0; x < n; ++x) opaque += Opaque(image, x, y);
      if (opaque * 10 >= n * 9) ++staff_rows;
    }
    EXPECT_EQ(staff_rows, 5) << n;
    int black_left = 0, black_right = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (!Opaque(image, x, y)) continue;
        const QColor c(image.pixel(x, y));
        EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue())
            << n << " colour at " << x << "," << y;
        if (c.value() == 0) ++(x < n / 2 ? black_left : black_right);
      }
    }
    EXPECT_GT(black_left, n) << n;
    EXPECT_GT(black_right, n) << n;
  }
}

}  // namespace
