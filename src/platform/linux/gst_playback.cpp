#include "platform/linux/gst_playback.h"

#include <cctype>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/linux/gst_runtime.h"

namespace otboy::linux_backend {

namespace {

// playbin's "flags" bits (GstPlayFlags lives in a plugin, not in a header).
constexpr guint kPlayVideo = 1u << 0;
constexpr guint kPlayText = 1u << 2;

// Preroll of the slowest formats takes under 200 ms; a cold plugin cache or a
// loaded machine may take far longer, and a hung decoder must not hang the window.
constexpr auto kChangeTimeout = std::chrono::seconds(10);
constexpr GstClockTime kErrorPollSlice = 10 * GST_MSECOND;

bool readableNonEmptyFile(const std::string& fileName) {
  // Non-blocking: opening a pipe with no writer would wait for ever.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  ::close(fd);
  return ok;
}

}  // namespace

namespace {
// Sound-only formats never need a window: opening a video sink for them (it talks to the
// display server) would only delay the first sound of the alarm.
bool mayCarryPictures(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return true;
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension != "wav" && extension != "mp3" && extension != "mid" && extension != "midi" &&
         extension != "wma";
}
}  // namespace

std::unique_ptr<GstPlayback> GstPlayback::open(const std::string& fileName) {
  if (!readableNonEmptyFile(fileName)) return nullptr;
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
  // playbin takes the floating reference of the sink.
  g_object_set(playbin, "uri", uri, "audio-sink", sink, nullptr);
  g_free(uri);
  // Always an explicit video sink: left to itself playbin tries every video sink
  // it knows, and some of them hang for a second or crash without a screen.
  GstElement* videoSink = mayCarryPictures(fileName) ? makeVideoSink(nullptr) : nullptr;
  if (videoSink == nullptr) {
    // No picture, or no screen to show it on: do not even decode it.
    videoSink = gst_element_factory_make("fakesink", nullptr);
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "flags", flags & ~(kPlayVideo | kPlayText), nullptr);
  }
  if (videoSink != nullptr) g_object_set(playbin, "video-sink", videoSink, nullptr);
  return std::unique_ptr<GstPlayback>(new GstPlayback(playbin));
}

GstPlayback::GstPlayback(GstElement* playbin) : playbin_(playbin) {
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
}

GstBusSyncReply GstPlayback::onMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<GstPlayback*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      std::lock_guard lock(self->mutex_);
      self->failed_ = true;
      break;
    }
    case GST_MESSAGE_EOS: {
      std::lock_guard lock(self->mutex_);
      self->ended_ = true;
      break;
    }
    default:
      break;
  }
  // Nobody reads the bus; keeping messages there would only pile them up.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

bool GstPlayback::changeState(GstState target) {
  if (gst_element_set_state(playbin_, target) == GST_STATE_CHANGE_FAILURE) return false;
  // A decoder's error does not fail the state change, it only leaves it pending:
  // wait in short slices and look for an error in between.
  const auto deadline = std::chrono::steady_clock::now() + kChangeTimeout;
  for (;;) {
    const GstStateChangeReturn result =
        gst_element_get_state(playbin_, nullptr, nullptr, kErrorPollSlice);
    if (result == GST_STATE_CHANGE_FAILURE || erred()) return false;
    if (result != GST_STATE_CHANGE_ASYNC) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool GstPlayback::erred() {
  std::lock_guard lock(mutex_);
  return failed_;
}

bool GstPlayback::finished() {
  std::lock_guard lock(mutex_);
  return ended_ || failed_;
}

void GstPlayback::rewind() {
  // READY drops the decoded stream; the next PLAYING reads the file afresh from the start.
  gst_element_set_state(playbin_, GST_STATE_READY);
  std::lock_guard lock(mutex_);
  ended_ = false;
  failed_ = false;
}

bool GstPlayback::play() {
  if (state_ == State::Playing && !finished()) return true;
  if (state_ != State::Paused || finished()) rewind();
  if (!changeState(GST_STATE_PLAYING)) {
    rewind();
    state_ = State::Stopped;
    return false;
  }
  state_ = State::Playing;
  return true;
}

bool GstPlayback::pause() {
  if (state_ != State::Playing || finished()) return true;
  if (!changeState(GST_STATE_PAUSED)) {
    rewind();
    state_ = State::Stopped;
    return false;
  }
  state_ = State::Paused;
  return true;
}

bool GstPlayback::stop() {
  if (state_ != State::Stopped) rewind();
  state_ = State::Stopped;
  return true;
}

}  // namespace otboy::linux_backend
