// SPDX-License-Identifier: MIT
#include "platform/linux/gst_playback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <utility>

#include <gst/audio/audio.h>

#include "platform/linux/gst_runtime.h"
#include "platform/linux/x_video_window.h"

namespace otboy::linux_backend {

namespace {

// playbin's "flags" bits (GstPlayFlags lives in a plugin, not in a header).
constexpr guint kPlayVideo = 1u << 0;
constexpr guint kPlayText = 1u << 2;

// fluidsynth's own master gain (0.2) renders a General MIDI file at about -28 dBFS
// for one note, where recorded sound sits near full scale. At 1.5 one loud note
// peaks near -11 dBFS; busy pieces, which would then pass full scale, are
// compressed above half scale (hard knee, 1:10), so a chord of eleven loud notes
// on four channels peaks at 0.83 instead of clipping at 3.8 times full scale.
constexpr gdouble kMidiGain = 1.5;
constexpr gfloat kMidiKnee = 0.5f;
constexpr gfloat kMidiRatio = 0.1f;

std::string extensionOf(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool isMidi(const std::string& fileName) {
  const std::string extension = extensionOf(fileName);
  return extension == "mid" || extension == "midi";
}

// Sound-only formats never need a window: opening a video sink for them (it talks to the
// display server) would only delay the first sound of the alarm.
bool mayCarryPictures(const std::string& fileName) {
  const std::string extension = extensionOf(fileName);
  return extension != "wav" && extension != "mp3" && extension != "mid" && extension != "midi" &&
         extension != "wma";
}

// Samples in one MPEG audio frame, from the parser's caps; 0 when they do not say.
int samplesPerMpegFrame(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) return 0;
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  int layer = 0;
  int version = 0;
  const bool known = gst_structure_get_int(structure, "layer", &layer) &&
                     gst_structure_get_int(structure, "mpegaudioversion", &version);
  gst_caps_unref(caps);
  if (!known) return 0;
  if (layer == 1) return 384;
  if (layer == 2 || version == 1) return 1152;
  return 576;  // layer III of MPEG-2 and 2.5
}

// The parser marks the encoder's delay at the start of a LAME file as samples to
// clip. When the delay covers a whole frame (any LAME file at 24 kHz or less),
// mpg123audiodec asks for an empty output buffer and GStreamer prints a CRITICAL;
// told that the frame is clipped from its end instead, it drops the frame quietly.
// The same samples are left out either way.
GstPadProbeReturn onMpegFrame(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstAudioClippingMeta* meta = gst_buffer_get_audio_clipping_meta(buffer);
  if (meta == nullptr || meta->format != GST_FORMAT_DEFAULT || meta->start == 0) {
    return GST_PAD_PROBE_OK;
  }
  const int samples = samplesPerMpegFrame(pad);
  if (samples == 0 || meta->start + meta->end < static_cast<guint64>(samples)) {
    return GST_PAD_PROBE_OK;
  }
  buffer = gst_buffer_make_writable(buffer);
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  meta = gst_buffer_get_audio_clipping_meta(buffer);
  meta->end = meta->start + meta->end;
  meta->start = 0;
  return GST_PAD_PROBE_OK;
}

void onElementSetup(GstElement*, GstElement* element, gpointer) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory == nullptr) return;
  const char* name = GST_OBJECT_NAME(factory);
  if (std::strcmp(name, "fluiddec") == 0) {
    g_object_set(element, "synth-gain", kMidiGain, nullptr);
  } else if (std::strcmp(name, "mpg123audiodec") == 0) {
    if (GstPad* pad = gst_element_get_static_pad(element, "sink")) {
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &onMpegFrame, nullptr, nullptr);
      gst_object_unref(pad);
    }
  }
}

// The video window is titled with the file's name: a title in the file's own tags
// would have the sink put it in the window's name in its place.
GstPadProbeReturn onVideoSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  if (gst_tag_list_get_tag_size(tags, GST_TAG_TITLE) == 0) return GST_PAD_PROBE_OK;
  GstTagList* kept = gst_tag_list_copy(tags);
  gst_tag_list_remove_tag(kept, GST_TAG_TITLE);
  GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(kept);
  gst_event_unref(event);
  return GST_PAD_PROBE_OK;
}

}  // namespace

namespace {

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{
      info.st_dev, info.st_ino, info.st_size,
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> openedFileIdentity(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  return identityOf(info);
}

std::optional<FileIdentity> presentFileIdentity(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

bool readableNonEmptyFile(const std::string& fileName) {
  return openedFileIdentity(fileName).has_value();
}

std::unique_ptr<GstPlayback> GstPlayback::open(const std::string& fileName, Finished finished,
                                               SinkPlaying sinkPlaying) {
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(fileName.c_str(), &error);
  if (uri == nullptr) {
    if (error != nullptr) g_error_free(error);
    return nullptr;
  }
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = makeSoundServerSink(nullptr);
  if (playbin == nullptr || sink == nullptr) {
    if (playbin != nullptr) gst_object_unref(gst_object_ref_sink(playbin));
    if (sink != nullptr) gst_object_unref(gst_object_ref_sink(sink));
    g_free(uri);
    return nullptr;
  }
  // The sink's floating reference becomes ours, to know its messages by; playbin
  // takes one of its own.
  gst_object_ref_sink(sink);
  g_object_set(playbin, "uri", uri, "audio-sink", sink, nullptr);
  g_free(uri);
  g_signal_connect(playbin, "element-setup", G_CALLBACK(onElementSetup), nullptr);
  if (isMidi(fileName)) {
    // Without the compressor (gst-plugins-good) the gain alone still serves.
    if (GstElement* compressor = gst_element_factory_make("audiodynamic", nullptr)) {
      gst_util_set_object_arg(G_OBJECT(compressor), "characteristics", "hard-knee");
      gst_util_set_object_arg(G_OBJECT(compressor), "mode", "compressor");
      g_object_set(compressor, "threshold", kMidiKnee, "ratio", kMidiRatio, nullptr);
      g_object_set(playbin, "audio-filter", compressor, nullptr);
    }
  }
  // Always an explicit video sink: left to itself playbin tries every video sink
  // it knows, and some of them hang for a second or crash without a screen.
  GstElement* videoSink = mayCarryPictures(fileName) ? makeVideoSink(nullptr) : nullptr;
  GstElement* windowSink = videoSink;
  if (videoSink == nullptr) {
    // No picture, or no screen to show it on: do not even decode it.
    videoSink = gst_element_factory_make("fakesink", nullptr);
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "flags", flags & ~(kPlayVideo | kPlayText), nullptr);
  } else if (GstPad* pad = gst_element_get_static_pad(videoSink, "sink")) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &onVideoSinkEvent, nullptr,
                      nullptr);
    gst_object_unref(pad);
  }
  if (videoSink != nullptr) g_object_set(playbin, "video-sink", videoSink, nullptr);
  gchar* title = g_filename_display_basename(fileName.c_str());
  std::unique_ptr<GstPlayback> playback(new GstPlayback(
      playbin, sink, windowSink, std::move(finished), std::move(sinkPlaying), title));
  g_free(title);
  return playback;
}

namespace {

// Every run of every playback a number of its own, so that a late word from a
// playback set aside is never taken for one of its successor's.
unsigned nextRun() {
  static std::atomic<unsigned> last{0};
  return ++last;
}

}  // namespace

GstPlayback::GstPlayback(GstElement* playbin, GstElement* audioSink, GstElement* videoSink,
                         Finished finished, SinkPlaying sinkPlaying, std::string title)
    : playbin_(playbin),
      audioSink_(audioSink),
      audioPad_(gst_element_get_static_pad(audioSink, "sink")),
      videoPad_(videoSink != nullptr ? gst_element_get_static_pad(videoSink, "sink") : nullptr),
      finished_(std::move(finished)),
      sinkPlaying_(std::move(sinkPlaying)),
      title_(std::move(title)),
      run_(nextRun()) {
  gst_object_ref_sink(playbin_);
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, &GstPlayback::onMessage, this, nullptr);
  gst_object_unref(bus);
}

GstPlayback::~GstPlayback() {
  gst_element_set_state(playbin_, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(playbin_);
  gst_object_unref(audioSink_);
  if (audioPad_ != nullptr) gst_object_unref(audioPad_);
  if (videoPad_ != nullptr) gst_object_unref(videoPad_);
}

GstBusSyncReply GstPlayback::onMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<GstPlayback*>(data);
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
    const std::string error = type == GST_MESSAGE_ERROR ? errorText(message) : std::string();
    unsigned run = 0;
    bool tell = false;
    {
      std::lock_guard lock(self->mutex_);
      if (!error.empty()) self->error_ = error;
      // One outcome a run: several elements may fail one after the other.
      tell = !self->told_;
      if (tell) self->runError_ = error;
      self->told_ = true;
      run = self->run_;
    }
    if (tell && self->finished_) self->finished_(run, error);
  } else if (type == GST_MESSAGE_STATE_CHANGED &&
             GST_MESSAGE_SRC(message) == GST_OBJECT(self->audioSink_)) {
    // The audio sink plays only once the file's sound reaches it and the pipeline
    // runs: then its samples go out to the sound server. A file without sound never
    // links it.
    GstState was = GST_STATE_VOID_PENDING;
    GstState now = GST_STATE_VOID_PENDING;
    gst_message_parse_state_changed(message, &was, &now, nullptr);
    unsigned run = 0;
    bool began = false;
    {
      std::lock_guard lock(self->mutex_);
      began = now == GST_STATE_PLAYING && !self->sinkPlays_;
      self->sinkPlays_ = now == GST_STATE_PLAYING;
      run = self->run_;
    }
    if (began && self->sinkPlaying_) self->sinkPlaying_(run);
  } else if (type == GST_MESSAGE_ELEMENT) {
    // The X sinks tell of the window they opened themselves; a window handed to
    // them would not be told of, and is not theirs to dress.
    const GstStructure* about = gst_message_get_structure(message);
    guint64 window = 0;
    if (gst_structure_has_name(about, "have-window-handle") &&
        gst_structure_get_uint64(about, "window-handle", &window)) {
      dressVideoWindow(static_cast<std::uintptr_t>(window), self->title_);
    }
  }
  // Nobody reads the bus; keeping messages there would only pile them up.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

unsigned GstPlayback::run() const {
  std::lock_guard lock(mutex_);
  return run_;
}

GstPlayback::RunSoFar GstPlayback::soFar() {
  std::lock_guard lock(mutex_);
  return RunSoFar{run_, sinkPlays_, told_, runError_};
}

gint64 GstPlayback::position() {
  // The audio sink's own: the sound server's clock, less the samples still on their way.
  gint64 at = 0;
  if (!gst_element_query_position(audioSink_, GST_FORMAT_TIME, &at) || at < 0) return 0;
  return at;
}

bool GstPlayback::heardBeyond(gint64 from) {
  {
    std::lock_guard lock(mutex_);
    if (!sinkPlays_) return false;
  }
  return position() > from;
}

std::string GstPlayback::takeError() {
  std::lock_guard lock(mutex_);
  return std::exchange(error_, std::string());
}

bool GstPlayback::prepare() {
  if (state_ != State::Stopped) return true;
  holdOutput();
  if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    stop();
    return false;
  }
  state_ = State::Paused;
  return true;
}

namespace {

GstPadProbeReturn holdHere(GstPad*, GstPadProbeInfo*, gpointer) {
  return GST_PAD_PROBE_OK;
}

}  // namespace

// The sinks take the sound server's stream and open the video window at their
// first caps, and a sound server stream paused from its start would keep its
// clock running: the first play then waits as long as it was paused. Held in
// front of them, the decoders are loaded and have their first output ready all
// the same.
void GstPlayback::holdOutput() {
  const auto hold = [](GstPad* pad, gulong& probe) {
    if (pad == nullptr || probe != 0) return;
    probe =
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, &holdHere, nullptr, nullptr);
  };
  hold(audioPad_, audioHold_);
  hold(videoPad_, videoHold_);
}

void GstPlayback::releaseOutput() {
  if (audioHold_ != 0) gst_pad_remove_probe(audioPad_, std::exchange(audioHold_, 0));
  if (videoHold_ != 0) gst_pad_remove_probe(videoPad_, std::exchange(videoHold_, 0));
}

bool GstPlayback::play() {
  if (state_ == State::Playing) return true;
  releaseOutput();
  // Asynchronous: the pipeline prerolls and starts in its own threads.
  if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    stop();
    return false;
  }
  state_ = State::Playing;
  return true;
}

bool GstPlayback::pause() {
  if (state_ != State::Playing) return true;
  if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    stop();
    return false;
  }
  state_ = State::Paused;
  return true;
}

void GstPlayback::stop() {
  // NULL, not READY: the sink then closes its stream and the video sink its window.
  gst_element_set_state(playbin_, GST_STATE_NULL);
  releaseOutput();
  state_ = State::Stopped;
  newRun();
}

void GstPlayback::dropSound() {
  gst_element_set_locked_state(audioSink_, TRUE);
  gst_element_set_state(audioSink_, GST_STATE_NULL);
}

void GstPlayback::newRun() {
  std::lock_guard lock(mutex_);
  run_ = nextRun();
  told_ = false;
  sinkPlays_ = false;
  runError_.clear();
}

}  // namespace otboy::linux_backend
