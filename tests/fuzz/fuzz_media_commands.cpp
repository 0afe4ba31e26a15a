// SPDX-License-Identifier: MIT
// Feeds arbitrary command texts to the media command interpreter. A scratch
// folder of this run's own holds a small real sound, an empty file and a corrupt
// one; "$FIXTURES" in an input (the seeds use it) names that folder, so that the
// inputs can reach them. The folder is removed when the run ends.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/linux/gst_media_commands.h"

namespace {

constexpr std::string_view kPlaceholder = "$FIXTURES";

std::string& folder() {
  static std::string made;
  return made;
}

void removeFolder() {
  std::error_code ignored;
  if (!folder().empty()) std::filesystem::remove_all(folder(), ignored);
}

void writeWav(const std::string& name) {
  // 0.05 s of a quiet square wave, 8 kHz mono 8-bit.
  const uint32_t samples = 400;
  std::ofstream out(name, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  out << "data";
  u32(samples);
  for (uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>((i / 10) % 2 ? 140 : 116));
}

otboy::MediaCommandService& service() {
  static std::unique_ptr<otboy::MediaCommandService> media = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/otboy-fuzz-media.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder() = pattern;
    std::atexit(removeFolder);
    writeWav(folder() + "/a.wav");
    std::ofstream(folder() + "/empty.mp3");
    std::ofstream(folder() + "/corrupt.wav") << "RIFF\x10\0\0\0WAVEjunkjunkjunk";
    return otboy::linux_backend::makeGstMediaCommands();
  }();
  return *media;
}

// Device and kernel files are not media a user picks; reading some of them never ends.
bool namesASpecialFile(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  std::string path = text.substr(blank + 1);
  if (!path.empty() && path.front() == '"') path.erase(0, 1);
  for (const char* prefix : {"/dev", "/proc", "/sys", "/run"})
    if (path.rfind(prefix, 0) == 0) return true;
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  otboy::MediaCommandService& media = service();
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + folder().size())) {
    text.replace(at, kPlaceholder.size(), folder());
  }
  if (namesASpecialFile(text)) return 0;
  static_cast<void>(media.mciExecute(text));
  return 0;
}
