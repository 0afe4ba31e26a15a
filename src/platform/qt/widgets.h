// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

#include "platform/toolkit.h"

class QAbstractItemView;

namespace otboy::qt {

// A frame: its children are placed from its outer top-left corner, caption
// area included.
class FrameBox final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  // Where the style draws the caption.
  QRect captionRect() const;
};

// A check box whose caption wraps onto further lines when it is longer than
// the control, and whose whole area, caption included, takes the click.
class CheckBoxWidget final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  // The box is centred vertically at the left; the caption fills the rest.
  QRect indicatorRect() const;
  QRect captionRect() const;
  static constexpr int kCaptionFlags =
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  // The program's own change: no `clicked` from it.
  void setStateFromProgram(Qt::CheckState state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  // A grey (third state) box becomes ticked; otherwise the click toggles.
  void nextCheckState() override;
  // A screen reader's "toggle" changes the state without a click: it is
  // the user's click all the same, so `clicked` follows.
  void checkStateSet() override;

 private:
  bool ownChange_ = false;  // a click or the program is changing the state
};

// A push button that Enter presses as well as Space, as Windows users expect
// of the focused button.
class PushButtonWidget final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A one-line text box whose whole text is selected when it takes the focus
// from the keyboard or as its window opens, and also by a click while it still
// holds its initial text: typing then replaces the text in place of adding to it.
class TextBoxWidget final : public QLineEdit {
 public:
  TextBoxWidget(const QString& initialText, QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString initialText_;
  bool selectOnPress_ = false;
};

// What a screen reader reads for a control: the design's name for it where it
// gives one; else a frame and a control by their captions, and a text box in a
// frame by the frame's caption. Blanks around a caption are not read.
void nameForScreenReaders(QWidget* widget, const toolkit::ControlDesign& design);

// A screen reader takes the program's windows for windows (not for panes of some
// other window). Installed once, before the first window is asked about.
void announceFormsAsWindows();

// Draws the focus mark of a list that has the focus: around its current row,
// or its first row while none is current, or inside its frame while it is empty.
// Called after the list has painted itself.
void paintListFocus(QAbstractItemView* view);

}  // namespace otboy::qt
