// SPDX-License-Identifier: MIT
// The entry of otboy-media.so: the GStreamer media commands and the tone.
#include <utility>

#include "platform/linux/gst_media_commands.h"
#include "platform/linux/gst_x_errors.h"
#include "platform/linux/media_module.h"

namespace otboy::linux_backend {

namespace {

const MediaHost* host = nullptr;

std::unique_ptr<ToneService> makeTone(ServiceWait wait) {
  return wait ? makeSoundServerTone(std::move(wait)) : makeSoundServerTone();
}

std::unique_ptr<MediaCommandService> makeMediaCommands(ServiceWait wait) {
  return makeGstMediaCommands(std::move(wait));
}

}  // namespace

// The X error handling belongs to the program, whose XOpenDisplay the sinks call.
void containVideoDisplayErrors() {
  if (host != nullptr && host->containVideoDisplayErrors != nullptr) {
    host->containVideoDisplayErrors();
  }
}

}  // namespace otboy::linux_backend

extern "C" __attribute__((visibility("default"))) const otboy::linux_backend::MediaModule*
otboy_media_module(const otboy::linux_backend::MediaHost* host) {
  namespace lb = otboy::linux_backend;
  static const lb::MediaModule module{&lb::makeMediaCommands, &lb::makeTone};
  lb::host = host;
  return &module;
}
