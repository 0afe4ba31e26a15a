// SPDX-License-Identifier: MIT
#include "platform/qt/dir_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "runtime/utf8.h"

namespace otboy::qt {

namespace {

// What one read of a folder found: every name but the hidden ones, in one
// buffer, each with the type the folder gave it.
struct Scan {
  QByteArray folder;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::string names;  // each name followed by a NUL
  struct Item {
    uint32_t offset;
    unsigned char type;
  };
  std::vector<Item> items;
};

// When the folder list changes folder, the file list reads the same folder
// at once: the folder list's read is kept for it until the event loop turns
// (a big folder costs the file system most of the time), taken once, and
// only while the folder is unchanged.
std::optional<Scan> lastScan;

bool sameFolder(const Scan& scan, const struct stat& info) {
  return scan.device == info.st_dev && scan.inode == info.st_ino &&
         scan.changed.tv_sec == info.st_mtim.tv_sec && scan.changed.tv_nsec == info.st_mtim.tv_nsec;
}

std::optional<Scan> readFolder(const QByteArray& folder) {
  DIR* dir = opendir(folder.constData());
  if (!dir) return std::nullopt;
  Scan scan;
  scan.folder = folder;
  struct stat info {};
  if (fstat(dirfd(dir), &info) == 0) {
    scan.device = info.st_dev;
    scan.inode = info.st_ino;
    scan.changed = info.st_mtim;
  }
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    scan.items.push_back({static_cast<uint32_t>(scan.names.size()), entry->d_type});
    scan.names.append(entry->d_name);
    scan.names.push_back('\0');
  }
  closedir(dir);
  return scan;
}

std::optional<Scan> takeKeptScan(const QByteArray& folder) {
  if (!lastScan || lastScan->folder != folder) return std::nullopt;
  std::optional<Scan> kept = std::exchange(lastScan, std::nullopt);
  struct stat info {};
  if (stat(folder.constData(), &info) != 0 || !sameFolder(*kept, info)) return std::nullopt;
  return kept;
}

void keepScan(Scan scan) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  const bool cleared = !lastScan;
  lastScan = std::move(scan);
  if (cleared) QTimer::singleShot(0, app, [] { lastScan.reset(); });
}

bool isKind(const QByteArray& folder, const char* name, unsigned char type, EntryKind kind) {
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    if (stat(joinPath(folder, name).constData(), &info) != 0) return false;  // a broken link
    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  return kind == EntryKind::Folder ? type == DT_DIR : type == DT_REG;
}

// Names are ordered by their letters folded one UTF-16 unit at a time (plain
// letters as Qt folds them; a unit of a pair of surrogates as it is), so that a
// sort needs no folded copy of any name.
char16_t folded(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  if (QChar::isSurrogate(c)) return c;
  return QChar(c).toCaseFolded().unicode();
}

// The first eight folded units in two numbers: most comparisons of a sort end
// there ("Track 01" differs in the eighth).
struct Prefix {
  uint64_t high = 0;
  uint64_t low = 0;
  auto operator<=>(const Prefix&) const = default;
};

Prefix prefixOf(const QString& name) {
  Prefix prefix;
  for (qsizetype i = 0; i < 8; ++i) {
    const uint64_t unit = i < name.size() ? folded(name.at(i).unicode()) : 0u;
    uint64_t& half = i < 4 ? prefix.high : prefix.low;
    half = (half << 16) | unit;
  }
  return prefix;
}

int compareFolded(const QString& a, const QString& b) {
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    const char16_t x = folded(a.at(i).unicode());
    const char16_t y = folded(b.at(i).unicode());
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF) and start with no byte order mark: such a name
// decodes to a text that encodes to the same bytes again.
bool isPlainUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return false;
  while (!bytes.empty()) {
    if (static_cast<unsigned char>(bytes.front()) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    char32_t character = 0;
    const size_t length = utf8Sequence(bytes, character);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

// Whether names are decoded as UTF-8 (they are with Qt 6 on Linux); if not,
// every name that is not plain ASCII is checked by encoding it again.
bool decodesAsUtf8() {
  static const bool utf8 =
      QFile::encodeName(QStringLiteral("\u0436\u00e9")) == QByteArrayLiteral("\xD0\xB6\xC3\xA9") &&
      QFile::decodeName(QByteArrayLiteral("\xD0\xB6\xC3\xA9")) == QStringLiteral("\u0436\u00e9");
  return utf8;
}

}  // namespace

QString shownName(const QByteArray& name) {
  return QFile::decodeName(name);
}

QByteArray Entry::name() const {
  return bytes.isNull() ? QFile::encodeName(shown) : bytes;
}

Entry Entry::of(std::string_view name) {
  const auto size = static_cast<qsizetype>(name.size());
  Entry entry{QFile::decodeName(QByteArray::fromRawData(name.data(), size)), {}};
  const bool same = isPlainUtf8(name) && (decodesAsUtf8() || QFile::encodeName(entry.shown) ==
                                                                 QByteArrayView(name.data(), size));
  if (!same) entry.bytes = QByteArray(name.data(), size);
  return entry;
}

std::optional<std::vector<Entry>> listEntries(const QByteArray& folder, EntryKind kind,
                                              const std::function<bool(std::string_view)>& accept) {
  std::optional<Scan> scan;
  if (kind == EntryKind::File) scan = takeKeptScan(folder);
  if (!scan) scan = readFolder(folder);
  if (!scan) return std::nullopt;
  std::vector<Entry> entries;
  for (const Scan::Item& item : scan->items) {
    const char* name = scan->names.data() + item.offset;
    if (accept && !accept(name)) continue;
    if (isKind(folder, name, item.type, kind)) entries.push_back(Entry::of(name));
  }
  if (kind == EntryKind::Folder) keepScan(std::move(*scan));
  return entries;
}

void sortByName(std::vector<Entry>& entries) {
  // The sort moves small keys and looks at the names only where eight letters
  // do not tell; the entries are moved once at the end.
  struct Keyed {
    Prefix prefix;
    size_t at;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keyed.push_back({prefixOf(entries[i].shown), i});
  std::sort(keyed.begin(), keyed.end(), [&entries](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const Entry& x = entries[a.at];
    const Entry& y = entries[b.at];
    const int order = compareFolded(x.shown, y.shown);
    if (order != 0) return order < 0;
    // Names that show alike (two that do not decode, say) still keep one order.
    return x.shown != y.shown ? x.shown < y.shown : x.name() < y.name();
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(entries[k.at]));
  entries = std::move(sorted);
}

QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray normalizedLocalPath(const QByteArray& path) {
  const QByteArray absolute =
      path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
  std::vector<QByteArray> parts;
  for (const QByteArray& part : absolute.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root stays there: "/a/../../b" gives "/b". This works on the text alone, so
      // ".." after a symbolic link drops the link and does not go to its target's parent.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return QByteArrayLiteral("/");
  QByteArray result;
  for (const QByteArray& part : parts) result += '/' + part;
  return result;
}

QString normalizedPath(const QString& path) {
  return QDir::cleanPath(QDir(path).absolutePath());
}

bool isFolder(const QByteArray& path) {
  struct stat info {};
  return stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace otboy::qt
