// SPDX-License-Identifier: MIT
#include "runtime/trail.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "runtime/utf8.h"

namespace otboy {

namespace {

// Writes the program's trail: each call becomes one time-stamped line on standard error and, when
// a sink is set, goes there too. Both texts pass through `escaped`, which walks them one UTF-8
// character at a time and spells out whatever could break or disguise a line. A mutex shared by
// all callers covers the writing, while the line itself is put together before the lock is taken.
std::string localHourMinute() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The two platforms' functions take the same arguments in opposite order.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // "HH:MM" needs five characters and a terminator, so eight are enough.
  char text[8] = {};
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

void appendByteEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  // High half first, then low: byte 0x1b is written as \x1b.
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// Characters that end a line, move the cursor or turn text around where the trail
// is read (a terminal, the journal's viewer), beyond the C0 set and DEL.
bool invisibleControl(char32_t character) {
  return (character >= 0x80 && character <= 0x9f) ||      // C1
         character == 0x2028 || character == 0x2029 ||    // line, paragraph separator
         character == 0x200e || character == 0x200f ||    // left-to-right, right-to-left mark
         (character >= 0x202a && character <= 0x202e) ||  // embeddings, overrides
         (character >= 0x2066 && character <= 0x2069);    // isolates
}

std::string escaped(std::string_view text, bool quoted) {
  std::string out;
  out.reserve(text.size() + 2);
  if (quoted) out += '"';
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte == '\t') {
        out += "\\t";
      } else if (byte < 0x20 || byte == 0x7f) {
        appendByteEscape(out, byte);
      } else if (quoted && (byte == '\\' || byte == '"')) {
        // Only quoted text escapes these two. `writeTrail` escapes its arguments again without
        // quoting, so a name already passed through `trailQuoted` comes out unchanged instead of
        // having its backslashes doubled.
        out += '\\';
        out += static_cast<char>(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    char32_t character = 0;
    const size_t length = utf8Sequence(text.substr(at), character);
    if (length == 0) {
      // Only this one byte is given up; decoding starts again at the next, so a valid character
      // after a stray byte is kept.
      appendByteEscape(out, byte);
      ++at;
      continue;
    }
    if (invisibleControl(character)) {
      // Escapes each byte of the character, not its code point: U+2028 becomes \xe2\x80\xa8.
      for (size_t i = 0; i < length; ++i)
        appendByteEscape(out, static_cast<unsigned char>(text[at + i]));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  if (quoted) out += '"';
  return out;
}

// Atomic because `setTrailSink` stores it without taking the mutex in `writeTrail`.
std::atomic<TrailSink> sink{nullptr};

}  // namespace

std::string trailEscaped(std::string_view text) {
  return escaped(text, false);
}

std::string trailQuoted(std::string_view text) {
  return escaped(text, true);
}

void setTrailSink(TrailSink newSink) {
  sink = newSink;
}

void writeTrail(std::string_view action, std::string_view outcome) {
  std::string line = "otboy: " + localHourMinute() + " ";
  line += trailEscaped(action);
  line += ": ";
  line += trailEscaped(outcome);
  line += '\n';
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // Loaded once, so the null test and the call see the same pointer. The mutex is still held and
  // is not recursive, so a sink must not call `writeTrail`.
  if (const TrailSink to = sink.load()) to(line);
}

}  // namespace otboy
