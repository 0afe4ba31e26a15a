// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/linux/gst_x_errors.h"

namespace otboy::linux_backend {

// Starts GStreamer once for the whole program; later calls only report the outcome.
// Started on first use rather than at program start so that a missing or broken
// GStreamer costs nothing until a sound is wanted.
bool startGstreamer();

// The sound server's sink (PulseAudio, or PipeWire's pulse). Chosen by name: the
// automatic sink would fall back to a fake one and "play" into nothing. Null when
// the plugin is missing.
GstElement* makeSoundServerSink(const char* name);

// The text an error message of GStreamer carries, as it came ("error" when none).
std::string errorText(GstMessage* error);

// A sink that shows pictures in a window of its own on the user's display
// (Wayland or X11), or null when there is no display it can open.
GstElement* makeVideoSink(const char* name);

}  // namespace otboy::linux_backend
