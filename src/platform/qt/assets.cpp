#include "platform/qt/assets.h"

#include <QFile>
#include <QString>

namespace otboy::qt {

QIcon assetIcon(toolkit::Asset asset) {
  const QString path = asset == toolkit::Asset::ProgramIcon ? QStringLiteral(":/otboy/otboy.ico")
                                                            : QStringLiteral(":/otboy/music.ico");
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace otboy::qt
