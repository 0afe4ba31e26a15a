// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "doubles/program_rig.h"
#include "doubles/utf8_path.h"

namespace otboy::test {

// A real folder of media files, made afresh for each test, where the media
// window's lists start.
class MediaFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("otboy-media-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    for (const char* name : {"a.mp3", "B.Mid", "c.wma", "Утро 1.WAV", "d.AVI", "e.txt",
                             ".hidden.wav", "notes.WAV.bak"})
      touch(root / pathFromUtf8(name));
    touch(root / pathFromUtf8("Вложенная") / "x.wav");
    std::filesystem::create_directories(root / pathFromUtf8("пустая"));
    rig.toolkit.initialFolder = utf8FromPath(root);
    rig.toolkit.initialDrive = "/";
    rig.program.start();
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  static void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  // Ticks "Будильник": the media window opens (state B).
  FakeWindow& openMedia() {
    rig.main().checkBox("Check3").userClick();
    return rig.media();
  }
  std::string folder() const { return utf8FromPath(root); }

  std::filesystem::path root;
  ProgramRig rig{false};
};

}  // namespace otboy::test
