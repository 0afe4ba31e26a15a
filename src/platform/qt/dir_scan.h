// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace otboy::qt {

enum class EntryKind { Folder, File };

// A folder entry: its name decoded for the eye and, when that text does not
// give the name's bytes back (bytes that are not valid in the encoding), the
// bytes as the file system holds them. Most names keep one copy only: a folder
// of a hundred thousand costs half as much.
struct Entry {
  QString shown;
  QByteArray bytes;  // null: the shown text encodes to the name

  // The name's bytes as the file system holds them.
  QByteArray name() const;
  static Entry of(std::string_view name);
};

// How a name's bytes are shown: decoded from the locale's encoding, with a
// replacement mark for bytes that do not decode. For display only: it loses
// what does not decode.
QString shownName(const QByteArray& name);

// The entries of `folder` of that kind (symbolic links count as what they
// point to) that `accept` takes, hidden ones (leading ".") left out; nullopt
// when the folder cannot be read. `accept` sees the name's bytes. Reads the
// folder once and asks the file system about an entry only when the folder
// does not say its type, so big folders list fast.
std::optional<std::vector<Entry>> listEntries(
    const QByteArray& folder, EntryKind kind,
    const std::function<bool(std::string_view name)>& accept = {});

// By shown name without regard to letter case, as a user browsing expects.
void sortByName(std::vector<Entry>& entries);

// `folder`/`name` with exactly one separator.
QByteArray joinPath(const QByteArray& folder, const QByteArray& name);

// Absolute, without "." and ".." parts or a trailing separator; on the bytes,
// so a name that does not decode keeps every byte.
QByteArray normalizedLocalPath(const QByteArray& path);
QString normalizedPath(const QString& path);

// Whether `path` names a folder (following links).
bool isFolder(const QByteArray& path);

}  // namespace otboy::qt
