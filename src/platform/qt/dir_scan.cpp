// SPDX-License-Identifier: MIT
#include "platform/qt/dir_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <algorithm>

namespace otboy::qt {

namespace {

// Reads folders with the POSIX directory calls and keeps each name as raw bytes beside its decoded
// text, so that a name which does not decode can still be opened. listEntries() puts the cheap
// tests first: the leading dot, then the caller's filter, and last isKind(), which may need a file
// system call. The decoded text serves display and sorting, while joinPath() and
// normalizedLocalPath() build paths from the bytes.
bool isKind(DIR* dir, const dirent* entry, EntryKind kind) {
  unsigned char type = entry->d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    // The name is looked up relative to the open directory, so no full path has to be built; flags
    // of 0 make the call follow a link.
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0) return false;  // a broken link
    // Sockets, devices and pipes become DT_UNKNOWN, which matches neither kind.
    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  return kind == EntryKind::Folder ? type == DT_DIR : type == DT_REG;
}

}  // namespace

QString shownName(const QByteArray& name) {
  return QFile::decodeName(name);
}

std::optional<std::vector<Entry>> listEntries(const QByteArray& folder, EntryKind kind,
                                              const std::function<bool(std::string_view)>& accept) {
  DIR* dir = opendir(folder.constData());
  if (!dir) return std::nullopt;
  std::vector<Entry> entries;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    if (accept && !accept(entry->d_name)) continue;
    if (isKind(dir, entry, kind)) {
      // Copied because the entry belongs to the directory stream and the next readdir() may
      // overwrite it.
      QByteArray name(entry->d_name);
      QString shown = shownName(name);
      entries.push_back({std::move(name), std::move(shown)});
    }
  }
  closedir(dir);
  return entries;
}

void sortByName(std::vector<Entry>& entries) {
  // Folding each name once is far cheaper than folding in every comparison.
  struct Keyed {
    QString key;
    Entry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  // Braced initialisers run from left to right, so the key is made before the entry is moved away.
  for (Entry& entry : entries) keyed.push_back({entry.shown.toCaseFolded(), std::move(entry)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Compares character codes, not numbers or locale rules: "file10" comes before "file2".
    const int order = QString::compare(a.key, b.key, Qt::CaseSensitive);
    if (order != 0) return order < 0;
    // Names that show alike (two that do not decode, say) still keep one order.
    return a.entry.shown != b.entry.shown ? a.entry.shown < b.entry.shown
                                          : a.entry.name < b.entry.name;
  });
  for (size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].entry);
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
