#include "platform/qt/dir_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>

namespace otboy::qt {

namespace {

bool isKind(DIR* dir, const dirent* entry, EntryKind kind) {
  unsigned char type = entry->d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0) return false;  // a broken link
    type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  return kind == EntryKind::Folder ? type == DT_DIR : type == DT_REG;
}

}  // namespace

std::optional<QStringList> listEntries(const QString& folder, EntryKind kind,
                                       const std::function<bool(std::string_view)>& accept) {
  DIR* dir = opendir(QFile::encodeName(folder).constData());
  if (!dir) return std::nullopt;
  QStringList names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    if (accept && !accept(entry->d_name)) continue;
    if (isKind(dir, entry, kind)) names.append(QFile::decodeName(entry->d_name));
  }
  closedir(dir);
  return names;
}

void sortByName(QStringList& names) {
  // Folding each name once is far cheaper than folding in every comparison.
  struct Keyed {
    QString key;
    QString name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<size_t>(names.size()));
  for (QString& name : names) keyed.push_back({name.toCaseFolded(), std::move(name)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int order = QString::compare(a.key, b.key, Qt::CaseSensitive);
    return order != 0 ? order < 0 : a.name < b.name;
  });
  for (size_t i = 0; i < keyed.size(); ++i) {
    names[static_cast<qsizetype>(i)] = std::move(keyed[i].name);
  }
}

QString joinPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString normalizedPath(const QString& path) {
  return QDir::cleanPath(QDir(path).absolutePath());
}

}  // namespace otboy::qt
