// SPDX-License-Identifier: MIT
#include "platform/qt/assets.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <vector>

namespace otboy::qt {

namespace {

// Read as PNG by Qt itself: a reader left to guess asks every image plugin
// installed first, loading each of them (and libjpeg) for nothing.
QPixmap readPng(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

// An icon of square PNG pictures, one a size, each decoded the first time a
// size it serves is asked for: a window or button that shows one size decodes
// that one alone.
class PngIconEngine final : public QIconEngine {
 public:
  struct Picture {
    int size = 0;
    QString path;
    QPixmap pixmap;  // null until first asked for
  };

  explicit PngIconEngine(std::vector<Picture> pictures) : pictures_(std::move(pictures)) {}

  QIconEngine* clone() const override { return new PngIconEngine(*this); }
  QString key() const override { return QStringLiteral("otboy-png"); }
  bool isNull() override { return pictures_.empty(); }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const Picture& picture : pictures_) sizes.append(QSize(picture.size, picture.size));
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const Picture* picture = fitting(size);
    if (!picture) return {};
    const QSize own(picture->size, picture->size);
    return own.boundedTo(size).isEmpty() ? own
                                         : own.scaled(own.boundedTo(size), Qt::KeepAspectRatio);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    Picture* picture = fitting(size);
    if (!picture) return {};
    if (picture->pixmap.isNull()) picture->pixmap = readPng(picture->path);
    QPixmap result = picture->pixmap;
    if (!result.isNull() && (result.width() > size.width() || result.height() > size.height())) {
      result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (mode != QIcon::Normal && !result.isNull()) {
      // Greyed (or highlighted) as the style shows any other icon so.
      QStyleOption option;
      option.palette = QApplication::palette();
      result = QApplication::style()->generatedIconPixmap(mode, result, &option);
    }
    return result;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap shown = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    shown.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, shown);
  }

 private:
  // The smallest picture at least as large as asked for, or else the largest.
  Picture* fitting(const QSize& size) {
    const int wanted = std::max(size.width(), size.height());
    Picture* best = nullptr;
    for (Picture& picture : pictures_) {
      const bool large = picture.size >= wanted;
      if (!best || (large && (best->size < wanted || picture.size < best->size)) ||
          (!large && best->size < wanted && picture.size > best->size)) {
        best = &picture;
      }
    }
    return best;
  }

  std::vector<Picture> pictures_;
};

}  // namespace

QIcon assetIcon(toolkit::Asset asset) {
  std::vector<PngIconEngine::Picture> pictures;
  for (const int size : {16, 32, 48}) {
    QString path = asset == toolkit::Asset::ProgramIcon
                       ? QStringLiteral(":/otboy/icons/hicolor/%1x%1/apps/otboy.png").arg(size)
                       : QStringLiteral(":/otboy/music-%1.png").arg(size);
    if (QFile::exists(path)) pictures.push_back({size, std::move(path), {}});
  }
  if (pictures.empty()) return {};
  return QIcon(new PngIconEngine(std::move(pictures)));
}

}  // namespace otboy::qt
