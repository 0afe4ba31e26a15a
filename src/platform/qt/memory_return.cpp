// SPDX-License-Identifier: MIT
#include "platform/qt/memory_return.h"

#include <QCoreApplication>
#include <QObject>
#include <QPixmapCache>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace otboy::qt {

#if defined(__GLIBC__)
namespace {
bool trimAsked = false;
}  // namespace
#endif

void returnFreeMemorySoon() {
#if defined(__GLIBC__)
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || trimAsked) return;
  trimAsked = true;
  QTimer::singleShot(0, app, [] {
    trimAsked = false;
    malloc_trim(0);
  });
#endif
}

void returnFreeMemoryAfter(QObject* going) {
#if defined(__GLIBC__)
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !going) return;
  // Destroyed is told while the object is still being taken apart: the pages
  // are handed back once that has ended.
  QObject::connect(going, &QObject::destroyed, app, [app] {
    QTimer::singleShot(0, app, [] {
      // The style's cached pictures of the closed window's controls go too.
      QPixmapCache::clear();
      malloc_trim(0);
    });
  });
#else
  (void)going;
#endif
}

}  // namespace otboy::qt
