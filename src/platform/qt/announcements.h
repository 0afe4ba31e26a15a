// SPDX-License-Identifier: MIT
#pragma once

class QString;
class QWidget;

namespace otboy::qt {

// Tells a screen reader the window's new name, as the reader expects it.
void announceNewCaption(QWidget* form);

// Reads `text` out to a screen reader as a notice of the window that holds
// `control`: what the program wrote into a field, which a reader would not
// speak unasked.
void announceText(QWidget* control, const QString& text);

// Keeps Qt's notes on its own accessibility code ("QAccessibleTable::indexOfChild
// Fix my children") off standard error, which is the program's trail.
void keepAccessibilityNotesOutOfTrail();

}  // namespace otboy::qt
