// SPDX-License-Identifier: MIT
// The floor the whole-process figures are measured against: the least a Qt 6
// Widgets program with the same controls costs. One window with the main
// window's three frames (their captions blue), a line edit, three check boxes,
// two buttons and a 15 s timer; OK minimises the window and starts the timer,
// which compares the time with the typed text, so it is armed exactly as the
// real program is. The picture button has no picture: the floor has no images
// of its own, so decoding the program's icons is the program's cost.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {

QGroupBox* frame(const QString& caption, int x, int y, int width, int height, bool blue,
                 QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  box->setGeometry(x, y, width, height);
  if (blue) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    box->setPalette(palette);
  }
  return box;
}

// The caption's colour is the frame's own: what it holds keeps the usual one.
template <typename Control>
Control* inside(Control* control) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText,
                   QApplication::palette(control).color(QPalette::WindowText));
  control->setPalette(palette);
  return control;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  QWidget window;
  window.setWindowTitle(QStringLiteral("otboy bench floor"));
  window.resize(319, 143);

  // Where the real main window has its controls, so one click or key works for both.
  QGroupBox* time = frame(QStringLiteral("Время "), 8, 0, 121, 49, true, &window);
  QGroupBox* options = frame(QStringLiteral("Опции"), 136, 0, 177, 137, true, &window);
  QGroupBox* setting = frame(QStringLiteral("Установка"), 8, 56, 121, 81, false, &window);
  auto* text = inside(new QLineEdit(QStringLiteral(":"), time));
  text->setGeometry(8, 16, 105, 21);
  text->setAlignment(Qt::AlignCenter);
  auto* option1 = inside(new QCheckBox(QStringLiteral("Рассоединение с интернетом"), options));
  option1->setGeometry(8, 16, 113, 33);
  auto* option2 = inside(new QCheckBox(QStringLiteral("Выход из Windows"), options));
  option2->setGeometry(8, 64, 121, 17);
  auto* option3 = inside(new QCheckBox(QStringLiteral("Будильник"), options));
  option3->setGeometry(8, 104, 89, 17);
  auto* picture = inside(new QPushButton(options));
  picture->setGeometry(128, 88, 41, 41);
  auto* ok = new QPushButton(QStringLiteral("&OK"), setting);
  ok->setGeometry(8, 16, 105, 57);
  text->setFocus();

  QTimer timer;
  timer.setInterval(15000);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QTime::currentTime().toString(QStringLiteral("hh:mm")) == text->text()) {
      window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
      timer.stop();
    }
  });
  QObject::connect(ok, &QPushButton::clicked, [&] {
    // Cyrillic as the program's caption is: not Latin-1, so Qt writes it the same way.
    window.setWindowTitle(QStringLiteral("otboy bench floor armed: Установлено на ") +
                          text->text());
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    timer.start();
  });

  window.show();
  return QApplication::exec();
}
