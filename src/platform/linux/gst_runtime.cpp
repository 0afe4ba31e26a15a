// SPDX-License-Identifier: MIT
#include "platform/linux/gst_runtime.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace otboy::linux_backend {

namespace {

bool haveVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool opens(const char* factory) {
  GstElement* sink = gst_element_factory_make(factory, nullptr);
  if (sink == nullptr) return false;
  gst_object_ref_sink(sink);
  const bool ready = gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
  gst_element_set_state(sink, GST_STATE_NULL);
  gst_object_unref(sink);
  return ready;
}

// The window sinks for the kinds of display there are, best first. Only these are
// tried: the others playbin would pick (kmssink, dfbvideosink) grab the console.
std::string findVideoSinkFactory() {
  std::vector<const char*> candidates;
  if (haveVariable("WAYLAND_DISPLAY")) candidates.push_back("waylandsink");
  if (haveVariable("DISPLAY")) {
    candidates.push_back("xvimagesink");
    candidates.push_back("ximagesink");
  }
  for (const char* factory : candidates) {
    if (opens(factory)) return factory;
  }
  return {};
}

// Debian ranks every MP3 decoder marginal, and playbin then takes libav's, whose first
// use loads libav's hundred and more libraries on the streaming thread: about 100 ms
// before an MP3 alarm's first sound. mpg123 is one small library.
void preferQuickMp3Decoder() {
  GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec");
  if (feature == nullptr) return;
  gst_plugin_feature_set_rank(feature, GST_RANK_PRIMARY + 1);
  gst_object_unref(feature);
}

}  // namespace

bool startGstreamer() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    started = gst_init_check(nullptr, nullptr, &error) != FALSE;
    if (error != nullptr) g_error_free(error);
    if (started) preferQuickMp3Decoder();
  });
  return started;
}

GstElement* makeSoundServerSink(const char* name) {
  return gst_element_factory_make("pulsesink", name);
}

GstElement* makeVideoSink(const char* name) {
  // The display does not come and go while the program runs: look once.
  static std::once_flag once;
  static std::string factory;
  std::call_once(once, [] {
    // Before the first sink opens its connection: the toolkit's is open already.
    containVideoDisplayErrors();
    factory = findVideoSinkFactory();
  });
  return factory.empty() ? nullptr : gst_element_factory_make(factory.c_str(), name);
}

std::string errorText(GstMessage* error) {
  GError* gerror = nullptr;
  gst_message_parse_error(error, &gerror, nullptr);
  std::string text = gerror != nullptr && gerror->message != nullptr ? gerror->message : "error";
  if (gerror != nullptr) g_error_free(gerror);
  return text;
}

}  // namespace otboy::linux_backend
