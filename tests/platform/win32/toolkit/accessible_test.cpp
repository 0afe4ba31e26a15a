// SPDX-License-Identifier: MIT
// What a reader is told of the program's two windows through MSAA (oleacc),
// as far as Wine's oleacc answers: every control's name and role.
#include "main_window/form1.h"
#include "media_window/formnew.h"

// After the program's own names, which windows.h has as macros too.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <oleacc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/toolkit/win32_text.h"
#include "win32_test_support.h"

namespace otboy::win32 {
namespace {

using test::control;
using test::textOf;
using test::theToolkit;
using test::win32;

struct Reading {
  HRESULT found = E_FAIL;
  std::wstring name;
  long role = 0;
  std::wstring description;
};

// As a reader asks the window (`own`: the system's object for the control, as
// a reader's own proxy of a standard control makes it, without asking the window).
Reading read(HWND hwnd, bool own = false) {
  Reading r;
  IAccessible* object = nullptr;
  r.found =
      own ? CreateStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                      reinterpret_cast<void**>(&object))
          : AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&object));
  if (FAILED(r.found) || !object) return r;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name) {
    r.name.assign(name, SysStringLen(name));
    SysFreeString(name);
  }
  BSTR description = nullptr;
  if (object->get_accDescription(self, &description) == S_OK && description) {
    r.description.assign(description, SysStringLen(description));
    SysFreeString(description);
  }
  VARIANT role;
  VariantInit(&role);
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) r.role = role.lVal;
  VariantClear(&role);
  object->Release();
  return r;
}

struct Told {
  std::string control;
  std::string name;
  long role;  // 0: not looked at (Wine calls a button or a list a client area)
};

void expectTold(toolkit::Window& window, const std::vector<Told>& table) {
  for (const Told& told : table) {
    SCOPED_TRACE(told.control);
    const Reading r = read(control(window, told.control));
    ASSERT_TRUE(SUCCEEDED(r.found)) << std::hex << r.found;
    EXPECT_EQ(narrow(r.name), told.name);
    if (told.role != 0) {
      EXPECT_EQ(r.role, told.role);
    }
  }
}

TEST(ReaderNames, MainWindowThroughOleacc) {
  auto window = theToolkit().createWindow(Form1::design());
  expectTold(*window, {
                          {"Frame1", "Время", ROLE_SYSTEM_GROUPING},
                          {"Text1", "Время", ROLE_SYSTEM_TEXT},
                          {"Frame2", "Опции", ROLE_SYSTEM_GROUPING},
                          {"Check1", "Рассоединение с интернетом", 0},
                          {"Check2", "Выход из Windows", 0},
                          {"Check3", "Будильник", 0},
                          {"Command1", "Выбор файла будильника", 0},
                          {"Frame3", "Установка", ROLE_SYSTEM_GROUPING},
                          {"Command2", "OK", 0},
                      });
}

TEST(ReaderNames, MediaWindowThroughOleacc) {
  auto window = theToolkit().createWindow(Formnew::design());
  expectTold(*window, {
                          {"Drive1", "Диск", 0},
                          {"Dir1", "Папка", 0},
                          {"File1", "Файл", 0},
                          {"Text1", "Команда", ROLE_SYSTEM_TEXT},
                          {"Command1", "PLAY", 0},
                          {"Command3", "PAUSE", 0},
                          {"Command2", "STOP", 0},
                          {"Command4", "COPI", 0},
                      });
}

TEST(ReaderNames, TheTimeFieldIsDescribedByItsToolTip) {
  auto window = theToolkit().createWindow(Form1::design());
  EXPECT_EQ(narrow(read(control(*window, "Text1")).description), "Вводить в формате (03:45)");
  // A control without a tool tip keeps the system's (none here).
  EXPECT_EQ(read(control(*window, "Command2")).description, L"");
}

// Every child window a reader meets in the window's own order, by the name it is told.
BOOL CALLBACK collectNames(HWND child, LPARAM names) {
  reinterpret_cast<std::vector<std::string>*>(names)->push_back(narrow(read(child).name));
  return TRUE;
}

TEST(ReaderNames, AFrameCaptionIsHeardOnce) {
  auto window = theToolkit().createWindow(Form1::design());
  std::vector<std::string> names;
  EnumChildWindows(GetParent(control(*window, "Frame1")), collectNames,
                   reinterpret_cast<LPARAM>(&names));
  for (const char* caption : {"Время", "Опции", "Установка"}) {
    SCOPED_TRACE(caption);
    // The group; and the field named after its frame.
    const auto heard = std::count_if(names.begin(), names.end(), [&](const std::string& name) {
      return name == caption || name == std::string(caption) + " ";
    });
    EXPECT_EQ(heard, std::string(caption) == "Время" ? 2 : 1);
  }
}

TEST(ReaderNames, TheTimeFieldFollowsItsLabel) {
  // A reader's own proxy names a field without a caption by the text just
  // before it in the z-order; the picture button by its window text, which is
  // not drawn.
  auto window = theToolkit().createWindow(Form1::design());
  HWND before = GetWindow(control(*window, "Text1"), GW_HWNDPREV);
  wchar_t kind[16] = {};
  GetClassNameW(before, kind, 16);
  EXPECT_EQ(std::wstring(kind), L"Static");
  EXPECT_EQ(narrow(textOf(before)), "Время ");
  EXPECT_EQ(narrow(read(control(*window, "Text1"), true).name), "Время ");
  HWND picture = control(*window, "Command1");
  EXPECT_EQ(narrow(textOf(picture)), "Выбор файла будильника");
  EXPECT_TRUE(GetWindowLongPtrW(picture, GWL_STYLE) & BS_ICON);
  EXPECT_NE(SendMessageW(picture, BM_GETIMAGE, IMAGE_ICON, 0), 0);
}

struct BoxReading {
  bool found = false;
  std::vector<std::string> texts;  // the names of its static texts
};
BoxReading* box = nullptr;

BOOL CALLBACK readText(HWND child, LPARAM) {
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  if (_wcsicmp(kind, L"Static") == 0) {
    const std::string name = narrow(read(child).name);
    if (!name.empty()) box->texts.push_back(name);
  }
  return TRUE;
}

void CALLBACK readBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND shown = FindWindowW(L"#32770", L"otboy");
  if (!shown || !box) return;
  KillTimer(nullptr, timer);
  box->found = true;
  EnumChildWindows(shown, readText, 0);
  PostMessageW(shown, WM_COMMAND, IDOK, 0);
}

TEST(ReaderNames, TheBoxOfAFailureIsReadWithItsText) {
  BoxReading reading;
  box = &reading;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, readBox);
  theToolkit().showMessage("Ошибка удалённого доступа 711:\nСлужба не запущена.");
  KillTimer(nullptr, timer);
  box = nullptr;
  ASSERT_TRUE(reading.found);
  // Its role (a dialog on Windows) Wine's oleacc gives as a client area: not looked at.
  EXPECT_NE(std::find(reading.texts.begin(), reading.texts.end(),
                      "Ошибка удалённого доступа 711:\nСлужба не запущена."),
            reading.texts.end())
      << ::testing::PrintToString(reading.texts);
}

}  // namespace
}  // namespace otboy::win32
