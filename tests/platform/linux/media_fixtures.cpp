// SPDX-License-Identifier: MIT
#include "media_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace otboy::test {

namespace {

// Wraps a path as one word for the shell. Inside single quotes only the quote itself is special,
// so each one closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::filesystem::path& path) {
  std::string result = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

// Runs the command through the shell and waits for it to end. A nonzero status or an absent file
// gives an empty path, which callers test with empty().
std::filesystem::path madeBy(const std::string& commandLine, const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  // The parentheses make the silencing cover a whole pipeline; a redirection inside them, such as
  // the one wav() appends, still sends its bytes to the file.
  const std::string quiet = "(" + commandLine + ") >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0 || !std::filesystem::exists(path)) return {};
  return path;
}

// Gives only the command's text: the WAV goes to standard output, so the caller must add a
// redirection or a pipe.
std::string sine(double seconds, int frequency = 440) {
  std::ostringstream out;
  out << "sox -n -r 44100 -c 2 -b 16 -t wav - synth " << seconds << " sine " << frequency
      << " vol 0.5";
  return out.str();
}

}  // namespace

MediaFixtures::MediaFixtures() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/otboy-media-fixtures.XXXXXX";
  // mkdtemp writes the real name over the X's in place, so pattern is the folder's path
  // afterwards. On failure folder_ stays empty.
  if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
}

MediaFixtures::~MediaFixtures() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path MediaFixtures::wav(const std::string& name, double seconds, int frequency) {
  const auto path = folder_ / name;
  return madeBy(sine(seconds, frequency) + " > " + quoted(path), path);
}

std::filesystem::path MediaFixtures::mp3(const std::string& name, double seconds,
                                         const std::string& lameOptions) {
  const auto path = folder_ / name;
  return madeBy(sine(seconds) + " | lame --quiet " + lameOptions + " - " + quoted(path), path);
}

// The sound runs slightly past the pictures: 44 buffers are 45056 samples, 1.02 s at 44.1 kHz,
// against 25 pictures in 1 s.
std::filesystem::path MediaFixtures::avi(const std::string& name, int seconds) {
  const auto path = folder_ / name;
  // 25 pictures and 44 buffers of 1024 samples a second.
  return madeBy("gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(25 * seconds) +
                    " ! "
                    "video/x-raw,width=160,height=120,framerate=25/1 ! jpegenc ! avimux name=m ! "
                    "filesink location=" +
                    quoted(path) + " audiotestsrc num-buffers=" + std::to_string(44 * seconds) +
                    " freq=440 volume=0.5 ! "
                    "audio/x-raw,format=S16LE,rate=44100,channels=2 ! m.",
                path);
}

std::filesystem::path MediaFixtures::wma(const std::string& name) {
  const auto path = folder_ / name;
  return madeBy(
      "gst-launch-1.0 -q audiotestsrc num-buffers=44 freq=440 volume=0.5 ! "
      "audioconvert ! avenc_wmav2 ! asfmux ! filesink location=" +
          quoted(path),
      path);
}

// The track's length must match its events: 7 + 3 + 4 + 5 + 4 = 23 bytes.
std::filesystem::path MediaFixtures::midi(const std::string& name) {
  // Format 0, one track, 96 ticks a quarter at 120 beats a minute: A4 for 192 ticks (1 s).
  const unsigned char bytes[] = {
      'M',  'T',  'h',  'd',  0,    0,    0,    6,  0, 0, 0, 1, 0, 96,  // header
      'M',  'T',  'r',  'k',  0,    0,    0,    23,                     // track, 23 bytes
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                         // tempo 500000 us
      0x00, 0xC0, 0x00,                                                 // piano
      0x00, 0x90, 0x45, 0x7F,                                           // note on
      0x81, 0x40, 0x80, 0x45, 0x40,                                     // note off after 192
      0x00, 0xFF, 0x2F, 0x00,                                           // end of track
  };
  // The size is passed because the bytes contain zeros, where a plain C string would end.
  return raw(name, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::filesystem::path MediaFixtures::raw(const std::string& name, const std::string& bytes) {
  const auto path = folder_ / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Closing flushes first, so the test below also catches a write that failed late.
  out.close();
  return out ? path : std::filesystem::path();
}

}  // namespace otboy::test
