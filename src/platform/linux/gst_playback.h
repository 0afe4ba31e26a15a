// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace otboy::linux_backend {

// One media file played by playbin to the sound server. Only state changes are
// asked for; nothing here waits for them to complete. A state change itself may
// block inside a sink for as long as the sound server or the display does: call
// these from one thread at a time (the media worker hands them to BoundedCalls).
class GstPlayback {
 public:
  // The outcome of one run (from its play out of the stopped state), told from
  // GStreamer's threads: the end of the stream (error empty) or an error's text.
  using Finished = std::function<void(unsigned run, const std::string& error)>;
  // The audio sink began playing in this run (its first samples are on their
  // way to the sound server; heardBeyond() tells when they are out), told from
  // whichever thread carried the state change.
  using SinkPlaying = std::function<void(unsigned run)>;

  // Null when the file cannot be made a URI or GStreamer cannot build the
  // pipeline. The file is read only by the first play().
  static std::unique_ptr<GstPlayback> open(const std::string& fileName, Finished finished,
                                           SinkPlaying sinkPlaying);
  ~GstPlayback();
  GstPlayback(const GstPlayback&) = delete;
  GstPlayback& operator=(const GstPlayback&) = delete;

  // Starts from the beginning when stopped, resumes when paused, changes nothing
  // while playing. False when the state change failed at once; errors found later
  // come through Finished.
  bool play();
  // Nothing to do unless playing.
  bool pause();
  // From the stopped state: loads the decoders, which decode their first samples
  // and pictures, held in front of the sinks: no stream at the sound server and
  // no video window yet. The next play() starts from there. False when the state
  // change failed at once.
  bool prepare();
  // Stops, rewinds and gives the sound server's stream (and a video window) back;
  // the next play() takes them again.
  void stop();
  // Set aside with a state change hanging elsewhere in its pipeline (the video
  // sink on a dead display): its audio sink alone is closed, so that the sound
  // server's stream is given back. Nothing else may be asked of it afterwards.
  void dropSound();

  bool playing() const { return state_ == State::Playing; }
  bool stopped() const { return state_ == State::Stopped; }
  // The run that Finished and Sounding calls belong to; a stop() begins a new one.
  // No two runs of any playbacks in the process have the same number.
  unsigned run() const;
  // The text of the last error GStreamer reported, taken away.
  std::string takeError();

  // What the current run has come to so far, as Finished and SinkPlaying told it.
  struct RunSoFar {
    unsigned run = 0;
    bool sinkPlaying = false;
    bool ended = false;
    std::string error;  // of an ended run; empty at its end of stream
  };
  RunSoFar soFar();
  // Where the sound server is in the file (0 when stopped or not known).
  gint64 position();
  // The audio sink plays and the sound server has played out samples beyond
  // `position`: the sound is heard.
  bool heardBeyond(gint64 position);

 private:
  enum class State { Stopped, Playing, Paused };

  GstPlayback(GstElement* playbin, GstElement* audioSink, GstElement* videoSink, Finished finished,
              SinkPlaying sinkPlaying, std::string title);
  static GstBusSyncReply onMessage(GstBus* bus, GstMessage* message, gpointer self);
  void newRun();
  void holdOutput();
  void releaseOutput();

  GstElement* playbin_;
  GstElement* audioSink_;  // a reference of ours
  // The sinks' inputs (references of ours; the video one null without a window
  // sink) and the probes that hold them.
  GstPad* audioPad_;
  GstPad* videoPad_;
  gulong audioHold_ = 0;
  gulong videoHold_ = 0;
  Finished finished_;
  SinkPlaying sinkPlaying_;
  const std::string title_;  // of the video window: the file's name
  State state_ = State::Stopped;

  // Shared with GStreamer's threads.
  mutable std::mutex mutex_;
  unsigned run_ = 0;
  std::string error_;
  std::string runError_;
  bool told_ = false;
  bool sinkPlays_ = false;
};

// A regular file of some length that this process may read. Never blocks
// (a named pipe without a writer would).
bool readableNonEmptyFile(const std::string& fileName);

// Which file a name stands for, and its length and last change: another file
// put there under the same name, or the same one rewritten, compares unequal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // nanoseconds since the epoch
  bool operator==(const FileIdentity&) const = default;
};
// Of the file as opened for reading (as readableNonEmptyFile has it); nullopt
// when that one is not.
std::optional<FileIdentity> openedFileIdentity(const std::string& fileName);
// What the name stands for now, whatever it is (nullopt when nothing).
std::optional<FileIdentity> presentFileIdentity(const std::string& fileName);

}  // namespace otboy::linux_backend
