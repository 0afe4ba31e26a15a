// SPDX-License-Identifier: MIT
// The media services as the program opens them, from their module beside it or
// under the library folder. This test program has neither: the module is missing.
#include <gtest/gtest.h>

#include "platform/linux/media_module.h"
#include "runtime/run_time_error.h"

namespace otboy::linux_backend {
namespace {

TEST(MediaModuleMissing, AMediaCommandRaisesErrorFortyEightAndTheToneFails) {
  auto media = makeModuleMediaCommands({});
  for (const char* command : {"play /tmp/a.wav", "stop /tmp/a.wav"}) {
    try {
      media->mciExecute(command);
      ADD_FAILURE() << command << " went through without its module";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), 48) << command;
      EXPECT_EQ(error.message(), "Ошибка при загрузке библиотеки otboy-media.so") << command;
    }
  }
  const PlaybackSound sound =
      media->waitForSound("play /tmp/a.wav", std::chrono::steady_clock::now());
  EXPECT_EQ(sound.state, PlaybackSound::State::Failed);

  auto tone = makeModuleTone({});
  EXPECT_EQ(tone->Beep(1000, 10), 0) << "a tone without its module counted as played";
}

}  // namespace
}  // namespace otboy::linux_backend
