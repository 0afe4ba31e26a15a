// SPDX-License-Identifier: MIT
// The management-instrumentation route, kept as small as the shutdown request
// needs: the local root/cimv2 namespace, the primary operating system found
// by a simple query, and its Win32Shutdown, which asks systemd's manager.

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/system_bus_link.h"
#include "platform/linux/system_bus_services.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

namespace otboy::linux_backend {

namespace {

// Answers a small, fixed part of the management-instrumentation dialogue by parsing text, and
// turns its last step into a D-Bus request. A moniker that passes the syntax checks yields a
// service, whose query yields a collection of one object or none, and that object's Win32Shutdown
// makes the only bus call here. Each step throws a run-time error on input it does not support.
// One bus link is handed down the chain as a shared pointer, so a later object works even after
// the earlier ones are gone. The parsing helpers mostly pass views into the caller's string, which
// must outlive them.
std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char comes first because std::tolower is undefined for negative values,
  // which bytes above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return lowered(a) == lowered(b);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isIdentifier(std::string_view text) {
  // Refused here because the loop below would let an empty text through. A leading digit is
  // accepted.
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Splits at the commas that are not inside parentheses.
std::vector<std::string_view> splitItems(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')') --depth;
    if (text[i] == ',' && depth == 0) {
      items.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last item has no comma after it, so it is added here. An empty text therefore gives one
  // empty item, not an empty list, and "a," gives "a" and an empty item.
  items.push_back(trimmed(text.substr(start)));
  return items;
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (std::string_view candidate : allowed) {
    if (equalsNoCase(value, candidate)) return true;
  }
  return false;
}

// "{impersonationLevel=impersonate,authenticationLevel=pktPrivacy,(Shutdown,!Debug)}"
// without its braces. Only the syntax is checked: this layer needs no rights of
// its own, the services it asks decide.
bool isSecuritySetting(std::string_view inside) {
  for (std::string_view item : splitItems(inside)) {
    // The size test also keeps front() and back() off an empty item, which then falls through to
    // the search for "=" and is refused. So "{}" and a trailing comma both fail.
    if (item.size() >= 2 && item.front() == '(' && item.back() == ')') {
      const std::string_view privileges = trimmed(item.substr(1, item.size() - 2));
      // "()" lists no privileges and passes; without this line the empty item from splitItems
      // would be refused.
      if (privileges.empty()) continue;
      for (std::string_view privilege : splitItems(privileges)) {
        // One "!" is dropped, so "!Debug" is checked as "Debug", while a lone "!" leaves an empty
        // name and fails.
        if (!privilege.empty() && privilege.front() == '!') privilege.remove_prefix(1);
        if (!isIdentifier(privilege)) return false;
      }
      continue;
    }
    // The first "=" divides key from value, so an authority may itself contain "=".
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = trimmed(item.substr(0, equals));
    const std::string_view value = trimmed(item.substr(equals + 1));
    if (equalsNoCase(key, "impersonationLevel")) {
      if (!isOneOf(value, {"anonymous", "identify", "impersonate", "delegate"})) return false;
    } else if (equalsNoCase(key, "authenticationLevel")) {
      if (!isOneOf(value,
                   {"default", "none", "connect", "call", "pkt", "pktIntegrity", "pktPrivacy"})) {
        return false;
      }
    } else if (equalsNoCase(key, "authority")) {
      if (value.empty()) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// "//./root/cimv2", "\\localhost\root\cimv2", "root/cimv2" or nothing (the
// default namespace, which is root/cimv2).
bool isLocalCimv2(std::string_view path) {
  if (path.empty()) return true;
  // Either slash counts at each place, so mixed forms such as "/\.\root/cimv2" pass as well.
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    path.remove_prefix(2);
    size_t end = 0;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view machine = path.substr(0, end);
    // Another computer's name is refused, and so is an empty one, as in "//" or "///root/cimv2".
    if (machine != "." && !equalsNoCase(machine, "localhost")) return false;
    path.remove_prefix(end);
    if (path.empty()) return true;
    // Drops the separator after the machine name; left in place, it would put an empty part before
    // "root" and the count below would be three.
    path.remove_prefix(1);
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the last character so that the final part is closed too: "root/cimv2" is
  // cut at 4 and at 10, its length. The end is tested first, so path[i] is not read there.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  // Exactly two parts: a trailing separator, as in "root/cimv2/", adds an empty third and is
  // refused.
  return parts.size() == 2 && equalsNoCase(parts[0], "root") && equalsNoCase(parts[1], "cimv2");
}

bool isLocalCimv2Moniker(std::string_view moniker) {
  constexpr std::string_view kScheme = "winmgmts:";
  if (moniker.size() < kScheme.size() ||
      !equalsNoCase(moniker.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  std::string_view rest = moniker.substr(kScheme.size());
  if (!rest.empty() && rest.front() == '{') {
    // In "winmgmts:{impersonationLevel=impersonate}!//./root/cimv2" the settings end at the first
    // "}", then the "!" is dropped and "//./root/cimv2" is left for the path check. Braces and "!"
    // are each optional, so a bare "winmgmts:" means the default namespace.
    const size_t close = rest.find('}');
    if (close == std::string_view::npos || !isSecuritySetting(rest.substr(1, close - 1))) {
      return false;
    }
    rest.remove_prefix(close + 1);
  }
  if (!rest.empty() && rest.front() == '!') rest.remove_prefix(1);
  return isLocalCimv2(rest);
}

// "*", "," and "=" are tokens of their own even without blanks around them: "Primary=TRUE" gives
// "Primary", "=" and "TRUE".
std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
    } else if (text[i] == '*' || text[i] == ',' || text[i] == '=') {
      out.emplace_back(1, text[i++]);
    } else {
      const size_t start = i;
      while (i < text.size() && !isBlank(text[i]) && text[i] != '*' && text[i] != ',' &&
             text[i] != '=') {
        ++i;
      }
      out.emplace_back(text.substr(start, i - start));
    }
  }
  return out;
}

enum class QueryAnswer { primarySystem, nothing, invalid };

// "SELECT * FROM Win32_OperatingSystem [WHERE Primary = TRUE|FALSE]", letter
// case and blanks as the user likes; a property list may stand for the "*".
QueryAnswer answerTo(std::string_view query) {
  const std::vector<std::string> t = tokens(query);
  size_t i = 0;
  // False once the tokens run out, so a query that stops early ends as invalid instead of reading
  // past the vector.
  const auto is = [&](std::string_view word) { return i < t.size() && equalsNoCase(t[i], word); };
  if (!is("SELECT")) return QueryAnswer::invalid;
  ++i;
  if (is("*")) {
    ++i;
  } else {
    for (;;) {
      // Testing for FROM here refuses "SELECT FROM" and a comma right before FROM. Property names
      // are checked for form only and don't change the answer.
      if (i >= t.size() || !isIdentifier(t[i]) || is("FROM")) return QueryAnswer::invalid;
      ++i;
      if (!is(",")) break;
      ++i;
    }
  }
  if (!is("FROM")) return QueryAnswer::invalid;
  ++i;
  if (!is("Win32_OperatingSystem")) return QueryAnswer::invalid;
  ++i;
  if (i == t.size()) return QueryAnswer::primarySystem;
  if (!is("WHERE")) return QueryAnswer::invalid;
  ++i;
  if (!is("Primary")) return QueryAnswer::invalid;
  ++i;
  if (!is("=")) return QueryAnswer::invalid;
  ++i;
  // Stays invalid unless the value is TRUE or FALSE, so any other word is refused.
  QueryAnswer answer = QueryAnswer::invalid;
  if (is("TRUE")) answer = QueryAnswer::primarySystem;
  if (is("FALSE")) answer = QueryAnswer::nothing;
  // Steps over the value even if it is missing; i is then one past t.size(), and the test below
  // fails just as it does for extra words after the value.
  ++i;
  return i == t.size() ? answer : QueryAnswer::invalid;
}

// systemd lets polkit ask for a password for every job it is asked to start,
// whatever the call says: a polkit agent in the session would show its box at
// night, answered by nobody, and a password typed in the morning would power the
// computer off then. So polkit is asked first, without interaction, whether it
// would want one; a polkit that does not answer leaves the decision to systemd.
bool polkitWouldAsk(SystemBusLink& bus) {
  QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.PolicyKit1"),
      QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
      QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CheckAuthorization"));
  QDBusArgument subject;
  subject.beginStructure();
  subject << QStringLiteral("unix-process")
          << QVariantMap{
                 {QStringLiteral("pid"), QVariant::fromValue(static_cast<quint32>(::getpid()))},
                 {QStringLiteral("start-time"), QVariant::fromValue(quint64{0})},
                 {QStringLiteral("uid"), QVariant::fromValue(static_cast<qint32>(::getuid()))}};
  subject.endStructure();
  QDBusArgument details;
  details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
  details.endMap();
  constexpr quint32 kNoInteraction = 0;
  ask << QVariant::fromValue(subject) << QStringLiteral("org.freedesktop.systemd1.manage-units")
      << QVariant::fromValue(details) << kNoInteraction << QString();
  const QDBusMessage reply = bus.call(ask);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const QDBusArgument result = qvariant_cast<QDBusArgument>(reply.arguments().first());
  bool authorized = false;
  bool challenge = false;
  result.beginStructure();
  result >> authorized >> challenge;
  // Ended even though the rest (polkit's details) is not read: the structure's reader is
  // freed there.
  result.endStructure();
  return !authorized && challenge;
}

constexpr int16_t kShutdownFlag = 1;
constexpr int16_t kForcedFlag = 4;
constexpr int16_t kPowerOffFlag = 8;

// The running system, the only instance of Win32_OperatingSystem here.
class RunningSystem : public ManagementObject {
 public:
  explicit RunningSystem(std::shared_ptr<SystemBusLink> bus) : bus_(std::move(bus)) {}

  void Win32Shutdown(int16_t flags) override {
    const int16_t action = static_cast<int16_t>(flags & ~kForcedFlag);
    if (action != kShutdownFlag && action != kPowerOffFlag) {
      writeTrail("shutdown", "Win32Shutdown flags " + std::to_string(flags) + " not supported");
      throw RunTimeError::objectMethodFailed("Win32Shutdown");
    }
    if (polkitWouldAsk(*bus_)) {
      const std::string why =
          "systemd not asked: polkit would ask for an administrator's password "
          "(org.freedesktop.systemd1.manage-units): Interactive authentication required.";
      writeTrail("shutdown", why);
      // As every refusal of a route: its number kept, the user's words for its text.
      throw RunTimeError(RunTimeError::objectMethodFailed("Win32Shutdown").number(),
                         "Системному менеджеру systemd запрос на выключение не отправлен: "
                         "система запросила бы пароль администратора, а ввести его было бы "
                         "некому.");
    }
    const QString service = QStringLiteral("org.freedesktop.systemd1");
    const QString path = QStringLiteral("/org/freedesktop/systemd1");
    const QString interface = QStringLiteral("org.freedesktop.systemd1.Manager");
    QDBusMessage request;
    if ((flags & kForcedFlag) != 0) {
      // Forced: straight to the power-off, services are not stopped one by one.
      request =
          QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("PowerOff"));
    } else {
      // As "systemctl poweroff" does: the orderly shutdown, which also joins a
      // power-off already under way (the other route may have asked first)
      // instead of cutting it short.
      request =
          QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("StartUnit"));
      request << QStringLiteral("poweroff.target") << QStringLiteral("replace-irreversibly");
    }
    const QDBusMessage reply = bus_->call(request);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      writeTrail("shutdown", describeFailure(QStringLiteral("systemd"), reply));
      // The error keeps its number; its text is the route's refusal in the
      // user's words, the service's own after them.
      throw RunTimeError(
          RunTimeError::objectMethodFailed("Win32Shutdown").number(),
          describeFailureForUser(QStringLiteral("Системный менеджер systemd"), reply));
    }
    writeTrail("shutdown", (flags & kForcedFlag) != 0
                               ? "systemd accepted the forced power-off"
                               : "systemd accepted the power-off (poweroff.target)");
  }

 private:
  std::shared_ptr<SystemBusLink> bus_;
};

// A forward-only walk: the position is not reset, and once the end is reached each further call
// gives null.
class Instances : public ManagementCollection {
 public:
  explicit Instances(std::vector<std::shared_ptr<ManagementObject>> items)
      : items_(std::move(items)) {}

  std::shared_ptr<ManagementObject> next() override {
    if (position_ >= items_.size()) return nullptr;
    return items_[position_++];
  }

 private:
  std::vector<std::shared_ptr<ManagementObject>> items_;
  size_t position_ = 0;
};

class Cimv2Service : public ManagementService {
 public:
  explicit Cimv2Service(std::shared_ptr<SystemBusLink> bus) : bus_(std::move(bus)) {}

  std::shared_ptr<ManagementCollection> ExecQuery(const std::string& query) override {
    std::vector<std::shared_ptr<ManagementObject>> items;
    switch (answerTo(query)) {
      case QueryAnswer::invalid:
        // A query outside the supported form is an error, whereas a valid one that matches nothing
        // gives an empty collection.
        throw RunTimeError::objectMethodFailed("ExecQuery");
      case QueryAnswer::nothing:
        break;
      case QueryAnswer::primarySystem:
        items.push_back(std::make_shared<RunningSystem>(bus_));
        break;
    }
    return std::make_shared<Instances>(std::move(items));
  }

 private:
  std::shared_ptr<SystemBusLink> bus_;
};

class LocalManagementMonikers : public ManagementMonikers {
 public:
  explicit LocalManagementMonikers(std::shared_ptr<SystemBusLink> bus) : bus_(std::move(bus)) {}

  std::shared_ptr<ManagementService> bindMoniker(const std::string& moniker) override {
    // Only the text is judged; the bus is not called here, so an unreachable systemd shows up
    // later, in Win32Shutdown.
    if (!isLocalCimv2Moniker(moniker)) throw RunTimeError::cannotCreateObject(moniker);
    return std::make_shared<Cimv2Service>(bus_);
  }

 private:
  // Shared with what it hands out, which may outlive it.
  std::shared_ptr<SystemBusLink> bus_;
};

}  // namespace

std::unique_ptr<ManagementMonikers> makeManagementMonikers(std::shared_ptr<SystemBusLink> bus) {
  // A null link is replaced by a new one, so the objects made from here on can use bus_ without a
  // test.
  if (!bus) bus = std::make_shared<SystemBusLink>();
  return std::make_unique<LocalManagementMonikers>(std::move(bus));
}

}  // namespace otboy::linux_backend
