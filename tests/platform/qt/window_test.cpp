// SPDX-License-Identifier: MIT
// The Qt toolkit's windows and controls as the program's logic relies on them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <tuple>
#include <vector>

#include "platform/qt/twips.h"
#include "platform/qt/widgets.h"
#include "platform/toolkit_contract.h"
#include "platform/toolkit_designs.h"
#include "qt_test_support.h"

namespace otboy::qt {
namespace {

using namespace std::chrono_literals;
using ::otboy::test::testDesign;
using test::processEventsFor;
using test::theToolkit;
using test::waitUntil;
using test::widget;
using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::WindowState;

// How a user and the screen meet the Qt toolkit, for the toolkit's contract.
struct QtDriver {
  using Watch = QPointer<QWidget>;
  static toolkit::Toolkit& toolkit() { return theToolkit(); }
  static void show(toolkit::Window& window) {
    window.setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widgetOf(window)));
  }
  static void click(toolkit::Window& window, const std::string& name) {
    // findChild gives null when no CheckBoxWidget has this name, and the name is then looked up as
    // a push button, which throws if there is none either.
    if (auto* box = widgetOf(window)->findChild<CheckBoxWidget*>(QString::fromStdString(name))) {
      QTest::mouseClick(box, Qt::LeftButton, {}, box->indicatorRect().center());
    } else {
      QTest::mouseClick(widget<QPushButton>(window, name), Qt::LeftButton);
    }
  }
  // close() sends the widget a close event, as the title bar's close box does. The handler may
  // destroy the window meanwhile, so nothing here touches it afterwards.
  static void pressCloseBox(toolkit::Window& window) { widgetOf(window)->close(); }
  static bool ticked(toolkit::Window& window, const std::string& name) {
    return widget<QCheckBox>(window, name)->isChecked();
  }
  static bool enabled(toolkit::Window& window, const std::string& name) {
    return widget<QWidget>(window, name)->isEnabled();
  }
  static bool onScreen(toolkit::Window& window) { return widgetOf(window)->isVisible(); }
  static bool iconic(toolkit::Window& window) { return widgetOf(window)->isMinimized(); }
  static std::string captionShown(toolkit::Window& window) {
    return widgetOf(window)->windowTitle().toStdString();
  }
  // The QPointer turns null by itself when the widget is deleted, so a watch may be read after its
  // window is gone.
  static Watch watch(toolkit::Window& window) { return widgetOf(window); }
  static bool shown(const Watch& watch) { return watch && watch->isVisible(); }
  static bool destroyed(const Watch& watch) {
    // A widget released with deleteLater lives until its DeferredDelete event is handled. Sending
    // those events now, for all receivers, lets isNull tell the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watch.isNull();
  }
  // The qualified name is needed: a plain waitUntil would find this member and call itself without
  // end.
  static bool waitUntil(const std::function<bool()>& done) { return test::waitUntil(done); }
  static void processEventsFor(std::chrono::milliseconds duration) {
    test::processEventsFor(duration);
  }
};

}  // namespace
}  // namespace otboy::qt

namespace otboy::test {
// The macro uses names that the contract's registration declared in otboy::test, so it has to
// stand in that namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(QtToolkitContract, ToolkitContract, ::otboy::qt::QtDriver);
}  // namespace otboy::test

namespace otboy::qt {
namespace {

// Gives each test its own window from testDesign, not yet shown. Tests that need real focus,
// clicks or a frame call show() first.
class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pixel numbers below hold only at 15 twips per pixel. A failed assertion here makes
    // GoogleTest skip the test body.
    ASSERT_EQ(twipsPerPixel(), 15.0) << "these cases expect 96 DPI";
    window = theToolkit().createWindow(testDesign());
    form = widgetOf(*window);
  }
  void show() {
    window->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }

  std::unique_ptr<toolkit::Window> window;
  // Borrowed from window, and valid only as long as window lives.
  QWidget* form = nullptr;
};

// A twip is 1/1440 inch, so 96 DPI gives 1440 / 96 = 15 twips per pixel and 144 DPI gives 10.
TEST(Twips, ConvertByLogicalDpi) {
  EXPECT_EQ(twipsPerPixelAt(96), 15.0);
  EXPECT_EQ(twipsPerPixelAt(144), 10.0);
  struct Case {
    toolkit::Twips twips;
    double perPixel;
    int pixels;
  };
  // Pixels are rounded to the nearest, not cut off: 615 / 10 = 61.5 gives 62, 7 / 15 = 0.47 gives
  // 0 and 8 / 15 = 0.53 gives 1.
  for (const Case& c : {Case{4785, 15, 319}, Case{120, 15, 8}, Case{-150, 15, -10},
                        Case{615, 10, 62}, Case{7, 15, 0}, Case{8, 15, 1}}) {
    EXPECT_EQ(toPixels(c.twips, c.perPixel), c.pixels) << c.twips << " at " << c.perPixel;
  }
  EXPECT_EQ(toTwips(319, 15), 4785.0f);
}

TEST_F(QtWindowTest, SizesAndPlacesInTwips) {
  EXPECT_EQ(window->width(), 4785.0f);  // not shown: the frame is the client area
  EXPECT_EQ(window->height(), 2145.0f);
  // 4785 / 15 = 319 and 2145 / 15 = 143.
  EXPECT_EQ(form->size(), QSize(319, 143));
  EXPECT_EQ(widget<QWidget>(*window, "Check1")->geometry(), QRect(8, 16, 113, 33));
  EXPECT_EQ(widget<QWidget>(*window, "Command1")->geometry(), QRect(193, 16, 105, 57));

  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // The whole screen counts, not only the part that panels leave free.
  EXPECT_EQ(theToolkit().screenWidth(), static_cast<float>(screen.width() * 15));
  EXPECT_EQ(theToolkit().screenHeight(), static_cast<float>(screen.height() * 15));

  // A hidden window must give back the place it was set to, even one 10 pixels above the screen's
  // top edge.
  window->setTop(-150);
  window->setLeft(1500);
  EXPECT_EQ(window->top(), -150.0f);
  EXPECT_EQ(window->left(), 1500.0f);

  show();
  window->setTop(600);
  window->setLeft(900);
  EXPECT_EQ(window->top(), 600.0f);  // the outer frame's corner
  EXPECT_EQ(window->left(), 900.0f);
  // 900 / 15 = 60 across and 600 / 15 = 40 down.
  EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(60, 40));
  EXPECT_EQ(form->size(), QSize(319, 143));
  // Once shown, the width takes in the system's frame, whose thickness varies. The test therefore
  // compares with frameGeometry and otherwise asks only that the size is no less than the client
  // area.
  EXPECT_EQ(window->width(), static_cast<float>(form->frameGeometry().width() * 15));
  EXPECT_GE(window->width(), 4785.0f);
  EXPECT_GE(window->height(), 2145.0f);
}

TEST_F(QtWindowTest, ACheckBoxCaptionOnItsSecondLineTakesTheClickToo) {
  show();
  toolkit::CheckBox& check = window->checkBox("Check1");
  std::vector<int16_t> seen;
  // Recording the value at each click checks two things at once: how many clicks came, and that
  // the box had changed before the handler ran.
  check.click.handler = [&] { seen.push_back(check.value()); };
  auto* box = widget<CheckBoxWidget>(*window, "Check1");
  const QRect caption = box->captionRect();
  // Three pixels above the caption's bottom edge lies on its last line, away from the indicator
  // that QtDriver::click aims at.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(caption.left() + 10, caption.bottom() - 3));
  EXPECT_EQ(seen, std::vector<int16_t>{1});
  EXPECT_EQ(check.value(), 1);
}

TEST_F(QtWindowTest, FocusFollowsTabIndex) {
  QWidget* text = widget<QLineEdit>(*window, "Text1");
  EXPECT_EQ(form->focusWidget(), text);  // the lowest tab index, waiting for the window to open
  std::vector<QString> order;
  // The focus chain is a ring, so the walk ends when it is back at Text1, which is itself left out
  // of the order. The chain also holds widgets that Tab passes over, hence the policy check.
  for (QWidget* w = text->nextInFocusChain(); w != text; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"Check1", "Command1"}));
  EXPECT_EQ(widget<QGroupBox>(*window, "Frame1")->focusPolicy(), Qt::NoFocus);
}

// A window with controls made in an order that is neither their Tab order nor a turn of
// it, one out of the order and one disabled.
toolkit::WindowDesign madeOutOfTabOrder() {
  // Only the window's own settings are kept from testDesign; its controls are replaced at the end.
  toolkit::WindowDesign d = testDesign();
  // Tops are 400 twips apart and heights 300, so the controls do not overlap.
  const auto at = [](toolkit::Twips top) {
    return ControlDesign{.left = 120, .top = top, .width = 1000, .height = 300};
  };
  ControlDesign check2 = at(0), command1 = at(400), check1 = at(800), text1 = at(1200),
                skipped = at(1600), disabled = at(2000);
  check2.name = "Check2", check2.kind = ControlKind::CheckBox, check2.tabIndex = 3;
  command1.name = "Command1", command1.kind = ControlKind::PushButton, command1.tabIndex = 4;
  check1.name = "Check1", check1.kind = ControlKind::CheckBox, check1.tabIndex = 2;
  text1.name = "Text1", text1.kind = ControlKind::TextBox, text1.tabIndex = 1;
  // The index -1 keeps this button out of the expected ring.
  skipped.name = "Command2", skipped.kind = ControlKind::PushButton, skipped.tabIndex = -1;
  // It has the lowest index but is disabled, so the first focus must pass on to Text1 with index
  // 1.
  disabled.name = "Check3", disabled.kind = ControlKind::CheckBox, disabled.tabIndex = 0;
  disabled.enabled = false;
  // Without the skipped and disabled ones, the indexes are made in the order 3, 4, 2, 1, which no
  // rotation turns into 1, 2, 3, 4.
  d.controls = {check2, command1, skipped, disabled, check1, text1};
  return d;
}

// Each Tab and Shift+Tab a user presses goes where the design's tab indexes say, the first
// step included, round and back; the media window makes its lists after its file list and COPI.
TEST(QtWindowTabOrder, EachTabStepFollowsTheTabIndexesNotTheOrderOfMaking) {
  struct Case {
    const char* name;
    toolkit::WindowDesign design;
    std::vector<QString> ring;  // from the control that has the focus when the window opens
  };
  const std::vector<Case> table = {
      {"made out of order", madeOutOfTabOrder(), {"Text1", "Check1", "Check2", "Command1"}},
      {"the media window",
       ::otboy::test::listsDesign(),
       {"Drive1", "Dir1", "File1", "Text1", "Command1", "Command2", "Command3"}},
  };
  const auto focused = [] {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    auto window = theToolkit().createWindow(c.design);
    QWidget* form = widgetOf(*window);
    window->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Qt reports a focus widget only while one of the application's windows is active, so the test
    // activates this one and waits before it sends keys.
    form->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return focused() == c.ring.front(); })) << focused().toStdString();
    std::vector<QString> forward, back;
    for (size_t step = 1; step <= c.ring.size(); ++step) {
      // Each key goes to the widget that has the focus now, so every step starts where the last
      // one ended. As many steps as the ring has controls lead back to its front.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward.push_back(focused());
    }
    for (size_t step = 1; step <= c.ring.size(); ++step) {
      // Qt reports Shift+Tab as Key_Backtab with the Shift modifier.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      back.push_back(focused());
    }
    // The ring turned by one: from Text1 the steps land on Check1, Check2, Command1 and Text1
    // again.
    std::vector<QString> expectedForward(c.ring.begin() + 1, c.ring.end());
    expectedForward.push_back(c.ring.front());
    EXPECT_EQ(forward, expectedForward);
    // Going back from the front visits the ring in reverse: Command1, Check2, Check1, Text1.
    EXPECT_EQ(back, std::vector<QString>(c.ring.rbegin(), c.ring.rend()));
  }
}

TEST_F(QtWindowTest, EnterAndSpacePressTheFocusedButtonOncePerStroke) {
  show();
  int clicks = 0;
  window->pushButton("Command1").click.handler = [&] { ++clicks; };
  auto* button = widget<QPushButton>(*window, "Command1");
  window->pushButton("Command1").setFocus();
  // Focus arrives through the event loop once the window is active, so it is awaited rather than
  // assumed.
  ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  QTest::keyClick(button, Qt::Key_Enter);  // the keypad's
  EXPECT_EQ(clicks, 2);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(clicks, 3);
  // A press without its release, as when the key is held down. This press makes the fourth click.
  QTest::sendKeyEvent(QTest::Press, button, Qt::Key_Return, QString(), Qt::NoModifier);
  // The last argument marks the event as an auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(button, &repeat);  // a held key repeats: still one press
  EXPECT_EQ(clicks, 4);
  window->pushButton("Command1").setEnabled(false);
  // A disabled button must leave the count at 4.
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(clicks, 4);
}

// Typing right after start, after Tab, or after a click into the untouched field
// replaces its ":" in place of adding to it.
TEST_F(QtWindowTest, TimeFieldTakesTheFocusWithItsTextSelected) {
  show();
  auto* text = widget<QLineEdit>(*window, "Text1");
  form->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return text->hasFocus(); }));
  // Had the text not been selected, the design's ":" would still be in the field beside the typed
  // time.
  QTest::keyClicks(text, "03:45");
  EXPECT_EQ(window->textBox("Text1").text(), "03:45");

  // Tab round to the field again.
  widget<QPushButton>(*window, "Command1")->setFocus(Qt::TabFocusReason);
  // The focus was moved to Command1 first, because setFocus on a widget that already has it brings
  // no new focus event.
  text->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(text, "04:50");
  EXPECT_EQ(window->textBox("Text1").text(), "04:50");

  // A click into the field holding the design's ":" selects it; once it holds a time
  // the user typed, a click only puts the caret.
  for (const auto& [before, selected] : {std::pair{":", ":"}, std::pair{"06:00", ""}}) {
    // The text is set before the focus moves away, so that the click below is what brings the
    // focus back.
    window->textBox("Text1").setText(before);
    widget<QPushButton>(*window, "Command1")->setFocus(Qt::TabFocusReason);
    // The click lands 30 pixels right of the middle, past the short text, which puts the caret at
    // its end.
    QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center() + QPoint(30, 0));
    ASSERT_TRUE(text->hasFocus());
    EXPECT_EQ(text->selectedText(), QString(selected)) << before;
  }
  QTest::keyClicks(text, "7");  // the caret, not a selection: added to the text
  EXPECT_EQ(window->textBox("Text1").text().size(), 6u);
  // The "7" stands last, which shows both that nothing was replaced and where the caret was.
  EXPECT_EQ(window->textBox("Text1").text(), "06:007");
}

TEST_F(QtWindowTest, PictureButtonShowsTheDrawingThatFitsPixelForPixel) {
  toolkit::WindowDesign d = testDesign();
  d.controls.push_back({.name = "Picture",
                        .kind = ControlKind::PushButton,
                        .left = 120,
                        .top = 1200,
                        .width = 615,
                        .height = 615,
                        .tabIndex = 4,
                        .picture = toolkit::Asset::MusicPicture});
  // A second window beside the fixture's, since the picture has to be in the design when the
  // window is created.
  auto pictured = theToolkit().createWindow(d);
  auto* button = widget<QPushButton>(*pictured, "Picture");
  ASSERT_FALSE(button->icon().isNull());
  // The icon also carries a 48 pixel drawing, which is too large for the 615 / 15 = 41 pixel
  // button, so the size below is a real choice.
  EXPECT_TRUE(button->icon().availableSizes().contains(QSize(48, 48)));
  EXPECT_EQ(button->iconSize(), QSize(32, 32));  // 41 px at 96 DPI: the 32 px drawing
}

}  // namespace
}  // namespace otboy::qt
