// SPDX-License-Identifier: MIT
// What a screen reader is told about the real windows' controls: names, roles
// and descriptions. The changes it is sent need a platform with a bridge to the
// reader: the end-to-end case "a11y" hears them over AT-SPI.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QTest>
#include <string>
#include <vector>

#include "main_window/form1.h"
#include "media_window/formnew.h"
#include "qt_test_support.h"

namespace otboy::qt {
namespace {

using test::theToolkit;
using test::widget;

struct Told {
  std::string control;
  QAccessible::Role role;
  QString name;
  QString description;
};

QString labelOf(QAccessibleInterface* control) {
  const auto labels = control->relations(QAccessible::Label);
  return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

void expectTold(toolkit::Window& window, const std::vector<Told>& table) {
  for (const Told& told : table) {
    SCOPED_TRACE(told.control);
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(widget<QWidget>(window, told.control));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), told.role);
    // Qt names a drop-down list by its item on Linux; the reader reads its label.
    const QString name =
        told.role == QAccessible::ComboBox ? labelOf(control) : control->text(QAccessible::Name);
    EXPECT_EQ(name.toStdString(), told.name.toStdString());
    EXPECT_EQ(control->text(QAccessible::Description).toStdString(),
              told.description.toStdString());
  }
}

TEST(ScreenReaderNames, MainWindowFromItsOwnTexts) {
  auto window = theToolkit().createWindow(Form1::design());
  QAccessibleInterface* form = QAccessible::queryAccessibleInterface(widgetOf(*window));
  EXPECT_EQ(form->role(), QAccessible::Window);
  EXPECT_EQ(form->text(QAccessible::Name).toStdString(), "Exit   Internet>Windows");
  expectTold(*window,
             {
                 {"Frame1", QAccessible::Grouping, "Время", ""},
                 {"Text1", QAccessible::EditableText, "Время", "Вводить в формате (03:45)"},
                 {"Frame2", QAccessible::Grouping, "Опции", ""},
                 {"Check1", QAccessible::CheckBox, "Рассоединение с интернетом", ""},
                 {"Check2", QAccessible::CheckBox, "Выход из Windows", ""},
                 {"Check3", QAccessible::CheckBox, "Будильник", ""},
                 {"Command1", QAccessible::Button, "Выбор файла будильника", ""},
                 {"Frame3", QAccessible::Grouping, "Установка", ""},
                 {"Command2", QAccessible::Button, "OK", ""},
             });
  // The options sit inside their group, as a reader announces them.
  QAccessibleInterface* option =
      QAccessible::queryAccessibleInterface(widget<QWidget>(*window, "Check1"));
  EXPECT_EQ(option->parent()->text(QAccessible::Name).toStdString(), "Опции");
  // OK's access key, as a reader tells it.
  QAccessibleInterface* ok =
      QAccessible::queryAccessibleInterface(widget<QWidget>(*window, "Command2"));
  ASSERT_NE(ok->actionInterface(), nullptr);
  const QStringList keys =
      ok->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(keys, QStringList{"Alt+O"});
}

TEST(ScreenReaderNames, MediaWindowFromItsOwnTextsAndTheNewNames) {
  auto window = theToolkit().createWindow(Formnew::design());
  QAccessibleInterface* form = QAccessible::queryAccessibleInterface(widgetOf(*window));
  EXPECT_EQ(form->role(), QAccessible::Window);
  EXPECT_EQ(form->text(QAccessible::Name).toStdString(), "Avi \\ MP3");
  expectTold(*window, {
                          {"Drive1", QAccessible::ComboBox, "Диск", ""},
                          {"Dir1", QAccessible::List, "Папка", ""},
                          {"File1", QAccessible::List, "Файл", ""},
                          {"Text1", QAccessible::EditableText, "Команда", ""},
                          {"Command1", QAccessible::Button, "PLAY", ""},
                          {"Command3", QAccessible::Button, "PAUSE", ""},
                          {"Command2", QAccessible::Button, "STOP", ""},
                          {"Command4", QAccessible::Button, "COPI", ""},
                      });
}

TEST(ScreenReaderActions, AReadersToggleIsTheUsersClick) {
  // A reader (or voice control) ticks «Будильник» by its action, not by a key.
  auto window = theToolkit().createWindow(Form1::design());
  toolkit::CheckBox& check = window->checkBox("Check3");
  std::vector<int16_t> seen;
  check.click.handler = [&] { seen.push_back(check.value()); };
  QAccessibleInterface* box =
      QAccessible::queryAccessibleInterface(widget<QWidget>(*window, "Check3"));
  ASSERT_NE(box->actionInterface(), nullptr);
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
  test::processEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(seen, std::vector<int16_t>{1});
  // The program's own change raises its one Click, no more.
  check.setValue(0);
  test::processEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 0}));
}

TEST(ScreenReaderNames, NothingShownChanges) {
  // The drive list's label is for readers alone.
  auto window = theToolkit().createWindow(Formnew::design());
  window->setVisible(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widgetOf(*window)));
  for (QWidget* child : widgetOf(*window)->findChildren<QWidget*>()) {
    if (child->objectName().isEmpty() && !child->isWindow() &&
        child->parentWidget() == widgetOf(*window)) {
      EXPECT_FALSE(child->isVisible()) << child->metaObject()->className();
    }
  }
  EXPECT_EQ(widget<QComboBox>(*window, "Drive1")->accessibleName().toStdString(), "Диск");
  window->setVisible(false);
}

}  // namespace
}  // namespace otboy::qt
