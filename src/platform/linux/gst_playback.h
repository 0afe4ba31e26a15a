// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace otboy::linux_backend {

// One media file played by playbin to the sound server. Only state changes are
// asked for; nothing here waits for them, since the sound sink may block for as
// long as the sound server does. Call it from one thread (the media worker):
// gst_element_set_state itself may block inside the sound sink.
class GstPlayback {
 public:
  // The outcome of one run (from its play out of the stopped state), told from
  // GStreamer's threads: the end of the stream (error empty) or an error's text.
  using Finished = std::function<void(unsigned run, const std::string& error)>;

  // Null when the file cannot be made a URI or GStreamer cannot build the
  // pipeline. The file is read only by the first play().
  static std::unique_ptr<GstPlayback> open(const std::string& fileName, Finished finished);
  ~GstPlayback();
  GstPlayback(const GstPlayback&) = delete;
  GstPlayback& operator=(const GstPlayback&) = delete;

  // Starts from the beginning when stopped, resumes when paused, changes nothing
  // while playing. False when the state change failed at once; errors found later
  // come through Finished.
  bool play();
  // Nothing to do unless playing.
  bool pause();
  // Stops, rewinds and gives the sound server's stream (and a video window) back;
  // the next play() takes them again.
  void stop();

  bool playing() const { return state_ == State::Playing; }
  bool stopped() const { return state_ == State::Stopped; }
  // The run that a Finished call belongs to; a stop() begins a new one.
  unsigned run() const { return run_; }
  // The text of the last error GStreamer reported, taken away.
  std::string takeError();

 private:
  enum class State { Stopped, Playing, Paused };

  GstPlayback(GstElement* playbin, Finished finished, std::string title);
  static GstBusSyncReply onMessage(GstBus* bus, GstMessage* message, gpointer self);

  GstElement* playbin_;
  Finished finished_;
  const std::string title_;  // of the video window: the file's name
  State state_ = State::Stopped;

  // Read from GStreamer's threads; a state change to NULL joins them, so the run
  // cannot change under a message being told.
  std::mutex mutex_;
  unsigned run_ = 0;
  std::string error_;
  bool told_ = false;
};

// A regular file of some length that this process may read. Never blocks
// (a named pipe without a writer would).
bool readableNonEmptyFile(const std::string& fileName);

}  // namespace otboy::linux_backend
