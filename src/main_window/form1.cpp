// SPDX-License-Identifier: MIT
#include "main_window/form1.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "dialup/hang_up.h"
#include "runtime/media_command_text.h"
#include "runtime/run_time_error.h"
#include "runtime/time_format.h"
#include "runtime/trail.h"
#include "windows_shared/center_on_screen.h"

namespace otboy {

// Carries the alarm window from arming to the moment the typed time is reached. Command2 minimizes
// the window and switches Timer1 on; each tick compares the formatted clock with Text1 and, on a
// match, sounds the alarm, hangs up and requests the shutdown, in that order and each only if its
// box is ticked. The steps of one tick share one ErrorMode, and their failure messages wait until
// the timer is off. Arming, ticks and clicks on Check3 also pass through keepAlarmReady, so the
// prepared file follows the window's state.
Form1::Form1(FormRuntime& runtime, Services& services, AlarmSource& alarmSource,
             MediaWindowSwitching& switching)
    : Form(runtime.toolkit().createWindow(design())),
      runtime_(runtime),
      services_(services),
      alarmSource_(alarmSource),
      switching_(switching),
      controls_{window().textBox("Text1"),       window().checkBox("Check1"),
                window().checkBox("Check2"),     window().checkBox("Check3"),
                window().pushButton("Command1"), window().pushButton("Command2"),
                window().timer("Timer1")},
      alarmPreparation_(services.media) {
  Command2().click.handler = runtime_.handler([this] { Command2_Click(); });
  Timer1().timer.handler = runtime_.handler([this] { Timer1_Timer(); });
  // The switching goes first, so keepAlarmReady judges the box and the alarm text as that call
  // leaves them.
  Check3().click.handler = runtime_.handler([this] {
    switching_.alarmOptionClicked();
    keepAlarmReady();
  });
  Command1().click.handler = runtime_.handler([this] { switching_.pictureButtonClicked(); });
}

void Form1::Load() {
  CenterOnScreen(window(), runtime_.toolkit());
}

void Form1::Command2_Click() {
  // The text is taken as typed: a text that never matches simply never fires.
  const std::string text = Text1().text();
  window().setCaption(std::string(kArmedCaption) + " " + text);
  window().setWindowState(toolkit::WindowState::Minimized);
  Timer1().setEnabled(true);
  lastCheck_ = services_.clock.now();
  keepAlarmReady();
}

void Form1::Timer1_Timer() {
  ErrorMode mode;
  const TimeOfDay clock = services_.clock.now();
  const std::string now = formatTime(clock, kTimePattern);
  if (Text1().text() != now) {
    trailMissedTime(clock);
    lastCheck_ = clock;
    keepAlarmReady();
    return;
  }
  lastCheck_.reset();

  window().setWindowState(toolkit::WindowState::Normal);

  if (Check3().value() == 1) soundAlarm(mode);

  // Failures that must not stop the later actions: shown once everything
  // else has run, since at night nobody is there to close a message box.
  std::vector<std::string> deferred;
  if (Check1().value() == 1) {
    bool returned = false;
    // ReturnCode keeps only the last call's answer: an earlier refusal would be
    // hidden behind a later success, so the first one is kept apart.
    std::optional<int32_t> refused;
    try {
      refused = hangUpWithTrail();
      returned = true;
    } catch (const RunTimeError& error) {
      writeTrail("hang-up", "failed: " + error.message());
      deferred.push_back(describeForUser(error));
    }
    if (returned && !refused) {
      if (mode.run([&] { Text1().setText(kDisconnectedText); })) {
        writeTrail("status", std::string("\"") + kDisconnectedText + "\"");
      }
    } else {
      // The field keeps the time: "disconnected" would be a lie the user
      // believes in the morning.
      if (returned) deferred.push_back(describeDialUpFailure(*refused));
      writeTrail("status", "kept \"" + Text1().text() + "\", the hang-up failed");
    }
  }

  if (Check2().value() == 1) RequestShutdown(mode, deferred);

  mode.run([&] { Timer1().setEnabled(false); });
  // The alarm's plays have taken over what was ready; anything else is let go.
  keepAlarmReady();

  for (const std::string& text : deferred) runtime_.toolkit().showMessage(text);
}

namespace {

// Wraps at the hour and at midnight: 23:59 gives minute 60 % 60 = 0, then hour 24 % 24 = 0, so
// 00:00. For 07:30 only the minute changes.
TimeOfDay minuteAfter(TimeOfDay time) {
  time.minute = (time.minute + 1) % 60;
  if (time.minute == 0) time.hour = (time.hour + 1) % 24;
  return time;
}

}  // namespace

std::optional<TimeOfDay> Form1::typedTime(const std::string& text) {
  const auto digit = [&](size_t at) { return text[at] >= '0' && text[at] <= '9'; };
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
    return std::nullopt;
  }
  TimeOfDay time;
  time.hour = (text[0] - '0') * 10 + (text[1] - '0');
  time.minute = (text[3] - '0') * 10 + (text[4] - '0');
  if (time.hour > 23 || time.minute > 59) return std::nullopt;
  return time;
}

void Form1::trailMissedTime(const TimeOfDay& now) {
  if (!lastCheck_) return;
  const std::string text = Text1().text();
  const std::optional<TimeOfDay> typed = typedTime(text);
  if (!typed) return;
  constexpr int kDay = 24 * 60 * 60;
  const auto seconds = [](const TimeOfDay& t) { return (t.hour * 60 + t.minute) * 60 + t.second; };
  const auto ahead = [&](int from, int to) { return ((to - from) % kDay + kDay) % kDay; };
  const int last = seconds(*lastCheck_);
  const int begins = seconds(TimeOfDay{typed->hour, typed->minute, 0});
  const int sinceLast = ahead(last, seconds(now));
  // The typed minute was running at the last check, or began after it and
  // before now, which is past it: no check fell inside it.
  const bool runningThen = ahead(begins, last) < 60;
  const bool begunSince = ahead(last, begins) <= sinceLast;
  if (!runningThen && !begunSince) return;
  writeTrail("missed", text + " passed while the program could not check the time (asleep, " +
                           "stopped or the clock moved); the next chance is " + text +
                           " the next day");
}

void Form1::keepAlarmReady() {
  alarmPreparation_.keep(alarmCommandWantedReady());
}

// Checks the cheap conditions first and answers nullopt at the first that fails. A result is the
// command in the local 8-bit form soundAlarm sends, so the prepared text and the played text
// agree.
std::optional<std::string> Form1::alarmCommandWantedReady() {
  if (!Timer1().enabled() || Check3().value() != 1) return std::nullopt;
  const std::string command = alarmSource_.toText();
  const MediaCommandText<char> parsed = parseMediaCommand(command);
  if (parsed.verb != MediaVerb::Play || parsed.path.empty()) return std::nullopt;
  const TimeOfDay now = services_.clock.now();
  const std::string text = Text1().text();
  // With "07:00" typed, a clock at 06:58 matches neither text, 06:59 matches through minuteAfter,
  // and 07:00 matches directly.
  if (text != formatTime(now, kTimePattern) && text != formatTime(minuteAfter(now), kTimePattern)) {
    return std::nullopt;
  }
  try {
    return services_.codec.toLocal8Bit(command);
  } catch (const RunTimeError&) {
    // Not sendable as it stands: the alarm's passes will meet the same and go on.
    return std::nullopt;
  }
}

// Sends the command in kAlarmPasses separate runs, so one failed pass does not end the others,
// then gives the file a short head start before the tone. The trail gets the alarm line, the tone
// line and, if a pass was taken, one line on the file's sound.
void Form1::soundAlarm(ErrorMode& mode) {
  mode.armResumeNext();
  // Counts the passes answered with 0. The increment stands last in its condition, so refused
  // passes do not count: answers 5, 0, 0 leave 2 here and the second pass's command in firstTaken.
  int accepted = 0;
  std::string lastFailure;
  // The first pass the media service took: the one whose playback sounds.
  std::optional<std::string> firstTaken;
  // Taken before the first pass, because both waiting bounds count from here and not from the
  // moment of waiting.
  const auto handedOver = std::chrono::steady_clock::now();
  for (int pass = 1; pass <= kAlarmPasses; ++pass) {
    int32_t result = 0;
    std::string sent;
    const bool called = mode.run([&] {
      const std::string command = alarmSource_.toText();
      sent = services_.codec.toLocal8Bit(command);
      result = services_.media.mciExecute(sent);
    });
    // The service's answer changes nothing here; it only goes to the trail.
    if (called && result == 0 && ++accepted == 1) firstTaken = sent;
    if (!called) lastFailure = "the media service cannot be called";
    // Reported even if the service refused the command. When the run failed, the conversion may
    // not have happened and sent may be empty, so nothing is reported.
    if (called) alarmPreparation_.played(sent);
  }
  const std::string command = alarmSource_.toText();
  std::string what =
      command.empty() ? std::string("no alarm file chosen") : commandForTrail(command);
  // One accepted pass is enough for a plain line. With none, a service that could not be called is
  // told apart from one that refused.
  if (accepted == 0) what += ": " + (lastFailure.empty() ? "refused" : lastFailure);
  writeTrail("alarm", what);

  // The file comes first: the tone waits until it sounds, has failed, or a while.
  PlaybackSound sound;
  // Dereferences firstTaken, so callers check it first. If the run fails, sound keeps its previous
  // state.
  const auto waitForSound = [&](std::chrono::milliseconds bound) {
    mode.run([&] { sound = services_.media.waitForSound(*firstTaken, handedOver + bound); });
  };
  if (firstTaken) {
    waitForSound(std::chrono::milliseconds(kToneWaitsForFileMs));
    // Unknown is not written yet: the state may settle during the tone, and the second wait
    // reports it then.
    if (sound.state != PlaybackSound::State::Unknown) trailSound(sound);
  }

  mode.run([&] { BeepFrequency = kBeepFrequency; });
  const std::string tone =
      std::to_string(kBeepFrequency) + " Hz for " + std::to_string(kBeepDurationMs) + " ms";
  // Separates a call that failed, reported below, from a call that returned 0, written as "not
  // played".
  const bool called = mode.run([&] {
    const int32_t frequency = BeepFrequency.value_or(0);
    const int32_t result = services_.tone.Beep(frequency, kBeepDurationMs);
    writeTrail("tone", tone + (result != 0 ? "" : ": not played"));
  });
  if (!called) writeTrail("tone", tone + ": the tone cannot be called");

  // Known only later (or never): told once the media service knows, or at the bound.
  if (firstTaken && sound.state == PlaybackSound::State::Unknown) {
    // The bound is 3000 ms after handedOver, not after the tone. If Beep returns only after its
    // 5000 ms, the deadline has already passed and this just collects the answer.
    waitForSound(std::chrono::milliseconds(kFileSoundsWithinMs));
    trailSound(sound);
  }
}

// Unknown leaves the switch for the last line, where 3000 / 1000 prints "3 s". The division drops
// fractions, so a bound of 3500 would also read 3.
void Form1::trailSound(const PlaybackSound& sound) {
  switch (sound.state) {
    case PlaybackSound::State::Sounding:
      writeTrail("alarm", "the file sounds");
      return;
    case PlaybackSound::State::Failed:
      writeTrail("alarm", "the file did not sound: " + sound.reason);
      return;
    case PlaybackSound::State::Unknown:
      break;
  }
  writeTrail("alarm",
             "the file did not sound within " + std::to_string(kFileSoundsWithinMs / 1000) + " s");
}

namespace {

// Counts what each hang-up call of one run answered, for the trail.
class CountingDialUp : public DialUpService {
 public:
  explicit CountingDialUp(DialUpService& inner) : inner_(inner) {}
  int32_t RasEnumConnectionsA(RASCONN* connections, int32_t* bufferSize, int32_t* count) override {
    listed = inner_.RasEnumConnectionsA(connections, bufferSize, count);
    if (listed == kRasSuccess && count != nullptr) listedCount = *count;
    if (listed == kRasSuccess && connections != nullptr && count != nullptr) {
      for (int32_t i = 0; i < std::min(*count, kConnectionListLength); ++i) {
        places[connections[i].hrasconn] = i + 1;
      }
    }
    return listed;
  }
  int32_t RasHangUpA(uint32_t hrasconn) override {
    const int32_t result = inner_.RasHangUpA(hrasconn);
    if (result == kRasSuccess) {
      ++down;
    } else {
      ++failed;
      refusals.push_back({places[hrasconn], result});
    }
    return result;
  }

  struct Refusal {
    int place;  // 1 for the first listed connection
    int32_t code;
  };

  int32_t listed = kRasSuccess;
  int32_t listedCount = 0;
  int down = 0;
  int failed = 0;
  std::vector<Refusal> refusals;
  std::map<uint32_t, int> places;

 private:
  DialUpService& inner_;
};

std::string connections(int n) {
  return std::to_string(n) + (n == 1 ? " connection" : " connections");
}

}  // namespace

std::optional<int32_t> Form1::hangUpWithTrail() {
  CountingDialUp counting(services_.dialUp);
  otboy::HangUp(counting, services_.codec, DisconnectEntryName, ReturnCode);
  const std::string serviceName = services_.dialUp.serviceName();
  if (counting.listed != kRasSuccess) {
    writeTrail("hang-up", "failed: error " + std::to_string(counting.listed) + ", " +
                              dialUpErrorText(counting.listed, serviceName));
    return counting.listed;
  }
  if (counting.down == 0 && counting.failed == 0) {
    writeTrail("hang-up", "no dial-up connection");
    return std::nullopt;
  }
  // One line for each refusal, the connection by its place in the list: the
  // service's own line, where it writes one, names it.
  for (const CountingDialUp::Refusal& refusal : counting.refusals) {
    writeTrail("hang-up", "connection " + std::to_string(refusal.place) + " of " +
                              std::to_string(counting.listedCount) + " not hung up: error " +
                              std::to_string(refusal.code) + ", " +
                              dialUpErrorText(refusal.code, serviceName));
  }
  std::string outcome = connections(counting.down) + " down";
  if (counting.failed > 0) outcome += ", " + connections(counting.failed) + " not";
  writeTrail("hang-up", outcome);
  if (counting.refusals.empty()) return std::nullopt;
  return counting.refusals.front().code;
}

std::string Form1::commandForTrail(const std::string& command) {
  const size_t blank = command.find(' ');
  // Without a blank there is no verb to split off, so the whole text is quoted, an empty one
  // included.
  if (blank == std::string::npos) return trailQuoted(command);
  return trailEscaped(command.substr(0, blank)) + " " + trailQuoted(command.substr(blank + 1));
}

namespace {

// What a refused hang-up says: in the trail, and to the user in the morning.
struct DialUpFailure {
  int32_t code;
  const char* trail;
  const char* user;
};

// The reference points into static tables and stays valid after the call. For an unlisted code it
// is kOther, whose own code is 0, so callers print the code they passed in.
const DialUpFailure& dialUpFailure(int32_t code) {
  static constexpr DialUpFailure kKnown[] = {
      {kRasErrorServiceUnavailable, "the dial-up service is not running",
       "Служба удалённого доступа не запущена, соединения не разорваны."},
      {kRasErrorInvalidHandle, "the connection is gone", "Соединение не найдено."},
      {kRasErrorBufferTooSmall, "too many connections",
       "Слишком много соединений, они не разорваны."},
      {kRasErrorInvalidSize, "wrong record size", "Неверный размер записи о соединении."},
  };
  static constexpr DialUpFailure kOther{0, "refused", "Соединение не удалось разорвать."};
  for (const DialUpFailure& known : kKnown) {
    if (known.code == code) return known;
  }
  return kOther;
}

}  // namespace

std::string Form1::dialUpErrorText(int32_t code, const std::string& serviceName) {
  // The backend names its own service.
  if (code == kRasErrorServiceUnavailable && !serviceName.empty()) {
    return "the dial-up service (" + serviceName + ") is not running";
  }
  return dialUpFailure(code).trail;
}

std::string Form1::describeDialUpFailure(int32_t code) {
  return "Ошибка удалённого доступа " + std::to_string(code) + ":\n" + dialUpFailure(code).user;
}

}  // namespace otboy
