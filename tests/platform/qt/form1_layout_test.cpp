// SPDX-License-Identifier: MIT
// The real main window in this toolkit: every caption is readable in full.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "main_window/form1.h"
#include "platform/qt/twips.h"
#include "platform/qt/widgets.h"
#include "qt_test_support.h"

namespace otboy::qt {
namespace {

using test::theToolkit;
using test::widget;
using toolkit::ControlKind;

// Creates the real main window from its design and measures the controls with the font and style
// they actually have. They must lie inside their parent, keep clear of their siblings and have
// room for their captions, less the margins their kind of control loses. Wrapped check box
// captions are laid out with the widget's own flags, and their height divided by the line spacing
// gives the number of lines.
int lines(const QFontMetrics& metrics, const QRect& box, const QString& text) {
  const QRect needed = metrics.boundingRect(box, CheckBoxWidget::kCaptionFlags, text);
  return needed.height() / metrics.lineSpacing();
}

TEST(Form1Layout, EveryCaptionFitsItsControl) {
  // Designs are in twips, 1440 to the inch, so 15 to the pixel means 96 pixels to the inch. At
  // another scale the same captions would meet boxes of other sizes.
  ASSERT_EQ(twipsPerPixel(), 15.0);
  const toolkit::WindowDesign design = Form1::design();
  auto window = theToolkit().createWindow(design);
  QWidget* form = widgetOf(*window);
  ASSERT_TRUE(QFontInfo(form->font()).family().startsWith("DejaVu Sans"))
      << "the sizes are checked with DejaVu Sans";

  for (const toolkit::ControlDesign& control : design.controls) {
    if (control.kind == ControlKind::Timer) continue;
    SCOPED_TRACE(control.name);
    auto* w = widget<QWidget>(*window, control.name);
    // Geometry is relative to the parent, so a control inside a frame is held against that frame
    // and not the whole form.
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()));
    // The children may include objects that are no widgets, for which the cast gives null, and
    // separate windows such as popups, which may lie over anything.
    for (QObject* other : w->parentWidget()->children()) {
      auto* sibling = qobject_cast<QWidget*>(other);
      if (sibling && sibling != w && !sibling->isWindow()) {
        EXPECT_FALSE(sibling->geometry().intersects(w->geometry()))
            << sibling->objectName().toStdString();
      }
    }
    const QFontMetrics metrics(w->font());
    const QString caption = QString::fromStdString(control.caption);
    const int frameWidth = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);

    switch (control.kind) {
      case ControlKind::Frame: {
        // The cast rests on the design's kind: a Frame is built as a FrameBox.
        const QRect title = static_cast<FrameBox*>(w)->captionRect();
        EXPECT_TRUE(w->rect().contains(title));
        // Direct children only, since deeper ones have coordinates that do not start at this
        // frame.
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          EXPECT_GT(child->y(), title.bottom()) << child->objectName().toStdString();
        }
        const bool blue = control.captionColor.has_value();
        // Compares two booleans, so it holds both ways: a frame with a caption colour is blue, one
        // without is not.
        EXPECT_EQ(w->palette().color(QPalette::WindowText) == QColor(0, 0, 255), blue);
        break;
      }
      case ControlKind::TextBox:
        // The frame is drawn on both sides, hence twice its width off the height and the width.
        EXPECT_GE(w->height() - 2 * frameWidth, metrics.height());
        EXPECT_LE(metrics.horizontalAdvance(caption), w->width() - 2 * frameWidth);
        break;
      case ControlKind::CheckBox: {
        auto* box = static_cast<CheckBoxWidget*>(w);
        const QRect room = box->captionRect();
        // A caption that does not fit gives a rectangle reaching beyond the room, and the check
        // fails.
        EXPECT_TRUE(
            room.contains(metrics.boundingRect(room, CheckBoxWidget::kCaptionFlags, caption)));
        // Check1's caption is the one that wraps, onto two lines.
        EXPECT_EQ(lines(metrics, room, caption), control.name == "Check1" ? 2 : 1);
        EXPECT_TRUE(box->rect().contains(box->indicatorRect()));
        EXPECT_NE(box->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        break;
      }
      case ControlKind::PushButton: {
        auto* button = static_cast<QPushButton*>(w);
        // A button with a picture carries no text, so its icon is measured instead.
        if (control.picture) {
          EXPECT_TRUE(button->text().isEmpty());
          EXPECT_LE(button->iconSize().width(), button->width() - 2 * frameWidth);
        } else {
          EXPECT_EQ(button->text(), caption);
          const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin);
          // The "&" marks the access key and is not drawn, so it must not count. The removal works
          // on a copy, as remove() changes the string itself.
          EXPECT_LE(metrics.horizontalAdvance(QString(caption).remove('&')) + 2 * margin,
                    w->width());
          EXPECT_LE(metrics.height() + 2 * frameWidth, w->height());
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace
}  // namespace otboy::qt
