// SPDX-License-Identifier: MIT
// A window unloaded inside one of its own handlers lives until that handler ends.
// Run under AddressSanitizer, a window destroyed too early is a use after free here.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doubles/fake_toolkit.h"
#include "runtime/forms.h"

namespace otboy {
namespace {

toolkit::WindowDesign selfClosingDesign() {
  toolkit::WindowDesign design;
  design.caption = "Одно окно";
  design.clientWidth = 1500;
  design.clientHeight = 1500;
  toolkit::ControlDesign button;
  button.name = "Command1";
  button.kind = toolkit::ControlKind::PushButton;
  button.caption = "Закрыть";
  button.width = 975;
  button.height = 375;
  button.tabIndex = 0;
  design.controls.push_back(button);
  return design;
}

// A window whose button unloads it and then goes on using it, as the media
// window's COPI does.
class SelfClosingForm : public Form {
 public:
  SelfClosingForm(FormRuntime& runtime, FormHolder<SelfClosingForm>& holder, std::string& seen)
      : Form(runtime.toolkit().createWindow(selfClosingDesign())) {
    window().pushButton("Command1").click.handler = runtime.handler([this, &holder, &seen] {
      window().setCaption("до выгрузки");
      holder.unload();
      // Still this window's own values: nothing of it is gone yet.
      seen = window().caption() + (window().pushButton("Command1").enabled() ? " / кнопка" : "");
    });
  }
};

struct Rig {
  test::FakeToolkit toolkit;
  FormRuntime runtime{toolkit};
  std::string seen;
  FormHolder<SelfClosingForm> holder{
      runtime, [this] { return std::make_unique<SelfClosingForm>(runtime, holder, seen); }};
};

TEST(WindowUnloadedInItsOwnHandler, RunsOnToTheEndWithItsOwnValues) {
  Rig rig;
  rig.holder.show();
  auto* window = rig.toolkit.find("Одно окно");
  ASSERT_NE(window, nullptr);

  ASSERT_TRUE(window->pushButton("Command1").userClick());

  EXPECT_EQ(rig.seen, "до выгрузки / кнопка");
  EXPECT_FALSE(rig.holder.loaded());
  // Gone once its handler has ended; the last window gone ends the program.
  EXPECT_EQ(rig.toolkit.find("Одно окно"), nullptr);
  EXPECT_EQ(rig.toolkit.quitCode, 0);
}

TEST(WindowUnloadedInItsOwnHandler, TheNextUseLoadsItAfresh) {
  Rig rig;
  rig.holder.show();
  rig.toolkit.find("Одно окно")->pushButton("Command1").userClick();

  rig.holder.show();
  auto* fresh = rig.toolkit.find("Одно окно");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->caption(), "Одно окно");
  EXPECT_EQ(rig.toolkit.windowsCreated, 2);
}

}  // namespace
}  // namespace otboy
