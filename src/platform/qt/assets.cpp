// SPDX-License-Identifier: MIT
#include "platform/qt/assets.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

namespace otboy::qt {

QIcon assetIcon(toolkit::Asset asset) {
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    const QString path =
        asset == toolkit::Asset::ProgramIcon
            ? QStringLiteral(":/otboy/icons/hicolor/%1x%1/apps/otboy.png").arg(size)
            : QStringLiteral(":/otboy/music-%1.png").arg(size);
    // Read as PNG by Qt itself: a reader left to guess asks every image plugin
    // installed first, loading each of them (and libjpeg) for nothing.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace otboy::qt
