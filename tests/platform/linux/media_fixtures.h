// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace otboy::test {

// Short media files made at test time in a temporary folder of their own,
// removed with the object. Each maker returns the file's path; empty on failure.
class MediaFixtures {
 public:
  MediaFixtures();
  ~MediaFixtures();
  MediaFixtures(const MediaFixtures&) = delete;
  MediaFixtures& operator=(const MediaFixtures&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // A sine (440 Hz unless told) at half scale, 44.1 kHz stereo.
  std::filesystem::path wav(const std::string& name, double seconds, int frequency = 440);
  // The same as MP3, made by LAME with these options (64 kbit/s by default).
  std::filesystem::path mp3(const std::string& name, double seconds,
                            const std::string& lameOptions = "-b 64");
  // Moving pictures (160x120, JPEG) with a 440 Hz sine, one second or `seconds` whole ones.
  std::filesystem::path avi(const std::string& name, int seconds = 1);
  // About one second of a test sine as WMA.
  std::filesystem::path wma(const std::string& name);
  // A Standard MIDI File holding one note of about one second.
  std::filesystem::path midi(const std::string& name);
  // A file with exactly these bytes.
  std::filesystem::path raw(const std::string& name, const std::string& bytes);

 private:
  std::filesystem::path folder_;
};

}  // namespace otboy::test
