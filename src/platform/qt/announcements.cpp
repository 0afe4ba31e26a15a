// SPDX-License-Identifier: MIT
#include "platform/qt/announcements.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QWidget>

namespace otboy::qt {

namespace {

// Qt's own connection to the accessibility bus, by the name Qt gives it.
QDBusConnection accessibilityBus() {
  return QDBusConnection(QStringLiteral("a11y"));
}

QString pathOf(QAccessibleInterface* accessible) {
  return QStringLiteral("/org/a11y/atspi/accessible/") +
         QString::number(QAccessible::uniqueId(accessible));
}

// The notice a window reads out: hidden, called by what it tells.
class NoticeWidget final : public QWidget {
 public:
  explicit NoticeWidget(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("otboyNotice"));
    hide();
  }
  // Not the accessible name: Qt would send its change as it sends a caption's.
  QString text;
};

class NoticeAccessible final : public QAccessibleWidget {
 public:
  explicit NoticeAccessible(QWidget* notice)
      : QAccessibleWidget(notice, QAccessible::Notification) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<const NoticeWidget*>(widget())->text;
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* noticeAccessible(const QString&, QObject* object) {
  auto* notice = dynamic_cast<NoticeWidget*>(object);
  return notice ? new NoticeAccessible(notice) : nullptr;
}

NoticeWidget* noticeOf(QWidget* window) {
  static const bool installed = [] {
    QAccessible::installFactory(noticeAccessible);
    return true;
  }();
  (void)installed;
  for (QObject* child : window->children()) {
    if (auto* notice = dynamic_cast<NoticeWidget*>(child)) return notice;
  }
  return new NoticeWidget(window);
}

QtMessageHandler passedOn = nullptr;

void withoutAccessibilityNotes(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
  // Qt's list accessibility, asked where a list's viewport stands among its rows,
  // says so on every opening of the media window; nothing a user can act on.
  if (type == QtWarningMsg &&
      message.startsWith(QLatin1String("WARNING QAccessibleTable::indexOfChild"))) {
    return;
  }
  if (passedOn) passedOn(type, context, message);
}

}  // namespace

void keepAccessibilityNotesOutOfTrail() {
  static const bool installed = [] {
    passedOn = qInstallMessageHandler(withoutAccessibilityNotes);
    return true;
  }();
  (void)installed;
}

void announceNewCaption(QWidget* form) {
  // Qt tells a reader of no change of a window's title by itself.
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
  QDBusConnection bus = accessibilityBus();
  if (!window || !bus.isConnected()) {
    QAccessibleEvent event(form, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    return;
  }
  // Qt 6.4 sends this change with the window itself where AT-SPI carries the
  // new name, and Orca, reading it as the name, says nothing. Sent here as
  // AT-SPI has it, from Qt's own connection, so the reader knows the sender.
  QDBusMessage change =
      QDBusMessage::createSignal(pathOf(window), QStringLiteral("org.a11y.atspi.Event.Object"),
                                 QStringLiteral("PropertyChange"));
  QDBusArgument application;
  application.beginStructure();
  application << bus.baseService()
              << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
  application.endStructure();
  change << QStringLiteral("accessible-name") << 0 << 0
         << QVariant::fromValue(QDBusVariant(window->text(QAccessible::Name)))
         << QVariant::fromValue(application);
  bus.send(change);
}

void announceText(QWidget* control, const QString& text) {
  if (!QAccessible::isActive() || text.isEmpty()) return;
  QWidget* window = control->window();
  // A reader speaks a notice as it is shown, as Orca does a desktop's
  // notification; a text changed outside the focus it would leave unsaid.
  NoticeWidget* notice = noticeOf(window);
  notice->text = text;
  QAccessibleEvent shown(notice, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace otboy::qt
