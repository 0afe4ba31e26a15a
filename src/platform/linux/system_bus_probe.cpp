// SPDX-License-Identifier: MIT
#include "platform/linux/system_bus_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace otboy::linux_backend {

namespace {

constexpr const char* kStandardSocket = "/var/run/dbus/system_bus_socket";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// D-Bus address values escape bytes as %XX.
std::string unescaped(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands; "%2F" gives 2 * 16 + 15
    // = 47, a slash.
    if (value[i] == '%' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 &&
        hexDigit(value[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// The first address of the system bus, when it is a local socket.
std::optional<SocketAddress> systemBusSocket() {
  const char* set = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  std::string first =
      set != nullptr && *set != '\0' ? set : std::string("unix:path=") + kStandardSocket;
  // Later addresses in the list are ignored; without a semicolon, find gives npos and the whole
  // string stays.
  first = first.substr(0, first.find(';'));
  if (first.rfind("unix:", 0) != 0) return std::nullopt;
  std::string path;
  bool abstract = false;
  size_t start = 5;
  // Splitting comes before unescaping, so a comma written %2C stays inside its value.
  // "unix:path=/a,guid=12" gives "path=/a" and "guid=12", the latter ignored; the last item moves
  // start past the end, which stops the loop.
  while (start <= first.size()) {
    const size_t end = std::min(first.find(',', start), first.size());
    const std::string item = first.substr(start, end - start);
    if (item.rfind("path=", 0) == 0) path = unescaped(item.substr(5));
    if (item.rfind("abstract=", 0) == 0) {
      path = unescaped(item.substr(9));
      abstract = true;
    }
    start = end + 1;
  }
  SocketAddress socket;
  socket.address.sun_family = AF_UNIX;
  // An abstract name begins after a zero byte, which the zeroed address already holds.
  const size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof socket.address.sun_path) return std::nullopt;
  std::memcpy(socket.address.sun_path + offset, path.data(), path.size());
  // Every counted byte belongs to an abstract name, so no terminator is counted there; a path
  // includes its own: 2 + 31 + 1 = 34 for the standard socket.
  socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                         (abstract ? 0 : 1));
  return socket;
}

}  // namespace

BusProbe probeSystemBus(std::chrono::steady_clock::time_point deadline) {
  const std::optional<SocketAddress> bus = systemBusSocket();
  if (!bus) return BusProbe::unknown;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return BusProbe::unknown;
  BusProbe result = BusProbe::unknown;
  // A stopped daemon still has the connection accepted by the kernel; only its
  // answer tells whether it is alive. Every daemon answers a bare AUTH with the
  // mechanisms it offers.
  static constexpr char kHello[] = "\0AUTH\r\n";
  // Seven bytes go out, the zero byte that D-Bus wants first included. MSG_NOSIGNAL turns a closed
  // peer into an error instead of a SIGPIPE.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&bus->address), bus->length) == 0 &&
      ::send(fd, kHello, sizeof kHello - 1, MSG_NOSIGNAL) ==
          static_cast<ssize_t>(sizeof kHello - 1)) {
    result = BusProbe::silent;
    for (;;) {
      // Worked out afresh each round, so interrupted polls cannot stretch the deadline; rounded
      // up, so 0.3 ms left still polls for 1 ms.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd watch{fd, POLLIN, 0};
      const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        char answer[64];
        // A hang-up also wakes poll: recv then returns 0 or an error, and the result is unknown
        // rather than silent.
        result = ::recv(fd, answer, sizeof answer, 0) > 0 ? BusProbe::answers : BusProbe::unknown;
      }
      break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace otboy::linux_backend
