// SPDX-License-Identifier: MIT
// What a screen reader reads of a field's text, and what the program keeps of
// Qt's own accessibility notes out of its trail.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "main_window/form1.h"
#include "media_window/formnew.h"
#include "qt_test_support.h"

namespace otboy::qt {
namespace {

using test::theToolkit;
using test::widget;

// The field as Orca reads it: run by run of text attributes, from the start.
QString readRunByRun(QAccessibleTextInterface* text) {
  QString read;
  int offset = 0;
  // For "Отключенно" reported as a single run, the first pass reads 0 to 10, offset becomes 10 and
  // the loop ends. Letters the interface leaves out of its runs or its count would be missing from
  // the result.
  while (offset < text->characterCount()) {
    int start = 0;
    int end = 0;
    text->attributes(offset, &start, &end);
    // A run may begin before offset; starting at the later of the two keeps letters already read
    // from being read twice.
    read += text->text(std::max(start, offset), end);
    // Moves on by at least one character, so a run whose end is not past offset cannot hold the
    // loop for ever.
    offset = std::max(end, offset + 1);
  }
  return read;
}

TEST(ScreenReaderText, EveryFieldIsReadToItsLastLetter) {
  auto main = theToolkit().createWindow(Form1::design());
  auto media = theToolkit().createWindow(Formnew::design());
  struct Case {
    toolkit::Window& window;
    const char* field;
    const char* text;
  };
  // The one-character ":" is the shortest case, where a run ending one letter early would leave
  // nothing to read.
  for (const Case& c : {Case{*main, "Text1", "Отключенно"}, Case{*main, "Text1", ":"},
                        Case{*media, "Text1", "play /home/u/Будильник.wav"}}) {
    SCOPED_TRACE(c.text);
    c.window.textBox(c.field).setText(c.text);
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(widget<QLineEdit>(c.window, c.field));
    ASSERT_NE(field, nullptr);
    QAccessibleTextInterface* text = field->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(readRunByRun(text).toStdString(), c.text);
    EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), c.text);
    EXPECT_EQ(field->text(QAccessible::Value).toStdString(), c.text);
  }
}

TEST(ScreenReaderText, TheDriveListIsReadWithTheDriveItShows) {
  auto media = theToolkit().createWindow(Formnew::design());
  auto* combo = widget<QComboBox>(*media, "Drive1");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::ComboBox);
  // A reader without a chosen item to ask reads the list's text: the drive shown.
  QAccessibleTextInterface* text = list->textInterface();
  ASSERT_NE(text, nullptr);
  // With no drive shown, the comparisons below could pass on two empty strings.
  ASSERT_FALSE(combo->currentText().isEmpty());
  EXPECT_EQ(readRunByRun(text).toStdString(), combo->currentText().toStdString());
  EXPECT_EQ(list->text(QAccessible::Value).toStdString(), combo->currentText().toStdString());
  EXPECT_EQ(list->text(QAccessible::Name).toStdString(), "Диск");
  EXPECT_TRUE(list->state().expandable);
  ASSERT_NE(list->actionInterface(), nullptr);
  EXPECT_TRUE(list->actionInterface()->actionNames().contains(
      QAccessibleActionInterface::showMenuAction()));
}

TEST(ScreenReaderText, TypingIntoTheFieldIsTheUsersTyping) {
  auto main = theToolkit().createWindow(Form1::design());
  QAccessibleInterface* field =
      QAccessible::queryAccessibleInterface(widget<QLineEdit>(*main, "Text1"));
  ASSERT_NE(field->editableTextInterface(), nullptr);
  // Replaces the characters from 0 up to 1. The result is exactly "03:45" because the field starts
  // with no more than one character.
  field->editableTextInterface()->replaceText(0, 1, QStringLiteral("03:45"));
  EXPECT_EQ(main->textBox("Text1").text(), "03:45");
  EXPECT_TRUE(field->state().editable);
}

// What the program writes to standard error while `write` runs.
template <class F>
std::string standardErrorOf(F write) {
  // Empties the buffer while descriptor 2 still leads to the old place, so earlier output does not
  // land in the file.
  std::fflush(stderr);
  // An array, not a pointer to a literal: mkstemp writes the chosen name over the X's.
  char path[] = "/tmp/otboy-stderr-XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(2);
  dup2(file, 2);
  write();
  // Must come before descriptor 2 is put back, or text still buffered would miss the file.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::stringstream read;
  read << in.rdbuf();
  unlink(path);
  return read.str();
}

TEST(ScreenReaderText, QtsAccessibilityNotesStayOutOfTheTrail) {
  // Called for its effect alone: the toolkit has to be up before the two warnings are sent.
  theToolkit();
  // Two messages through the same channel, one to be dropped and one kept, so a filter that
  // swallowed everything would fail as well.
  const std::string written = standardErrorOf([] {
    qWarning("WARNING QAccessibleTable::indexOfChild Fix my children... QAccessible::Client \"\"");
    qWarning("otboy: 03:45 a line of the trail's kind");
  });
  EXPECT_EQ(written.find("Fix my children"), std::string::npos) << written;
  EXPECT_NE(written.find("a line of the trail's kind"), std::string::npos) << written;
}

}  // namespace
}  // namespace otboy::qt
