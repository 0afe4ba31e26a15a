#include "platform/linux/sound_tone.h"

#include <gst/gst.h>

#include <numeric>

#include "platform/linux/gst_runtime.h"

namespace otboy::linux_backend {

namespace {

constexpr int kRate = 48000;
constexpr int kSamplesPerMs = kRate / 1000;
// The range a PC tone generator accepts.
constexpr int32_t kLowestHz = 37;
constexpr int32_t kHighestHz = 32767;
// Beyond the tone's own length: start-up of the sink and draining its buffer.
constexpr GstClockTime kGrace = 5 * GST_SECOND;

class SoundServerTone : public ToneService {
 public:
  int32_t Beep(int32_t frequencyHz, int32_t durationMs) override {
    if (frequencyHz < kLowestHz || frequencyHz > kHighestHz || durationMs < 0) return 0;
    if (!startGstreamer()) return 0;

    GstElement* pipeline = gst_pipeline_new("tone");
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = makeSoundServerSink(nullptr);
    if (source == nullptr || filter == nullptr || convert == nullptr || resample == nullptr ||
        sink == nullptr) {
      for (GstElement* element : {source, filter, convert, resample, sink}) {
        if (element != nullptr) gst_object_unref(element);
      }
      gst_object_unref(pipeline);
      return 0;
    }

    // Whole buffers of up to 100 ms that add up to exactly the length asked for.
    const int msPerBuffer = durationMs == 0 ? 1 : std::gcd(durationMs, 100);
    g_object_set(source, "wave", 0 /* sine */, "freq", static_cast<gdouble>(frequencyHz), "volume",
                 0.5, "samplesperbuffer", msPerBuffer * kSamplesPerMs, "num-buffers",
                 durationMs / msPerBuffer, nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, kRate, "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);

    gst_bin_add_many(GST_BIN(pipeline), source, filter, convert, resample, sink, nullptr);
    int32_t played = 0;
    if (gst_element_link_many(source, filter, convert, resample, sink, nullptr) &&
        gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      GstBus* bus = gst_element_get_bus(pipeline);
      const GstClockTime timeout = static_cast<GstClockTime>(durationMs) * GST_MSECOND + kGrace;
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (message != nullptr) {
        played = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? 1 : 0;
        gst_message_unref(message);
      }
      gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return played;
  }
};

}  // namespace

std::unique_ptr<ToneService> makeSoundServerTone() {
  return std::make_unique<SoundServerTone>();
}

}  // namespace otboy::linux_backend
