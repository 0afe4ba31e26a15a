// SPDX-License-Identifier: MIT
// The floor the whole-process figures are measured against: the least a Qt 6
// Widgets program with the same controls costs. One window with a line edit,
// three check boxes, a button and a 15 s timer; the button minimises the
// window and starts the timer, which compares the time with the typed text,
// so it is armed exactly as the real program is.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  QWidget window;
  window.setWindowTitle(QStringLiteral("otboy bench floor"));
  window.resize(319, 143);

  // Where the real main window has its controls, so one click or key works for both.
  auto* text = new QLineEdit(QStringLiteral(":"), &window);
  text->setGeometry(16, 16, 105, 21);
  auto* option1 = new QCheckBox(QStringLiteral("Рассоединение с интернетом"), &window);
  option1->setGeometry(144, 16, 113, 33);
  auto* option2 = new QCheckBox(QStringLiteral("Выход из Windows"), &window);
  option2->setGeometry(144, 64, 121, 17);
  auto* option3 = new QCheckBox(QStringLiteral("Будильник"), &window);
  option3->setGeometry(144, 104, 89, 17);
  auto* ok = new QPushButton(QStringLiteral("&OK"), &window);
  ok->setGeometry(16, 72, 105, 57);

  QTimer timer;
  timer.setInterval(15000);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QTime::currentTime().toString(QStringLiteral("hh:mm")) == text->text()) {
      window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
      timer.stop();
    }
  });
  QObject::connect(ok, &QPushButton::clicked, [&] {
    window.setWindowTitle(QStringLiteral("otboy bench floor armed ") + text->text());
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    timer.start();
  });

  window.show();
  return QApplication::exec();
}
