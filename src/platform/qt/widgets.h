#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QRect>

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  // A grey (third state) box becomes ticked; otherwise the click toggles.
  void nextCheckState() override;
};

}  // namespace otboy::qt
