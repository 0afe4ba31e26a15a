// SPDX-License-Identifier: MIT
#include "platform/qt/widgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QWindow>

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
  ownChange_ = true;
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  ownChange_ = false;
}

void CheckBoxWidget::setStateFromProgram(Qt::CheckState state) {
  ownChange_ = true;
  setCheckState(state);
  ownChange_ = false;
}

void CheckBoxWidget::checkStateSet() {
  QCheckBox::checkStateSet();
  if (ownChange_) return;
  // Once the reader's request is over, as a click comes after the box has changed.
  QPointer<CheckBoxWidget> self = this;
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) emit self->clicked(self->isChecked());
      },
      Qt::QueuedConnection);
}

void PushButtonWidget::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier) {
    // One press per key stroke, not one per repeat of a held key.
    if (!event->isAutoRepeat() && isEnabled()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TextBoxWidget::TextBoxWidget(const QString& initialText, QWidget* parent)
    : QLineEdit(initialText, parent), initialText_(initialText) {}

void TextBoxWidget::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (event->reason() == Qt::MouseFocusReason) {
    // The press that follows would put the caret where it landed.
    selectOnPress_ = !initialText_.isEmpty() && text() == initialText_;
  } else if (event->reason() != Qt::PopupFocusReason) {
    selectAll();
  }
}

void TextBoxWidget::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (selectOnPress_) selectAll();
  selectOnPress_ = false;
}

void nameForScreenReaders(QWidget* widget, const toolkit::ControlDesign& design) {
  QString name = QString::fromStdString(design.accessibleName);
  if (name.isEmpty() && design.kind == toolkit::ControlKind::Frame) {
    name = QString::fromStdString(design.caption).trimmed();
  }
  if (name.isEmpty() && design.kind == toolkit::ControlKind::TextBox) {
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget->parentWidget())) {
      name = frame->title().trimmed();
    }
  }
  // Otherwise Qt names a button or check box by its caption, without the "&".
  if (name.isEmpty()) return;
  widget->setAccessibleName(name);
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    // Qt calls a drop-down list by its chosen item here; a reader says what the
    // list is from the label it is labelled by, which is not shown.
    auto* label = new QLabel(name, widget->parentWidget());
    label->setBuddy(list);
    label->hide();
  }
}

namespace {
// A form is a window for a reader, called by its caption also while it is
// minimised (Qt would then call it by its icon text, which it has none of).
class FormAccessible final : public QAccessibleWidget {
 public:
  explicit FormAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
  QString text(QAccessible::Text t) const override {
    const QWindow* shown = widget()->windowHandle();
    if (t == QAccessible::Name && shown && widget()->accessibleName().isEmpty()) {
      return shown->title();
    }
    return QAccessibleWidget::text(t);
  }
};

// A text box as a reader reads it. Qt 6.4's own one gives each character a run
// of text attributes that ends before it, and Orca, which reads a field run by
// run, then drops its last letter ("Отключенн"): here the one run spans the text.
class TextBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
 public:
  explicit TextBoxAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return edit()->text();
    return QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t != QAccessible::Value) {
      QAccessibleWidget::setText(t, text);
      return;
    }
    edit()->setText(text);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit()->isReadOnly();
    state.readOnly = edit()->isReadOnly();
    state.selectableText = true;
    return state;
  }

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = *start + static_cast<int>(edit()->selectedText().size());
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { edit()->deselect(); }
  void setSelection(int, int start, int end) override { edit()->setSelection(start, end - start); }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    if (start < 0 || end < start) return {};
    return edit()->text().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = edit()->displayText();
    const QFontMetrics metrics = edit()->fontMetrics();
    const QRect area = edit()->contentsRect().marginsRemoved(edit()->textMargins());
    int left = area.left();
    if (edit()->alignment() & Qt::AlignHCenter) {
      left += (area.width() - metrics.horizontalAdvance(shown)) / 2;
    } else if (edit()->alignment() & Qt::AlignRight) {
      left += area.width() - metrics.horizontalAdvance(shown);
    }
    left += metrics.horizontalAdvance(shown.left(offset));
    const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 0;
    const QRect box(left, area.top() + (area.height() - metrics.height()) / 2, width,
                    metrics.height());
    return QRect(edit()->mapToGlobal(box.topLeft()), box.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int end) override {
    edit()->setCursorPosition(end);
    edit()->setCursorPosition(start);
  }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // QAccessibleEditableTextInterface
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    QString now = edit()->text();
    edit()->setText(now.replace(start, end - start, text));
  }

 private:
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

// A drop-down list as a reader reads it: by its label, and with the item it
// shows as its text. Qt 6.4 tells AT-SPI of no selection, so Orca finds no
// chosen item in Qt's own one and reads the list without its value ("Диск combo
// box"); a list with a text of its own Orca reads by that text.
class DropDownAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit DropDownAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return list()->currentText();
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return list()->currentText();
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = list()->view() && list()->view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
  }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) {
      list()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  // QAccessibleTextInterface: the shown item, read only.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    if (start < 0 || end < start) return {};
    return list()->currentText().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(list()->currentText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  if (auto* edit = dynamic_cast<TextBoxWidget*>(object)) return new TextBoxAccessible(edit);
  if (auto* list = qobject_cast<QComboBox*>(object)) return new DropDownAccessible(list);
  // A form is a plain QWidget that is a window; Qt would call it a client area.
  if (className != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (!widget->isWindow()) return nullptr;
  return new FormAccessible(widget);
}
}  // namespace

void announceFormsAsWindows() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFor);
    return true;
  }();
  (void)installed;
}

void paintListFocus(QAbstractItemView* view) {
  if (!view->hasFocus() || !view->model()) return;
  QModelIndex at = view->currentIndex();
  if (!at.isValid() && view->model()->rowCount() > 0) at = view->model()->index(0, 0);
  QRect mark =
      at.isValid() ? view->visualRect(at) : view->viewport()->rect().adjusted(1, 1, -1, -1);
  mark &= view->viewport()->rect();
  if (mark.isEmpty()) return;
  QPainter painter(view->viewport());
  QStyleOptionFocusRect focus;
  focus.initFrom(view);
  // Shown also when the list took the focus by a click: a list has no other mark of it.
  focus.state |= QStyle::State_KeyboardFocusChange;
  focus.rect = mark;
  focus.backgroundColor = view->palette().color(QPalette::Base);
  view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, view);
}

}  // namespace otboy::qt
