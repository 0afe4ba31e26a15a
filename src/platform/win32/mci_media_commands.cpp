// SPDX-License-Identifier: MIT
// Media command texts over the system's media control interface.
//
// A command text is the verb, one blank and the element's path (blanks
// included; quotes around it are dropped), as the Linux backend reads it.
// mciExecute itself is not used: on any failure it shows a modal message box
// and blocks the caller, and it cannot play a path with blanks. Each path gets
// a device of its own, opened by mciSendStringW at its first play under an
// alias, so every later command on that path reaches the same playback.

// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <mmsystem.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/binding.h"
#include "platform/win32/text.h"
#include "runtime/media_command_text.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

namespace otboy::win32 {

namespace {

using SendString = MCIERROR WINAPI(LPCWSTR, LPWSTR, UINT, HWND);
using ErrorString = BOOL WINAPI(MCIERROR, LPWSTR, UINT);
using WaveOutOpen = MMRESULT WINAPI(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);

using Verb = MediaVerb;

class MciMediaCommands : public MediaCommandService {
 public:
  ~MciMediaCommands() override {
    if (send_.bound()) {
      releaseReady();
      for (const auto& [path, alias] : aliases_) send(L"close " + alias);
    }
    for (const auto& [path, copy] : copies_) DeleteFileW(copy.file.c_str());
  }

  int32_t mciExecute(const std::string& localeCommand) override {
    std::lock_guard lock(mutex_);
    send_.get();
    // The text is in the ANSI code page, as it went out; the path comes back exactly.
    const MediaCommandText<wchar_t> command = parseMediaCommand(wideFromAnsi(localeCommand));
    if (command.path == unready_) unready_.clear();
    int32_t result = 0;
    if (ready_ && command.verb == Verb::Play && command.path == ready_->path) {
      // The ready copy is the path's file only while the path names that file,
      // unchanged; otherwise the play opens what the path holds now, with the
      // driver and decoders the copy loaded.
      if (ready_->copy.whole && identityOf(command.path) == ready_->copy.identity) {
        result = playReady();
      } else {
        result = carryOut(command);
        releaseReady();
      }
    } else {
      result = carryOut(command);
    }
    if (command.verb == Verb::Play && !command.path.empty()) lastPlay_[command.path] = result;
    return result;
  }

  // MCI answers a play when the device has started, or with why not; whether it
  // sounds now is the device's mode.
  PlaybackSound waitForSound(const std::string& localeCommand,
                             std::chrono::steady_clock::time_point) override {
    std::lock_guard lock(mutex_);
    const MediaCommandText<wchar_t> command = parseMediaCommand(wideFromAnsi(localeCommand));
    const auto played = lastPlay_.find(command.path);
    if (command.verb != Verb::Play || played == lastPlay_.end()) {
      return {PlaybackSound::State::Failed, "never played"};
    }
    if (played->second != 0) return {PlaybackSound::State::Failed, errorText(played->second)};
    const auto alias = aliases_.find(command.path);
    const std::wstring state = alias == aliases_.end() ? std::wstring() : mode(alias->second);
    if (state == L"playing") return {PlaybackSound::State::Sounding, {}};
    return {PlaybackSound::State::Failed, state.empty()
                                              ? std::string("the device does not tell its mode")
                                              : "the device is " + utf8FromWide(state)};
  }

  // The user's file is never held open ahead: a device open on it would keep the
  // user from deleting, renaming or replacing it in the last minute, and would
  // play what the path held then. What is made ready is what the play would
  // otherwise wait for: a device opened on a private copy of the file's start
  // loads the driver and the decoders the file needs (and the system's wave
  // output is asked about once); it stays open, stopped, its video window hidden,
  // until the alarm's play, which opens the file as the path has it then. A
  // device the path has already is the user's, left as it is. Open runs on the
  // caller's thread, as at a play: a video device's window belongs to the thread
  // that opened it.
  void prepare(const std::string& localeCommand) override {
    std::lock_guard lock(mutex_);
    const MediaCommandText<wchar_t> command = parseMediaCommand(wideFromAnsi(localeCommand));
    if (command.verb != Verb::Play || command.path.empty()) return;
    if (ready_ && ready_->path == command.path) return;
    // Asked again at every check: one that failed is said once, not at each.
    if (command.path == unready_) return;
    releaseReady();
    try {
      send_.get();
    } catch (const RunTimeError& error) {
      trailUnprepared(command.path, error.message());
      return;
    }
    if (aliases_.count(command.path) != 0) return;
    // A name the code page could not write (its "?") was said as it was converted;
    // no file has it.
    if (command.path.find_first_of(L"?*") != std::wstring::npos) {
      unready_ = command.path;
      return;
    }
    if (command.path.find(L'"') != std::wstring::npos) {
      trailUnprepared(command.path, errorText(MCIERR_INVALID_FILE));
      return;
    }
    std::string unreadable;
    const Copy copy = privateCopy(command.path, &unreadable);
    if (copy.file.empty()) {
      trailUnprepared(command.path, unreadable);
      return;
    }
    const std::wstring alias = L"otboy" + std::to_wstring(++lastAlias_);
    if (const MCIERROR opened = send(L"open \"" + copy.file + L"\" alias " + alias)) {
      DeleteFileW(copy.file.c_str());
      trailUnprepared(command.path, errorText(static_cast<int32_t>(opened)));
      return;
    }
    ready_ = Ready{command.path, alias, copy};
    askWaveOutput();
  }

  void releasePrepared() override {
    std::lock_guard lock(mutex_);
    releaseReady();
    unready_.clear();
  }

 private:
  // Which file a name stands for, and its length and last write, from its handle:
  // another file put there, or this one rewritten, compares unequal.
  struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    FILETIME written{};
    bool known = false;
    bool operator==(const Identity& other) const {
      return known && other.known && volume == other.volume && indexHigh == other.indexHigh &&
             indexLow == other.indexLow && sizeHigh == other.sizeHigh && sizeLow == other.sizeLow &&
             written.dwLowDateTime == other.written.dwLowDateTime &&
             written.dwHighDateTime == other.written.dwHighDateTime;
    }
  };
  static Identity identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return {};
    return Identity{info.dwVolumeSerialNumber,
                    info.nFileIndexHigh,
                    info.nFileIndexLow,
                    info.nFileSizeHigh,
                    info.nFileSizeLow,
                    info.ftLastWriteTime,
                    true};
  }
  // The first bytes of `path` (all of a file of the usual sizes; a header and
  // enough of the start for the decoders of a longer one) copied to a file of the
  // same extension in the temporary folder; read with every sharing, so no other
  // program is kept from the file meanwhile. Empty, with why, when it cannot be read.
  struct Copy {
    std::wstring file;
    Identity identity;
    bool whole = false;  // all of the file, not its start only
  };
  Copy privateCopy(const std::wstring& path, std::string* why) {
    constexpr LONGLONG kCopied = 16LL << 20;
    const HANDLE source = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
      *why = systemErrorText(GetLastError());
      return {};
    }
    const Identity identity = identityOf(source);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(source, &size) || size.QuadPart == 0) {
      CloseHandle(source);
      *why = "the file is empty";
      return {};
    }
    wchar_t folder[MAX_PATH + 1] = {};
    const size_t dot = path.find_last_of(L".\\/");
    const std::wstring extension =
        dot != std::wstring::npos && path[dot] == L'.' ? path.substr(dot) : std::wstring();
    const std::wstring copy = std::wstring(folder, GetTempPathW(MAX_PATH + 1, folder)) +
                              L"otboy-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++lastAlias_) + extension;
    const HANDLE target = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      CloseHandle(source);
      *why = "no copy in the temporary folder: " + systemErrorText(GetLastError());
      return {};
    }
    static char buffer[1 << 16];
    LONGLONG left = size.QuadPart < kCopied ? size.QuadPart : kCopied;
    bool copied = true;
    while (left > 0 && copied) {
      DWORD got = 0;
      DWORD put = 0;
      copied = ReadFile(source, buffer, sizeof buffer, &got, nullptr) && got > 0 &&
               WriteFile(target, buffer, got, &put, nullptr) && put == got;
      left -= got;
    }
    if (!copied) *why = systemErrorText(GetLastError());
    CloseHandle(source);
    CloseHandle(target);
    if (!copied) {
      DeleteFileW(copy.c_str());
      return {};
    }
    return Copy{copy, identity, size.QuadPart <= kCopied};
  }

  // Of what the path names now; opened with every sharing, for its attributes only.
  static Identity identityOf(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const Identity identity = identityOf(file);
    CloseHandle(file);
    return identity;
  }

  static std::string systemErrorText(DWORD error) {
    wchar_t text[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, 256, nullptr);
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
      message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : utf8FromWide(message);
  }

  // The first play of a device just opened: kept when it plays, closed when not,
  // so the next play tries afresh.
  int32_t startOpened(const std::wstring& path, const std::wstring& alias) {
    if (const MCIERROR played = send(L"play " + alias)) {
      send(L"close " + alias);
      return static_cast<int32_t>(played);
    }
    aliases_.emplace(path, alias);
    return 0;
  }

  // The system's wave output is set up at its first use in the process, which on
  // Wine (the sound server's connection, its devices) takes 300-450 ms: were that
  // the play's, the alarm would sound that much later. A format query is answered
  // and let go at once: nothing stays open and nothing sounds. Its answer is of no
  // matter here; the play finds out for itself.
  void askWaveOutput() {
    if (waveOutputAsked_) return;
    waveOutputAsked_ = true;
    WAVEFORMATEX cdQuality = {};
    cdQuality.wFormatTag = WAVE_FORMAT_PCM;
    cdQuality.nChannels = 2;
    cdQuality.nSamplesPerSec = 44100;
    cdQuality.wBitsPerSample = 16;
    cdQuality.nBlockAlign = 4;
    cdQuality.nAvgBytesPerSec = 44100 * 4;
    try {
      waveOutOpen_(static_cast<LPHWAVEOUT>(nullptr), WAVE_MAPPER, &cdQuality, DWORD_PTR{0},
                   DWORD_PTR{0}, DWORD{WAVE_FORMAT_QUERY});
    } catch (const RunTimeError&) {
    }
  }

  void releaseReady() {
    if (!ready_) return;
    send(L"close " + ready_->alias);
    DeleteFileW(ready_->copy.file.c_str());
    ready_.reset();
  }

  // The alarm's play takes the ready device over: from here on it is the path's
  // playback, on its copy, as if this play had opened it.
  int32_t playReady() {
    const Ready ready = *std::exchange(ready_, std::nullopt);
    const int32_t played = startOpened(ready.path, ready.alias);
    if (played == 0) {
      copies_[ready.path] = ready.copy;
    } else {
      DeleteFileW(ready.copy.file.c_str());
    }
    return played;
  }

  void trailUnprepared(const std::wstring& path, const std::string& why) {
    unready_ = path;
    writeTrail("media", "prepare " + trailQuoted(utf8FromWide(path)) + ": " + why +
                            "; the alarm's play starts it as it would have");
  }

  int32_t carryOut(const MediaCommandText<wchar_t>& command) {
    if (command.verb == Verb::Unknown) return MCIERR_UNRECOGNIZED_COMMAND;
    if (command.path.empty()) return MCIERR_MISSING_PARAMETER;
    // A path that cannot be quoted cannot be opened.
    if (command.path.find(L'"') != std::wstring::npos) return MCIERR_INVALID_FILE;

    const auto found = aliases_.find(command.path);
    if (found == aliases_.end()) {
      // A playback comes into being with its first play; only then can it be paused or stopped.
      if (command.verb != Verb::Play) return MCIERR_INVALID_DEVICE_NAME;
      const std::wstring alias = L"otboy" + std::to_wstring(++lastAlias_);
      if (const MCIERROR opened = send(L"open \"" + command.path + L"\" alias " + alias)) {
        return static_cast<int32_t>(opened);
      }
      return startOpened(command.path, alias);
    }

    // A playback on a copy plays again only while the path names that file unchanged.
    const auto copy = copies_.find(command.path);
    if (command.verb == Verb::Play && copy != copies_.end() && mode(found->second) != L"playing" &&
        !(identityOf(command.path) == copy->second.identity)) {
      send(L"close " + found->second);
      DeleteFileW(copy->second.file.c_str());
      copies_.erase(copy);
      aliases_.erase(found);
      return carryOut(command);
    }
    const std::wstring& alias = found->second;
    switch (command.verb) {
      case Verb::Play: {
        const std::wstring state = mode(alias);
        // Playing already: ten plays in a row are one playback.
        if (state == L"playing") return 0;
        // Stopped (by stop, or at its end): from the start; paused: on from there.
        if (state != L"paused") send(L"seek " + alias + L" to start");
        return static_cast<int32_t>(send(L"play " + alias));
      }
      case Verb::Pause:
        return static_cast<int32_t>(send(L"pause " + alias));
      case Verb::Stop: {
        const MCIERROR stopped = send(L"stop " + alias);
        const MCIERROR rewound = send(L"seek " + alias + L" to start");
        return static_cast<int32_t>(stopped != 0 ? stopped : rewound);
      }
      case Verb::Unknown:
        break;
    }
    return MCIERR_UNRECOGNIZED_COMMAND;
  }

  MCIERROR send(const std::wstring& command) {
    return send_(command.c_str(), static_cast<LPWSTR>(nullptr), 0U, static_cast<HWND>(nullptr));
  }

  std::wstring mode(const std::wstring& alias) {
    wchar_t answer[64] = {};
    if (send_((L"status " + alias + L" mode").c_str(), answer, 64U, static_cast<HWND>(nullptr)) !=
        0) {
      return {};
    }
    return answer;
  }

  std::string errorText(int32_t error) {
    wchar_t text[256] = {};
    try {
      if (errorString_(static_cast<MCIERROR>(error), text, 256U)) return utf8FromWide(text);
    } catch (const RunTimeError&) {
    }
    return "MCI error " + std::to_string(error);
  }

  std::mutex mutex_;
  Bound<SendString> send_{"winmm.dll", "mciSendStringW"};
  Bound<ErrorString> errorString_{"winmm.dll", "mciGetErrorStringW"};
  Bound<WaveOutOpen> waveOutOpen_{"winmm.dll", "waveOutOpen"};
  bool waveOutputAsked_ = false;
  // The answer to each path's latest play.
  std::map<std::wstring, int32_t> lastPlay_;
  // Each path's playback, opened by its first play, or by prepare and then taken over.
  std::map<std::wstring, std::wstring> aliases_;
  // The path whose readying failed last: not tried again until released or used.
  std::wstring unready_;
  // The device prepare opened on its copy, until the path's play or a release.
  struct Ready {
    std::wstring path;
    std::wstring alias;
    Copy copy;  // the private copy its device has open
  };
  // The playbacks that play a copy (taken over from the readying), by path.
  std::map<std::wstring, Copy> copies_;
  std::optional<Ready> ready_;
  unsigned lastAlias_ = 0;
};

}  // namespace

std::unique_ptr<MediaCommandService> makeMciMediaCommands() {
  return std::make_unique<MciMediaCommands>();
}

}  // namespace otboy::win32
