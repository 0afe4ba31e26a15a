// SPDX-License-Identifier: MIT
// The floor of the alarm's latency: the least GStreamer itself takes in a fresh
// process to sound a file. Starts GStreamer, a playbin to the sound server with
// no picture and no subtitles, sets it PLAYING and lets it play to the end.
// Prints the moment main() began and the moment PLAYING was reached
// (CLOCK_MONOTONIC), so the caller can time from its own spawn to the first
// sample at the sink.
//
// Usage: otboy_bench_playbin FILE
#include <gst/gst.h>
#include <time.h>

#include <cstdio>

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const double entered = now();
  if (argc != 2) {
    std::fprintf(stderr, "usage: otboy_bench_playbin FILE\n");
    return 2;
  }
  gst_init(nullptr, nullptr);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  gchar* uri = gst_filename_to_uri(argv[1], nullptr);
  GstElement* audio = gst_element_factory_make("pulsesink", nullptr);
  GstElement* video = gst_element_factory_make("fakesink", nullptr);
  if (!playbin || !uri || !audio || !video) {
    std::fprintf(stderr, "otboy_bench_playbin: no playbin, pulsesink or fakesink\n");
    return 1;
  }
  guint flags = 0;
  g_object_get(playbin, "flags", &flags, nullptr);
  g_object_set(playbin, "uri", uri, "audio-sink", audio, "video-sink", video, "flags",
               flags & ~((1u << 0) | (1u << 2)), nullptr);  // no video, no text
  g_free(uri);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  const GstStateChangeReturn reached =
      gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
  std::printf("main %.6f playing %.6f\n", entered, now());
  std::fflush(stdout);
  int status = reached == GST_STATE_CHANGE_FAILURE ? 1 : 0;
  GstBus* bus = gst_element_get_bus(playbin);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (!message || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) status = 1;
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return status;
}
