// SPDX-License-Identifier: MIT
#include "platform/qt/qt_toolkit.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <cstdlib>
#include <optional>

#include "platform/event_loop_exit.h"
#include "platform/qt/announcements.h"
#include "platform/qt/qt_platform_choice.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/twips.h"
#include "platform/qt/x11_manners.h"
#include "runtime/trail.h"

namespace otboy::qt {

namespace {

class QtToolkit final : public toolkit::Toolkit {
 public:
  QtToolkit(int& argc, char** argv) : app_(argc, argv) {
    // The program ends when its last window is unloaded, not when the last
    // one is hidden: the logic asks for the end itself.
    QApplication::setQuitOnLastWindowClosed(false);
    keepAccessibilityNotesOutOfTrail();
    // Qt's own texts (message box buttons, edit menus) in Russian.
    if (QLocale().language() == QLocale::Russian &&
        translator_.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QApplication::installTranslator(&translator_);
    }
    tellOfNativeWayland();
  }

  ~QtToolkit() override {
    // Windows destroyed after the last turn of the event loop still wait for
    // their widgets to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete waylandBox_;  // still open: it goes with the program
    QApplication::removeTranslator(&translator_);
  }

  std::unique_ptr<toolkit::Window> createWindow(const toolkit::WindowDesign& design) override {
    return std::make_unique<QtWindow>(design);
  }

  toolkit::Twips screenWidth() const override {
    return static_cast<toolkit::Twips>(screenSize().width() * twipsPerPixel());
  }

  toolkit::Twips screenHeight() const override {
    return static_cast<toolkit::Twips>(screenSize().height() * twipsPerPixel());
  }

  void showMessage(const std::string& text) override {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("otboy"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
  }

  int runEventLoop() override {
    return exit_.run([] { return QApplication::exec(); });
  }

  void quitEventLoop(int exitCode) override {
    exit_.ask(exitCode, [](int code) { QCoreApplication::exit(code); });
  }

 private:
  // Straight on Wayland the window stays down at the time: said at start, in the trail and
  // in a box that waits for nobody (the main window is usable beside it).
  void tellOfNativeWayland() {
    const char* display = std::getenv("DISPLAY");
    const std::optional<WaylandNotice> notice = nativeWaylandNotice(
        QGuiApplication::platformName().toStdString(), display != nullptr && *display != '\0');
    if (!notice) return;
    writeTrail("desktop", notice->trail);
    waylandBox_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("otboy"),
                                  QString::fromStdString(notice->box), QMessageBox::Ok);
    waylandBox_->setAttribute(Qt::WA_DeleteOnClose);
    waylandBox_->setModal(false);
    waylandBox_->show();
  }

  // In Qt's pixels, unrounded: scaled by 1.5 (144 DPI), 1024 screen pixels are 682.67 of them.
  static QSizeF screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    if (const std::optional<QSize> pixels = x11::screenPixels()) {
      return QSizeF(*pixels) / screen->devicePixelRatio();
    }
    return QSizeF(screen->geometry().size());
  }

  QApplication app_;
  QTranslator translator_;
  toolkit::EventLoopExit exit_;
  QPointer<QMessageBox> waylandBox_;
};

}  // namespace

std::unique_ptr<toolkit::Toolkit> makeQtToolkit(int& argc, char** argv) {
  return std::make_unique<QtToolkit>(argc, argv);
}

}  // namespace otboy::qt
