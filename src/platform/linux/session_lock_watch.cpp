// SPDX-License-Identifier: MIT
// The session's lock as the desktop's screen saver (org.gnome.ScreenSaver,
// org.freedesktop.ScreenSaver on the session bus) and logind (the session's
// Lock and Unlock signals, its LockedHint) tell it. All bus work runs on a thread
// of its own: connecting to a bus that does not answer can block for ever.

#include <unistd.h>

#include <chrono>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include "platform/linux/system_bus_probe.h"
#include "platform/session_watch.h"

namespace otboy {

namespace {

constexpr int kCallTimeoutMs = 4000;
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

struct ScreenSaver {
  const char* service;
  const char* path;
  const char* interface;
};
constexpr ScreenSaver kScreenSavers[] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
};

// Lives on the watch's thread; hands what it hears to the window thread.
class Listener final : public QObject {
  Q_OBJECT

 public:
  explicit Listener(std::function<void(bool)> changed) : changed_(std::move(changed)) {}

  void start() {
    watchScreenSavers();
    watchLogind();
  }

 public slots:
  void screenSaverActive(bool active) { report(active); }
  void sessionLocked() { report(true); }
  void sessionUnlocked() { report(false); }
  void sessionProperties(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated) {
    Q_UNUSED(invalidated);
    if (interface == kSession && changed.contains(QStringLiteral("LockedHint"))) {
      report(changed.value(QStringLiteral("LockedHint")).toBool());
    }
  }

 private:
  void report(bool locked) {
    std::function<void(bool)> changed = changed_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [changed, locked] { changed(locked); }, Qt::QueuedConnection);
  }

  void watchScreenSavers() {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                        QStringLiteral("otboy-session-watch"));
    if (!bus.isConnected()) return;
    for (const ScreenSaver& saver : kScreenSavers) {
      bus.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                  QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                  SLOT(screenSaverActive(bool)));
      QDBusMessage ask = QDBusMessage::createMethodCall(
          QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
          QString::fromLatin1(saver.interface), QStringLiteral("GetActive"));
      const QDBusMessage reply = bus.call(ask, QDBus::Block, kCallTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
          reply.arguments().first().toBool()) {
        report(true);
      }
    }
  }

  void watchLogind() {
    // A stopped bus daemon would hold Qt's D-Bus thread, which every connection
    // of the process shares, the services' own among them: asked first.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
    if (linux_backend::probeSystemBus(deadline) == linux_backend::BusProbe::silent) return;
    // DBUS_SYSTEM_BUS_ADDRESS, when set, names the system bus (as for every service).
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                                        QStringLiteral("otboy-session-watch"));
    if (!bus.isConnected()) return;
    const QString path = ownSession(bus);
    if (path.isEmpty()) return;
    bus.connect(kLogind, path, kSession, QStringLiteral("Lock"), this, SLOT(sessionLocked()));
    bus.connect(kLogind, path, kSession, QStringLiteral("Unlock"), this, SLOT(sessionUnlocked()));
    bus.connect(kLogind, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(sessionProperties(QString, QVariantMap, QStringList)));
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kLogind, path, kProperties, QStringLiteral("Get"));
    ask << kSession << QStringLiteral("LockedHint");
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool()) {
      report(true);
    }
  }

  // The session this program runs in: by XDG_SESSION_ID, else by our process.
  static QString ownSession(QDBusConnection& bus) {
    const QString manager = QStringLiteral("/org/freedesktop/login1");
    const QString iface = QStringLiteral("org.freedesktop.login1.Manager");
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    QDBusMessage ask =
        id.isEmpty()
            ? QDBusMessage::createMethodCall(kLogind, manager, iface,
                                             QStringLiteral("GetSessionByPID"))
            : QDBusMessage::createMethodCall(kLogind, manager, iface, QStringLiteral("GetSession"));
    if (id.isEmpty()) {
      ask << static_cast<uint>(::getpid());
    } else {
      ask << QString::fromLocal8Bit(id);
    }
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
  }

  std::function<void(bool)> changed_;
};

class LockWatch final : public SessionWatch {
 public:
  explicit LockWatch(std::function<void(bool)> changed)
      : thread_(new QThread), listener_(new Listener(std::move(changed))) {
    listener_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, listener_, &QObject::deleteLater);
    Listener* listener = listener_;
    QMetaObject::invokeMethod(
        listener, [listener] { listener->start(); }, Qt::QueuedConnection);
    thread_->start();
  }

  ~LockWatch() override {
    thread_->quit();
    // A thread still stuck in a bus that does not answer is left to the end of the
    // process rather than holding up the program's own end.
    if (thread_->wait(QDeadlineTimer(1000))) delete thread_;
  }

  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;

 private:
  QThread* thread_;
  Listener* listener_;
};

}  // namespace

std::unique_ptr<SessionWatch> watchSession(std::function<void(bool locked)> lockedChanged) {
  if (!QCoreApplication::instance() || !lockedChanged) return nullptr;
  return std::make_unique<LockWatch>(std::move(lockedChanged));
}

}  // namespace otboy

#include "session_lock_watch.moc"
