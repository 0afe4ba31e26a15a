// SPDX-License-Identifier: MIT
#include "platform/toolkit_designs.h"

#include "media_window/formnew.h"

namespace otboy::test {

// Returns Formnew's own design unchanged, so tests follow the real window.
toolkit::WindowDesign listsDesign() {
  return Formnew::design();
}

}  // namespace otboy::test
