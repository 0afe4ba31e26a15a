#include "platform/qt/widgets.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace otboy::qt {

namespace {
// Between box and caption, as narrow as a classic check box has it.
constexpr int kCaptionGap = 4;
}  // namespace

QRect FrameBox::captionRect() const {
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
}

QRect CheckBoxWidget::indicatorRect() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  box.moveTopLeft(QPoint(0, (height() - box.height()) / 2));
  return box;
}

QRect CheckBoxWidget::captionRect() const {
  const int left = indicatorRect().right() + 1 + kCaptionGap;
  return QRect(left, 0, width() - left, height());
}

void CheckBoxWidget::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);

  QStyleOptionButton box = option;
  box.rect = indicatorRect();
  box.text.clear();
  painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

  const QRect caption = captionRect();
  int flags = kCaptionFlags;
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
    flags |= Qt::TextHideMnemonic;
  }
  painter.drawItemText(caption, flags, option.palette, isEnabled(), text(), QPalette::WindowText);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()
                     ->itemTextRect(fontMetrics(), caption, flags, isEnabled(), text())
                     .adjusted(-1, 0, 1, 0) &
                 rect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void CheckBoxWidget::nextCheckState() {
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace otboy::qt
