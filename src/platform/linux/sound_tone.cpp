// SPDX-License-Identifier: MIT
#include "platform/linux/sound_tone.h"

#include <gst/gst.h>

#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/gst_runtime.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
// 48 samples, a whole number, so any length in whole milliseconds is a whole number of samples.
constexpr int kSamplesPerMs = kRate / 1000;
// The range a PC tone generator accepts.
constexpr int32_t kLowestHz = 37;
constexpr int32_t kHighestHz = 32767;
// A stream of the sound server starts in some 40 ms; one that has not started
// within this is held up by the server, and the alarm's next steps must not wait.
constexpr auto kStartBound = std::chrono::seconds(1);
// Also how long the tone's thread may take to notice, while it listens, that Beep has given up.
constexpr GstClockTime kBusSlice = 20 * GST_MSECOND;

// What the tone's thread and Beep share; whichever ends last frees it.
struct ToneRun {
  std::mutex mutex;
  // Set when the pipeline reports its start as complete; a tone that fails before that goes
  // straight to `finished`.
  bool started = false;
  bool finished = false;
  // Like `error`, it means something only once `finished` is set.
  bool played = false;
  // Set by Beep when it stops waiting; the thread then takes the pipeline down without reporting a
  // result.
  bool abandoned = false;
  std::string error;

  bool isAbandoned() {
    std::lock_guard lock(mutex);
    return abandoned;
  }
  // All three change under one lock, so Beep cannot see `finished` without the result that belongs
  // to it.
  void finish(bool ok, std::string why) {
    std::lock_guard lock(mutex);
    finished = true;
    played = ok;
    error = std::move(why);
  }
};

// The caller owns the pipeline returned and must set it to GST_STATE_NULL before dropping it; null
// when an element is missing or the linking fails.
GstElement* buildTone(int32_t frequencyHz, int32_t durationMs) {
  auto* pipeline = static_cast<GstElement*>(gst_object_ref_sink(gst_pipeline_new("tone")));
  GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* sink = makeSoundServerSink(nullptr);
  if (source == nullptr || filter == nullptr || convert == nullptr || resample == nullptr ||
      sink == nullptr) {
    // These are not in the pipeline yet, so dropping it would not free them: each floating
    // reference is taken over and released here.
    for (GstElement* element : {source, filter, convert, resample, sink}) {
      if (element != nullptr) gst_object_unref(gst_object_ref_sink(element));
    }
    gst_object_unref(pipeline);
    return nullptr;
  }

  // Whole buffers of up to 100 ms that add up to exactly the length asked for.
  const int msPerBuffer = durationMs == 0 ? 1 : std::gcd(durationMs, 100);
  // For 250 ms the divisor is 50: 5 buffers of 2400 samples. For 333 ms it is 1: 333 buffers of
  // 48.
  g_object_set(source, "wave", 0 /* sine */, "freq", static_cast<gdouble>(frequencyHz), "volume",
               0.5, "samplesperbuffer", msPerBuffer * kSamplesPerMs, "num-buffers",
               durationMs / msPerBuffer, nullptr);
  // Pins the source to the rate the buffer sizes were worked out for; the converter and the
  // resampler adapt it to what the sink takes.
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                      G_TYPE_INT, kRate, "channels", G_TYPE_INT, 1, nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);

  // The pipeline owns the elements from here on, so releasing it is enough if the linking fails.
  gst_bin_add_many(GST_BIN(pipeline), source, filter, convert, resample, sink, nullptr);
  if (!gst_element_link_many(source, filter, convert, resample, sink, nullptr)) {
    gst_object_unref(pipeline);
    return nullptr;
  }
  return pipeline;
}

// On the tone's thread: every call here may block for as long as the sound server.
void playTone(const std::shared_ptr<ToneRun>& run, int32_t frequencyHz, int32_t durationMs) {
  GstElement* pipeline = buildTone(frequencyHz, durationMs);
  if (pipeline == nullptr) {
    run->finish(false, "cannot build the tone (GStreamer plugins missing?)");
    return;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::string why = "the sound sink would not start";
    // Does not wait: without an error message on the bus the general text stands.
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      why = errorText(message);
      gst_message_unref(message);
    }
    run->finish(false, why);
  } else {
    const auto types =
        static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    while (!run->isAbandoned()) {
      // Comes back empty after a slice without a message, so that the loop looks at `abandoned`
      // again.
      GstMessage* message = gst_bus_timed_pop_filtered(bus, kBusSlice, types);
      if (message == nullptr) continue;
      const GstMessageType type = GST_MESSAGE_TYPE(message);
      // Only the start is done; the loop goes on to the end of the stream or an error.
      if (type == GST_MESSAGE_ASYNC_DONE) {
        std::lock_guard lock(run->mutex);
        run->started = true;
      } else if (type == GST_MESSAGE_EOS) {
        run->finish(true, {});
      } else {
        run->finish(false, errorText(message));
      }
      gst_message_unref(message);
      if (type != GST_MESSAGE_ASYNC_DONE) break;
    }
  }
  gst_object_unref(bus);
  // GStreamer wants an element in the NULL state before its last reference goes. Beep may have
  // returned by now, as the result was reported earlier.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// Runs each tone on a detached thread and follows it through a shared ToneRun in two waits, first
// for the start, then for the end. Failures go to the trail and give 0, a tone played to its end
// gives 1.
class SoundServerTone : public ToneService {
 public:
  explicit SoundServerTone(ServiceWait wait) : wait_(std::move(wait)) {}

  int32_t Beep(int32_t frequencyHz, int32_t durationMs) override {
    if (frequencyHz < kLowestHz || frequencyHz > kHighestHz || durationMs < 0) {
      writeTrail("tone", std::to_string(frequencyHz) + " Hz " + std::to_string(durationMs) +
                             " ms: out of range");
      return 0;
    }
    if (!startGstreamer()) return failed(frequencyHz, durationMs, "GStreamer does not start");

    const auto called = Clock::now();
    auto run = std::make_shared<ToneRun>();
    try {
      // The thread holds its own copy of `run`, which therefore outlives a Beep that gives up. It
      // is detached because joining it could block on the sound server.
      std::thread([run, frequencyHz, durationMs] {
        playTone(run, frequencyHz, durationMs);
      }).detach();
    } catch (const std::system_error&) {
      return failed(frequencyHz, durationMs, "no thread for the tone");
    }
    // `finished` ends either wait, so an early failure is not waited out.
    const auto seen = [&run](bool ToneRun::*flag) {
      return [&run, flag] {
        std::lock_guard lock(run->mutex);
        return (*run).*flag || run->finished;
      };
    };
    wait_(seen(&ToneRun::started), called + kStartBound);
    std::unique_lock lock(run->mutex);
    // Looked at again under the lock: the thread may have reported since the wait's last look, and
    // that still counts.
    if (!run->started && !run->finished) {
      run->abandoned = true;
      lock.unlock();
      return failed(frequencyHz, durationMs, "the sound server did not start the stream in 1 s");
    }
    lock.unlock();
    // Counted from the call, not from the start: a 500 ms tone has until 1500 ms. The lock is
    // released first because the condition takes it itself.
    wait_(seen(&ToneRun::finished), called + std::chrono::milliseconds(durationMs) + kStartBound);
    lock.lock();
    if (!run->finished) {
      run->abandoned = true;
      lock.unlock();
      return failed(frequencyHz, durationMs, "the sound server did not play it out in time");
    }
    if (run->played) return 1;
    // Copied under the lock, so that the trail is written without holding it.
    const std::string why = run->error;
    lock.unlock();
    return failed(frequencyHz, durationMs, why);
  }

 private:
  static int32_t failed(int32_t frequencyHz, int32_t durationMs, const std::string& why) {
    writeTrail("tone",
               std::to_string(frequencyHz) + " Hz " + std::to_string(durationMs) + " ms: " + why);
    return 0;
  }

  ServiceWait wait_;
};

}  // namespace

// Does not tell whether `done` or the deadline ended it, so callers check their condition again.
ServiceWait plainWait() {
  return [](const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
}

std::unique_ptr<ToneService> makeSoundServerTone(ServiceWait wait) {
  // An empty function passed in would throw when Beep calls it.
  if (!wait) wait = plainWait();
  return std::make_unique<SoundServerTone>(std::move(wait));
}

}  // namespace otboy::linux_backend
