// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy {

enum class MediaVerb { Play, Pause, Stop, Unknown };

template <class Char>
struct MediaCommandText {
  MediaVerb verb = MediaVerb::Unknown;
  std::basic_string<Char> path;
};

namespace media_command_detail {

// The verbs are ASCII; letter case is ignored in ASCII only, whatever the locale.
template <class Char>
bool sameLetters(const std::basic_string<Char>& word, const char* verb) {
  size_t i = 0;
  for (; i < word.size() && verb[i] != '\0'; ++i) {
    Char c = word[i];
    if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - Char('A') + Char('a'));
    if (c != static_cast<Char>(verb[i])) return false;
  }
  return i == word.size() && verb[i] == '\0';
}

}  // namespace media_command_detail

// A media command as the program writes it: the verb up to the first blank; all
// after that one blank names the element, blanks included, so nothing in a file
// name can act as another word of the command. Quotes around the whole name are
// taken off. The name's characters (or bytes) are kept as they came.
template <class Char>
MediaCommandText<Char> parseMediaCommand(const std::basic_string<Char>& text) {
  using media_command_detail::sameLetters;
  using String = std::basic_string<Char>;
  const size_t blank = text.find(Char(' '));
  const String verb = text.substr(0, blank);
  String path = blank == String::npos ? String() : text.substr(blank + 1);
  if (path.size() >= 2 && path.front() == Char('"') && path.back() == Char('"')) {
    path = path.substr(1, path.size() - 2);
  }
  MediaCommandText<Char> command;
  if (sameLetters(verb, "play")) {
    command.verb = MediaVerb::Play;
  } else if (sameLetters(verb, "pause")) {
    command.verb = MediaVerb::Pause;
  } else if (sameLetters(verb, "stop")) {
    command.verb = MediaVerb::Stop;
  }
  command.path = std::move(path);
  return command;
}

}  // namespace otboy
