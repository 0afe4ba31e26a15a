#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <string>

namespace otboy::linux_backend {

// One media file played by playbin to the sound server. Everything runs in
// GStreamer's threads; the caller only changes states. Messages are taken by a
// sync handler, so nothing depends on anyone running a GLib main loop.
class GstPlayback {
 public:
  // Null when the file is missing, unreadable or empty, or GStreamer cannot
  // build the pipeline. The file is decoded only by the first play().
  static std::unique_ptr<GstPlayback> open(const std::string& fileName);
  ~GstPlayback();
  GstPlayback(const GstPlayback&) = delete;
  GstPlayback& operator=(const GstPlayback&) = delete;

  // Starts from the beginning when stopped or at the end, resumes when paused,
  // changes nothing while playing. False when it cannot sound.
  bool play();
  bool pause();
  // Stops and rewinds.
  bool stop();

 private:
  enum class State { Stopped, Playing, Paused };

  explicit GstPlayback(GstElement* playbin);
  static GstBusSyncReply onMessage(GstBus* bus, GstMessage* message, gpointer self);
  // Sets the state and, if the change goes on in the background, waits until it
  // is complete (sinks prerolled) or has failed.
  bool changeState(GstState target);
  bool erred();
  // An error or the end of the stream left the pipeline where it stopped.
  bool finished();
  void rewind();

  GstElement* playbin_;
  State state_ = State::Stopped;

  // Set from GStreamer's threads.
  std::mutex mutex_;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace otboy::linux_backend
